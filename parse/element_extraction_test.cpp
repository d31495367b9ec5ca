/*
 * Checks the extraction pass from HTML text to finished page record, with the srcset and refresh
 * parsers also called on their own. Each pass test feeds a small document, and at times headers or
 * a config, through extract, which parses it, runs extract_page_elements and returns the page with
 * its outcome. Many documents pack several cases, so expected lists also pin down the order in
 * which the pass records things and what it leaves out. Relative URLs resolve against kPage unless
 * a base says otherwise.
 */
#include "parse/element_extraction.h"

#include <gtest/gtest.h>

#include "parse/html_document.h"
#include "parse/link_collector.h"
#include "parse/media_refs.h"
#include "parse/parse_fixtures.h"

namespace quarnel::parse {
namespace {

using core::LinkKind;
using core::LinkPosition;
using core::PathType;

// The file name drops out when a relative link resolves: a.html becomes /dir/a.html on this host,
// while /a stays at the root.
constexpr std::string_view kPage = "http://shop.test/dir/page.html";

struct Extracted {
  core::PageData page;
  ExtractionOutcome outcome;
};

// The given headers replace whatever the fixture set, so a test without headers runs with none.
// doc stays alive until the pass has finished reading its tree.
Extracted extract(std::string_view html, std::vector<core::Header> headers = {},
                  core::CrawlConfig config = {}) {
  const HtmlDocument doc = HtmlDocument::parse(html);
  core::FetchResult fetch = testing::html_fetch(html);
  fetch.headers = std::move(headers);
  Extracted out;
  out.outcome = extract_page_elements(doc.document(), fetch, config, kPage, out.page);
  return out;
}

// Keeps the order of page.links and any duplicates, so comparing its result checks both.
std::vector<std::string> targets(const core::PageData& page, LinkKind kind) {
  std::vector<std::string> out;
  for (const core::Link& l : page.links) {
    if (l.kind == kind) out.push_back(l.to);
  }
  return out;
}

TEST(ElementExtraction, TitlesHeadingsAndLanguage) {
  const Extracted e = extract(
      "<html lang=' de-AT ' amp><head><title> Shop  home </title></head><body>"
      "<title>late</title><svg><title>icon</title><a href=/svg>x</a></svg>"
      "<h1><img alt='  Logo   text '></h1><h1></h1><h2>Sub <b>heading</b></h2>"
      "<ul><li>a</ul><ol></ol><table></table></body></html>");
  const core::PageData& p = e.page;
  // The title inside svg is outside the HTML namespace and is left out; the one in the body is
  // kept beside the head's.
  EXPECT_EQ(p.titles, (std::vector<std::string>{"Shop home", "late"}));
  EXPECT_EQ(p.elements_outside_head, std::vector<std::string>{"title"});
  // The first h1 has no text, so its img's alt stands in; the empty one still takes a place in the
  // list.
  EXPECT_EQ(p.h1, (std::vector<std::string>{"Logo text", ""}));
  EXPECT_EQ(p.h2, std::vector<std::string>{"Sub heading"});
  EXPECT_EQ(p.lang, "de-AT");
  EXPECT_TRUE(p.is_amp);
  EXPECT_EQ(p.lists, 2u);
  EXPECT_EQ(p.tables, 1u);
  EXPECT_TRUE(p.links.empty());  // the a inside svg is not an HTML element

  // An empty lang attribute still keeps xml:lang from being read.
  EXPECT_EQ(extract("<html lang='' xml:lang=fr>").page.lang, std::nullopt);
  EXPECT_EQ(extract("<html xml:lang=fr>").page.lang, "fr");
}

TEST(ElementExtraction, MetaElements) {
  const Extracted e = extract(
      "<head><meta charset=UTF-8><meta http-equiv=content-type content='text/html; "
      "charset=iso-8859-1'><meta name=Description content='  a   b '>"
      "<meta name=description content=second><meta name=keywords content='k1, k2'>"
      "<meta name=viewport content='width=device-width'><meta name=viewport content=other>"
      "<meta property=og:title content=First><meta property=og:title content=Second>"
      "<meta name=twitter:card><meta property=article:published_time content=''>"
      "<meta property=article:published_time content=2024-01-02>"
      "<meta name=robots content='NOINDEX'></head><body><meta name=robots content=nofollow>"
      "<meta charset=x></body>");
  const core::PageData& p = e.page;
  // Three charsets are declared; the first, UTF-8, is kept in lower case.
  EXPECT_EQ(e.outcome.meta_charset, "utf-8");
  EXPECT_EQ(p.meta_descriptions, (std::vector<std::string>{"a b", "second"}));
  EXPECT_EQ(p.meta_keywords, std::vector<std::string>{"k1, k2"});
  EXPECT_EQ(p.viewport, "width=device-width");
  ASSERT_NE(p.og.find("og:title"), nullptr);
  EXPECT_EQ(*p.og.find("og:title"), "First");
  // A key without content is stored with an empty value, unlike the empty article:published_time,
  // which gives way to the later date.
  ASSERT_NE(p.twitter.find("twitter:card"), nullptr);
  EXPECT_EQ(*p.twitter.find("twitter:card"), "");
  EXPECT_EQ(p.article_published, "2024-01-02");
  // noindex comes from the head and nofollow from the body; directives add up across elements, and
  // the body one also sets outside_head.
  EXPECT_TRUE(p.directives.noindex);
  EXPECT_TRUE(p.directives.nofollow);
  EXPECT_TRUE(p.directives.outside_head);
  EXPECT_EQ(p.elements_outside_head,
            (std::vector<std::string>{"meta[name=robots]", "meta[charset]"}));
}

// Three script blocks, in order: valid JSON inside an HTML comment, white space alone, and broken
// JSON under a type in mixed case.
TEST(ElementExtraction, JsonLdMicrodataAndRdfa) {
  const Extracted e = extract(
      "<script type='application/ld+json'><!-- {\"@type\": \"Product\"} --></script>"
      "<script type=application/ld+json>  </script>"
      "<script type=application/LD+JSON>{\"@type\": \"Product\", oops}</script>"
      "<div itemscope itemtype='https://schema.org/Product https://schema.org/Offer'></div>"
      "<div typeof='schema:Person'></div>");
  const core::StructuredData& s = e.page.structured;
  // Blocks are kept as trimmed text, so the comment marks of the first stay, and the two that
  // failed are listed as well.
  EXPECT_EQ(s.json_ld, (std::vector<std::string>{"<!-- {\"@type\": \"Product\"} -->", "",
                                                 "{\"@type\": \"Product\", oops}"}));
  // The first block parses once its wrapper is dropped, so the numbering in the messages starts at
  // block 2.
  ASSERT_EQ(s.parse_errors.size(), 2u);
  EXPECT_EQ(s.parse_errors[0], "JSON-LD block 2: empty JSON-LD block");
  EXPECT_TRUE(s.parse_errors[1].starts_with("JSON-LD block 3: ")) << s.parse_errors[1];
  EXPECT_NE(s.parse_errors[1].find(" at line 1 column "), std::string::npos) << s.parse_errors[1];
  EXPECT_EQ(s.microdata_types,
            (std::vector<std::string>{"https://schema.org/Product", "https://schema.org/Offer"}));
  EXPECT_EQ(s.rdfa_types, std::vector<std::string>{"schema:Person"});
  // Product is named by the first script and by itemtype but appears once. Offer and Person are
  // the short names of the itemtype URL and of schema:Person.
  EXPECT_EQ(s.types, (std::vector<std::string>{"Product", "Offer", "Person"}));
}

TEST(ElementExtraction, AnchorsFormsAndFragments) {
  const Extracted e = extract(
      "<body><h2 id=top>x</h2><a name=faq></a><a href='#top'>up</a><a href='#faq'>faq</a>"
      "<a href='#'>lone</a><a href='#missing'>m</a>"
      "<form action='mailto:me@shop.test' method=' POST '></form><form action='/buy'></form>"
      "<form></form></body>");
  const core::PageData& p = e.page;
  // #top finds an id and #faq an a name; the lone # and #missing count for nothing.
  EXPECT_EQ(p.toc_links, 2u);
  ASSERT_EQ(p.forms.size(), 3u);
  EXPECT_EQ(p.forms[0].action, "mailto:me@shop.test");
  EXPECT_EQ(p.forms[0].method, "post");
  EXPECT_EQ(p.forms[1].action, "http://shop.test/buy");
  // A form without attributes yields the default record rather than none.
  EXPECT_EQ(p.forms[2], core::FormInfo{});
  // The a with only a name is no link, so its lack of text does not count.
  EXPECT_EQ(p.unnamed_links, 0u);
}

TEST(Links, PositionsFromAncestors) {
  const Extracted e = extract(
      "<body><nav><a href=/1>1</a></nav><header><a href=/2>2</a></header>"
      "<article><header><a href=/3>3</a></header></article>"
      "<div class='x Site-Footer'><a href=/4>4</a></div><div id=MAIN-NAV><a href=/5>5</a></div>"
      "<div class=footer-links><a href=/6>6</a></div>"
      "<footer><div role=navigation><a href=/7>7</a></div></footer><a href=/8>8</a>"
      "<aside><a href=/9>9</a></aside><div role=contentinfo><a href=/10>10</a></div>"
      "<section><footer><a href=/11>11</a></footer></section></body>",
      {{"Link", "</c>; rel=canonical"}});
  // The header inside article and the footer inside section are content (3, 11). Site-Footer and
  // MAIN-NAV count whatever their case, footer-links does not (4, 5, 6). The inner role=navigation
  // beats the footer around it (7). The twelfth link comes from the Link header, which has no
  // ancestors, so its position is unknown.
  const LinkPosition want[] = {LinkPosition::nav,     LinkPosition::header,
                               LinkPosition::content, LinkPosition::footer,
                               LinkPosition::nav,     LinkPosition::content,
                               LinkPosition::nav,     LinkPosition::content,
                               LinkPosition::aside,   LinkPosition::footer,
                               LinkPosition::content, LinkPosition::unknown};
  ASSERT_EQ(e.page.links.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(e.page.links[i].position, want[i]) << e.page.links[i].to;
  }
}

// The links to //cdn.test/a, /root, file.html and the area use up the limit of 4, so /over and
// /unnamed-too are refused.
TEST(Links, HyperlinkFields) {
  core::CrawlConfig config;
  config.max_links_per_page = 4;
  const Extracted e = extract(
      "<head><base href='/base/'></head><body>"
      "<a href='//cdn.test/a' rel='NoFollow' target=_blank>  Anchor   text </a>"
      "<a href='/root' rel=sponsored><img alt=' pic '></a>"
      "<a href='file.html' rel=external><img alt=''></a>"
      "<a href=' ' aria-label=blank>b</a><a href='#f'>frag</a><a href='mailto:x@y.test'>m</a>"
      "<a href='javascript:void(0)'></a><a href=' JavaScript:go()'><img alt=''></a>"
      "<map><area href='http://other.test/' alt=' map '></map>"
      "<a href='http://shop.test/over' >over</a><a href=/unnamed-too></a></body>",
      {}, config);
  const auto& links = e.page.links;
  ASSERT_EQ(links.size(), 4u);
  EXPECT_TRUE(e.outcome.links_truncated);
  EXPECT_EQ(links[0].to, "http://cdn.test/a");
  EXPECT_EQ(links[0].anchor, "Anchor text");
  // rel is read without regard to case for the flag but stored as written.
  EXPECT_TRUE(links[0].nofollow);
  EXPECT_EQ(links[0].target, "_blank");
  EXPECT_EQ(links[0].rel, "NoFollow");
  EXPECT_EQ(links[0].path_type, PathType::protocol_relative);
  EXPECT_EQ(links[0].from, kPage);
  EXPECT_EQ(links[1].to, "http://shop.test/root");
  EXPECT_EQ(links[1].alt, "pic");
  // sponsored sets nofollow too, while external below does not.
  EXPECT_TRUE(links[1].nofollow);
  EXPECT_EQ(links[1].path_type, PathType::root_relative);
  // The base /base/ replaces /dir/ here, but path_type follows the href as written, so it stays
  // path_relative.
  EXPECT_EQ(links[2].to, "http://shop.test/base/file.html");
  EXPECT_FALSE(links[2].nofollow);
  EXPECT_EQ(links[2].path_type, PathType::path_relative);
  EXPECT_EQ(links[3].to, "http://other.test/");
  // The area's trimmed alt goes to alt and leaves anchor empty.
  EXPECT_EQ(links[3].anchor, "");
  EXPECT_EQ(links[3].alt, "map");
  EXPECT_EQ(links[3].path_type, PathType::absolute);
  // The img with an empty alt, and the refused last link, have no name;
  // hrefs that name no web address (javascript:, mailto:) record nothing.
  EXPECT_EQ(e.page.unnamed_links, 2u);
}

// Each case pairs an href with the canonical_relative expected for it. A scheme makes it false,
// even urn: or an upper-case one after a space; //cdn.test/c has none and is relative.
TEST(Links, ACanonicalWithAnySchemeIsAbsolute) {
  const std::pair<const char*, bool> cases[] = {
      {"file:///usr/share/doc/python3/html/library/os.html", false},
      {"https://shop.test/c", false},
      {" HTTP://shop.test/c", false},
      {"urn:isbn:0451450523", false},
      {"/c", true},
      {"//cdn.test/c", true},
      {"c.html", true},
      {"?page=2", true},
  };
  for (const auto& [href, relative] : cases) {
    const Extracted e = extract("<head><link rel=canonical href='" + std::string(href) + "'></head>");
    EXPECT_EQ(e.page.canonical_relative, relative) << href;
  }
}

// The Link header's title holds a comma and angle brackets inside quotes, which must not split the
// value. The Refresh header of 5 names no URL, so its link leads to the page itself.
TEST(Links, LinkElementsAndHeaders) {
  const Extracted e = extract(
      "<head><link rel=canonical href='/c'><link rel=canonical href='/c'>"
      "<link rel=alternate hreflang=de href='/de'><link rel=alternate hreflang=x-default "
      "href='/'><link rel=alternate media='only screen and (max-width: 640px)' href='/m'>"
      "<link rel=alternate media=print href='/print'><link rel=amphtml href='/amp'>"
      "<link rel='next stylesheet' href='/n.css'><link rel=prev href=/p>"
      "<link rel=icon href=/i.ico><link rel=preload as=font href=/f.woff>"
      "<link rel=modulepreload href=/m.js><link rel=preload as=style href=/s.css>"
      "<link rel=canonical href=''></head><body><link rel=next href=/later></body>",
      {{"link", "</n2>; rel=\"next\", <http://shop.test/c>; rel=canonical; title=\"a, <b>\""},
       {"LINK", "</de2>; rel=alternate; hreflang=\"de-CH\""},
       {"Refresh", "5"}});
  const core::PageData& p = e.page;
  // The element canonicals are listed with their duplicate. The header's becomes a link only,
  // which makes three canonical links against two entries here; the empty href adds neither.
  EXPECT_EQ(p.canonicals, (std::vector<std::string>{"http://shop.test/c", "http://shop.test/c"}));
  EXPECT_TRUE(p.canonical_relative);
  EXPECT_EQ(targets(p, LinkKind::canonical).size(), 3u);
  EXPECT_EQ(targets(p, LinkKind::hreflang),
            (std::vector<std::string>{"http://shop.test/de", "http://shop.test/",
                                      "http://shop.test/de2"}));
  ASSERT_EQ(p.hreflang.size(), 3u);
  EXPECT_EQ(p.hreflang[1].lang, "x-default");
  EXPECT_EQ(p.hreflang[2].source, core::HreflangSource::header);
  // media with a max-width marks the mobile version; media=print does not.
  EXPECT_EQ(targets(p, LinkKind::mobile_alt), std::vector<std::string>{"http://shop.test/m"});
  EXPECT_EQ(p.amp_html_url, "http://shop.test/amp");
  // rel='next stylesheet' holds two tokens and records /n.css twice, as next and as css.
  EXPECT_EQ(targets(p, LinkKind::next),
            (std::vector<std::string>{"http://shop.test/n.css", "http://shop.test/later",
                                      "http://shop.test/n2"}));
  EXPECT_EQ(targets(p, LinkKind::css),
            (std::vector<std::string>{"http://shop.test/n.css", "http://shop.test/s.css"}));
  EXPECT_EQ(targets(p, LinkKind::prev), std::vector<std::string>{"http://shop.test/p"});
  EXPECT_EQ(targets(p, LinkKind::image), std::vector<std::string>{"http://shop.test/i.ico"});
  EXPECT_EQ(targets(p, LinkKind::js), std::vector<std::string>{"http://shop.test/m.js"});
  // Only the next link in the body is reported; the one from the header has no place in the
  // document.
  EXPECT_EQ(p.elements_outside_head, std::vector<std::string>{"link[rel=next]"});
  // A Refresh header is a link, not the page's meta refresh.
  EXPECT_EQ(targets(p, LinkKind::meta_refresh), std::vector<std::string>{std::string(kPage)});
  EXPECT_FALSE(p.meta_refresh.has_value());
  EXPECT_FALSE(p.meta_refresh_content.has_value());
}

// Each case pairs a content value with the URL expected from it. The delay may be followed by a
// semicolon or a comma, url= and quotes are optional, and an empty rest gives no URL.
TEST(Links, RefreshContent) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"5", std::nullopt},
      {"0; URL='next.html'", "next.html"},
      {"0;url=\"/a\"", "/a"},
      {"3, http://x.test/", "http://x.test/"},
      {"1;", std::nullopt},
      {"0; URL=''", std::nullopt},
  };
  for (const auto& [content, url] : cases) {
    EXPECT_EQ(parse_refresh_content(content).url, url) << content;
  }
  const Extracted e = extract(
      "<head><meta http-equiv=Refresh content=\"0; URL='next.html'\"></head>",
      {{"refresh", "1; url=/other"}});
  // The element is recorded before the header, so it fills the page fields; the header adds a
  // second link and leaves them alone.
  EXPECT_EQ(e.page.meta_refresh, "http://shop.test/dir/next.html");
  EXPECT_EQ(e.page.meta_refresh_content, "0; URL='next.html'");  // the first refresh's, beside its target
  ASSERT_EQ(targets(e.page, LinkKind::meta_refresh).size(), 2u);
  EXPECT_EQ(e.page.links[0].rel, "0; URL='next.html'");
  EXPECT_EQ(e.page.links[0].position, LinkPosition::content);
}

TEST(Images, ImgSrcsetBackgroundsAndMedia) {
  // The prefix has 22 characters, so 22 + 478 = 500 and 22 + 58 = 80.
  const std::string data500 = "data:image/png;base64," + std::string(478, 'A');
  const std::string data80 = "data:image/png;base64," + std::string(58, 'A');
  const Extracted e = extract(
      "<body><img data-src=lazy.jpg alt=' logo ' width=' 300 ' title=T>"
      "<img src='' data-src=ignored.jpg>"
      "<img srcset='a.jpg 1x, b.jpg 2x'><img src='" + data500 + "'><img src='" + data80 + "'>"
      "<img srcset='c.jpg, d.jpg (x, y) 2x'>"
      "<div style=\"background:url('bg1.png') , URL(bg2.png)\"></div>"
      "<div style='background: Url(no.png)'></div>"
      "<picture><source srcset='p1.webp 1x, p2.webp 2x'><img src=pic.jpg></picture>"
      "<video src=v.mp4 poster=poster.jpg><source src=v.webm></video>"
      "<input type=IMAGE src=btn.png><input type=submit src=no.png>"
      "<iframe src=/frame></iframe><script src=app.js></script><object data=o.swf></object>"
      "</body>");
  const auto& images = e.page.images;
  // Eight records from seven img elements and three backgrounds: the img with an empty src and the
  // Url( background yield none.
  ASSERT_EQ(images.size(), 8u);
  EXPECT_EQ(images[0].src, "http://shop.test/dir/lazy.jpg");
  EXPECT_EQ(images[0].alt, " logo ");
  EXPECT_EQ(images[0].width, "300");
  EXPECT_EQ(images[0].title, "T");
  EXPECT_EQ(images[0].height, std::nullopt);
  EXPECT_EQ(images[1].src, "");
  EXPECT_EQ(images[1].srcset, (std::vector<std::string>{"http://shop.test/dir/a.jpg",
                                                        "http://shop.test/dir/b.jpg"}));
  // The 500-character data URL is cut to its first 64 characters; the one of 80 stays whole.
  EXPECT_EQ(images[2].src, data500.substr(0, 64));
  EXPECT_EQ(images[3].src, data80);
  EXPECT_EQ(images[4].srcset, (std::vector<std::string>{"http://shop.test/dir/c.jpg",
                                                        "http://shop.test/dir/d.jpg"}));
  EXPECT_EQ(images[5].src, "http://shop.test/dir/bg1.png");
  EXPECT_TRUE(images[5].is_background);
  EXPECT_EQ(images[6].src, "http://shop.test/dir/bg2.png");
  EXPECT_EQ(images[7].src, "http://shop.test/dir/pic.jpg");
  // Links rather than image records: a srcset adds one per candidate, picture's source, the video
  // poster and the image input join in, and data URLs add none.
  EXPECT_EQ(targets(e.page, LinkKind::image),
            (std::vector<std::string>{
                "http://shop.test/dir/lazy.jpg", "http://shop.test/dir/a.jpg",
                "http://shop.test/dir/b.jpg", "http://shop.test/dir/c.jpg",
                "http://shop.test/dir/d.jpg", "http://shop.test/dir/bg1.png",
                "http://shop.test/dir/bg2.png", "http://shop.test/dir/p1.webp",
                "http://shop.test/dir/p2.webp", "http://shop.test/dir/pic.jpg",
                "http://shop.test/dir/poster.jpg", "http://shop.test/dir/btn.png"}));
  // A source inside video counts as media, while the one inside picture went to the images above.
  EXPECT_EQ(targets(e.page, LinkKind::media),
            (std::vector<std::string>{"http://shop.test/dir/v.mp4", "http://shop.test/dir/v.webm",
                                      "http://shop.test/dir/o.swf"}));
  EXPECT_EQ(targets(e.page, LinkKind::iframe), std::vector<std::string>{"http://shop.test/frame"});
  EXPECT_EQ(targets(e.page, LinkKind::js), std::vector<std::string>{"http://shop.test/dir/app.js"});
}

TEST(Images, SrcsetParsing) {
  // A comma inside a URL run belongs to the URL, as in the WHATWG rules.
  EXPECT_EQ(parse_srcset("c.jpg,d.jpg 2x"), std::vector<std::string>{"c.jpg,d.jpg"});
  EXPECT_EQ(parse_srcset("c.jpg, d.jpg 2x"), (std::vector<std::string>{"c.jpg", "d.jpg"}));
  // Leading commas are skipped, and the comma in (a,b) is part of the descriptor.
  EXPECT_EQ(parse_srcset(" , a.jpg 100w (a,b), b.jpg"),
            (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(parse_srcset(",,,"), std::vector<std::string>{});
}

}  // namespace
}  // namespace quarnel::parse

namespace quarnel::parse {
namespace {

TEST(ElementExtraction, BaseAndHeaderDirectives) {
  // The first base with an href decides; one that does not resolve leaves
  // the page URL as the base.
  const Extracted bad_base = extract(
      "<head><base target=_top><base href='mailto:x@y.test'><base href='/other/'></head>"
      "<a href=a.html>a</a>");
  // The mailto base is the first with an href, so the search ends there and /other/ is not tried
  // in its place.
  ASSERT_EQ(bad_base.page.links.size(), 1u);
  EXPECT_EQ(bad_base.page.links[0].to, "http://shop.test/dir/a.html");

  core::CrawlConfig config;
  config.robots_user_agent = "ShopBot";
  const Extracted e = extract("<head><meta name=googlebot content='max-snippet:50'></head>",
                              {{"X-Robots-Tag", "shopbot: noindex"},
                               {"x-robots-tag", "max-snippet:10, otherbot: nofollow"}},
                              config);
  // ShopBot matches the shopbot: prefix despite the case, so noindex applies; nofollow is
  // addressed to otherbot and does not.
  EXPECT_TRUE(e.page.directives.noindex);
  EXPECT_FALSE(e.page.directives.nofollow);
  // The meta element asks for 50 and the header for 10; 10 is the result, while meta_robots and
  // x_robots keep the raw values.
  EXPECT_EQ(e.page.directives.max_snippet, "10");
  EXPECT_EQ(e.page.directives.x_robots,
            (std::vector<std::string>{"shopbot: noindex", "max-snippet:10, otherbot: nofollow"}));
  EXPECT_EQ(e.page.directives.meta_robots, std::vector<std::string>{"max-snippet:50"});
}

TEST(ElementExtraction, NoscriptYieldsItsHyperlinksAlone) {
  // A tracking pixel in a head noscript neither yields an image nor pushes
  // the head's elements into the body; a link in a body noscript is a link
  // of the page, which a client without scripting follows, placed by the
  // ancestors inside the noscript, else by the noscript's own.
  const Extracted e = extract(
      "<html><head><noscript><img src=/pixel.gif></noscript><title>T</title>"
      "<meta name=description content=d></head><body><footer><noscript><a href=/x rel=nofollow>x &amp; y</a>"
      "<nav><a href=/y>y</a></nav><img src=/fallback.png></noscript></footer></body></html>");
  EXPECT_TRUE(e.page.images.empty());
  ASSERT_EQ(e.page.links.size(), 2u);
  EXPECT_EQ(e.page.links[0].kind, LinkKind::hyperlink);
  EXPECT_EQ(e.page.links[0].to, "http://shop.test/x");
  EXPECT_EQ(e.page.links[0].anchor, "x & y");
  EXPECT_TRUE(e.page.links[0].nofollow);
  EXPECT_EQ(e.page.links[0].position, LinkPosition::footer);
  EXPECT_EQ(e.page.links[1].to, "http://shop.test/y");
  EXPECT_EQ(e.page.links[1].position, LinkPosition::nav);
  // The title and description after the noscript still count as inside the head.
  EXPECT_TRUE(e.page.elements_outside_head.empty());
  EXPECT_EQ(e.page.titles, std::vector<std::string>{"T"});
}

}  // namespace
}  // namespace quarnel::parse
