#include "parse/parse_page.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "core/json/json.h"
#include "parse/nesting_cut.h"
#include "parse/parse_page_testing.h"
#include "parse/parse_fixtures.h"

namespace quarnel::parse {
namespace {

using testing::html_fetch;
using testing::LogLine;
using testing::LogRecorder;

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ParsePage, FillsTheRecordFromOneDocument) {
  LogRecorder log;
  const core::FetchResult fetch = html_fetch(
      "<!doctype html><html lang=en><head><title>Shop</title>"
      "<meta name=description content='All things'></head>"
      "<body><nav><a href='/'>Home</a></nav><h1>Hello, World!</h1>"
      "<p>Hello world. How are you?</p></body></html>");
  core::CrawlConfig config;
  config.content_exclude_selectors.clear();
  const core::PageData page = parse_page(fetch, config);
  EXPECT_EQ(page.html_len, fetch.body.size());
  EXPECT_EQ(page.titles, std::vector<std::string>{"Shop"});
  EXPECT_EQ(page.text, "Home\nHello, World!\nHello world. How are you?");
  EXPECT_EQ(page.word_count, 8u);
  EXPECT_EQ(page.sentence_count, 4u);
  EXPECT_EQ(page.body_text_len, page.text.size());
  EXPECT_EQ(page.content_hash.size(), 32u);
  EXPECT_NE(page.simhash, 0u);
  EXPECT_EQ(page.head_count, 1u);
  EXPECT_EQ(page.body_count, 1u);
  EXPECT_TRUE(page.has_head);
  EXPECT_EQ(page.charset, std::nullopt);
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0].from, fetch.url);
  EXPECT_TRUE(log.lines.empty());
}

// The texts of links that are code, for the anchor rules: a link holding
// only code, or standing inside code; not a link whose text is partly prose.
TEST(ParsePage, KeepsTheTextsOfLinksWhoseTextIsCode) {
  const core::PageData page = parse_page(
      html_fetch("<body><dl><dt><a href='/ast#Continue'> <code>Continue</code> </a></dt></dl>"
                 "<p><code>x = <a href='/ast#Break'>Break</a></code> <a href='/ast#Pass'><code>Pass</code> it</a>"
                 " <a href='/next'>Continue</a> <a href='/ast2#Continue'><tt>Continue</tt></a>"
                 " <a href='/img'><code><img alt='logo'></code></a></p></body>"),
      core::CrawlConfig{});
  EXPECT_EQ(page.code_anchors, (std::vector<std::string>{"Continue", "Break"}));
}

TEST(ParsePage, RenderedHtmlReplacesTheBody) {
  core::FetchResult fetch = html_fetch("\xFF\xFE<\0p\0>\0");
  fetch.rendered_html = "<html><head><meta charset=windows-1252></head><body>rendered</body>";
  const core::PageData page = parse_page(fetch, core::CrawlConfig{});
  EXPECT_EQ(page.html_len, fetch.rendered_html->size());
  EXPECT_EQ(page.text, "rendered");
  EXPECT_EQ(page.charset, "windows-1252");
}

// A rendered page's link that the HTML as fetched lacks, by kind and
// target, is marked rendered-only; one the fetched HTML has, wherever and
// however often, is not. The fetched HTML is read in its own charset.
TEST(ParsePage, LinksOnlyTheRenderedDocumentHasAreMarked) {
  core::FetchResult fetch = html_fetch(
      "<html><head><link rel=canonical href=/dir/page.html></head><body>"
      "<nav><a href=/moved>Moved</a></nav><a href=/kept>Kept</a>"
      "<a href=/one>1</a><a href=/two>2</a><a href=/three>3</a><a href=/stra\xDF" "e>windows-1252</a>"
      "</body></html>");
  fetch.headers = {{"Link", "</dir/next>; rel=next"}};
  fetch.rendered_html =
      "<html><head><link rel=canonical href=/dir/page.html></head><body>"
      "<a href=/kept>Kept, its text changed</a><a href=/kept>and copied</a>"
      "<a href=/three>3</a><footer><a href=/moved>Moved</a></footer>"
      "<a href=/only-by-script>Added</a><img src=/kept><a href=/stra\u00DF" "e>UTF-8</a></body></html>";
  core::CrawlConfig config;
  const auto rendered_only = [](const core::PageData& page) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const core::Link& link : page.links) {
      if (link.in_rendered_only) out.emplace_back(core::json::write_json(link.kind), link.to);
    }
    return out;
  };
  using Marked = std::vector<std::pair<std::string, std::string>>;
  core::PageData page = parse_page(fetch, config);
  EXPECT_EQ(page.links.size(), 11u);
  EXPECT_EQ(rendered_only(page), (Marked{{"\"hyperlink\"", "http://shop.test/only-by-script"},
                                         {"\"image\"", "http://shop.test/kept"}}));
  // The two links a script removed are kept last, as the fetched HTML has them.
  ASSERT_EQ(page.links.size(), 11u);
  EXPECT_EQ(page.links[9].to, "http://shop.test/one");
  EXPECT_EQ(page.links[10].to, "http://shop.test/two");
  EXPECT_EQ(page.links[10].anchor, "2");

  // The fetched HTML is read without the link limit: its third link is
  // still known when the rendered document puts it first.
  config.max_links_per_page = 2;
  fetch.headers.clear();
  fetch.rendered_html = "<a href=/three>3</a><a href=/only-by-script>Added</a>";
  page = parse_page(fetch, config);
  EXPECT_EQ(rendered_only(page), (Marked{{"\"hyperlink\"", "http://shop.test/only-by-script"}}));

  // A page read as fetched has no rendered-only link.
  fetch.body.assign(fetch.rendered_html->begin(), fetch.rendered_html->end());
  fetch.rendered_html.reset();
  page = parse_page(fetch, core::CrawlConfig{});
  EXPECT_EQ(page.links.size(), 2u);
  EXPECT_EQ(rendered_only(page), Marked{});
}

// Crawlers queue the links of the HTML they fetch before they render it: a
// link a script removes stays a link of the page, neither rendered-only nor
// past the page's link limit.
TEST(ParsePage, LinksAScriptRemovedStayTheLinksOfThePage) {
  core::FetchResult fetch = html_fetch(
      "<ul><li><a href=/p/new>New</a></li><li id=legacy><footer><a href=/p/legacy>Legacy</a></footer></li></ul>"
      "<a href=/p/other>Other</a>");
  fetch.rendered_html = "<ul><li><a href=/p/new>New</a></li></ul>";
  core::CrawlConfig config;
  core::PageData page = parse_page(fetch, config);
  ASSERT_EQ(page.links.size(), 3u);
  EXPECT_EQ(page.links[1].to, "http://shop.test/p/legacy");
  EXPECT_EQ(page.links[1].anchor, "Legacy");
  EXPECT_EQ(page.links[1].position, core::LinkPosition::footer);
  for (const core::Link& link : page.links) EXPECT_FALSE(link.in_rendered_only) << link.to;

  config.max_links_per_page = 2;
  page = parse_page(fetch, config);
  ASSERT_EQ(page.links.size(), 2u);
  EXPECT_EQ(page.links[1].to, "http://shop.test/p/legacy");
}

// What the fetched HTML of a rendered page tells robots stands in its page
// data; the rendered document's directives come beside them, which the
// rules compare the fetched HTML with.
TEST(ParsePage, TheFetchedHtmlsRobotsDirectivesOfARenderedPage) {
  core::FetchResult fetch = html_fetch(
      "<html><head><meta name=robots content='noindex, nofollow'></head><body></body></html>");
  fetch.headers = {{"X-Robots-Tag", "noarchive"}};
  fetch.rendered_html = "<html><head><meta name=robots content='index, follow'></head><body></body></html>";
  const ParsedPage rendered = parse_crawled_page(fetch, core::CrawlConfig{});
  EXPECT_TRUE(rendered.data.directives.noindex);
  EXPECT_TRUE(rendered.data.directives.nofollow);
  EXPECT_TRUE(rendered.data.directives.noarchive);
  EXPECT_EQ(rendered.data.directives.meta_robots, std::vector<std::string>{"noindex, nofollow"});
  ASSERT_TRUE(rendered.data.rendered_directives);
  EXPECT_FALSE(rendered.data.rendered_directives->noindex);
  EXPECT_FALSE(rendered.data.rendered_directives->nofollow);
  EXPECT_TRUE(rendered.data.rendered_directives->noarchive);
  EXPECT_EQ(rendered.data.rendered_directives->meta_robots, std::vector<std::string>{"index, follow"});

  // A script that leaves them as they were, or only adds one, leaves the
  // rendered document's in place.
  fetch.rendered_html = "<html><head><meta name=robots content='noindex, nofollow'></head><body></body></html>";
  EXPECT_FALSE(parse_crawled_page(fetch, core::CrawlConfig{}).data.rendered_directives);

  // Read as fetched, the page data holds them.
  fetch.rendered_html.reset();
  const ParsedPage fetched = parse_crawled_page(fetch, core::CrawlConfig{});
  EXPECT_FALSE(fetched.data.rendered_directives);
  EXPECT_TRUE(fetched.data.directives.noindex);
}

TEST(ParsePage, CharsetPrefersTheMetaThenTheHeaderThenTheMark) {
  struct Case {
    std::string body;
    std::optional<std::string> content_type;
    std::vector<core::Header> headers;
    std::optional<std::string> charset;
  };
  const Case cases[] = {
      {"<meta charset=UTF-8>x", "text/html; charset=iso-8859-1", {}, "utf-8"},
      {"x", "text/html; charset=ISO-8859-1", {}, "iso-8859-1"},
      {"x", std::nullopt, {{"Content-Type", "text/html; charset=koi8-r"}}, "koi8-r"},
      {"\xEF\xBB\xBFx", std::nullopt, {}, "utf-8"},
      {"\xFE\xFF\0x", std::nullopt, {}, "utf-16be"},
      {"caf\xC3\xA9", std::nullopt, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    core::FetchResult fetch = html_fetch(c.body);
    fetch.content_type = c.content_type;
    fetch.headers = c.headers;
    EXPECT_EQ(parse_page(fetch, core::CrawlConfig{}).charset, c.charset) << c.body;
  }
}

TEST(ParsePage, CountsHeadAndBodyTagsOfTheSource) {
  const std::pair<std::string, std::pair<int, int>> cases[] = {
      {"<HEAD><title>x</title></HEAD><body>", {1, 1}},
      {"<header>x</header>", {0, 0}},
      {"<!-- <head> --><script>'<head>'</script><style>/*<body>*/</style>", {0, 0}},
      {"<head><head/><body\n class=x><body>", {2, 2}},
      {"<p>no head at all", {0, 0}},
      {"<!-- unclosed <head>", {1, 0}},
      {"<script>never closed <head>", {1, 0}},
  };
  for (const auto& [html, want] : cases) {
    const HeadBodyCount got = count_head_and_body(html);
    EXPECT_EQ(got.head, static_cast<std::uint64_t>(want.first)) << html;
    EXPECT_EQ(got.body, static_cast<std::uint64_t>(want.second)) << html;
  }
  const core::PageData page = parse_page(html_fetch("<p>no head"), core::CrawlConfig{});
  EXPECT_FALSE(page.has_head);
  EXPECT_EQ(page.head_count, 0u);
}

TEST(ParsePage, ReadsTheHtmlToTheCrawlsPageSizeLimit) {
  // A comment keeps the tree small; a custom search sees the text after
  // the cut.
  core::CrawlConfig config;
  config.max_page_bytes = 1000;
  config.custom_searches.push_back({"accent", "\xC3\xA9", false, true});
  const std::string exact = "<!--" + std::string(1000 - 6, 'a') + "\xC3\xA9";
  {
    LogRecorder log;
    const core::PageData page = parse_page(html_fetch(exact), config);
    ASSERT_NE(page.custom_search.find("accent"), nullptr);
    EXPECT_TRUE(*page.custom_search.find("accent"));
    EXPECT_FALSE(page.size_cut_at);
    EXPECT_TRUE(log.lines.empty());
  }
  // One byte more, and the e-acute straddles the limit: the cut falls at
  // its first byte, and the page says where it was cut.
  const std::string over = "<!--" + std::string(1000 - 5, 'a') + "\xC3\xA9";
  for (const bool rendered : {false, true}) {
    SCOPED_TRACE(rendered ? "rendered" : "fetched");
    LogRecorder log;
    core::FetchResult fetch = html_fetch(over);
    if (rendered) fetch.rendered_html = over;
    const core::PageData page = parse_page(fetch, config);
    EXPECT_EQ(page.html_len, 1001u);
    EXPECT_EQ(page.size_cut_at, 999u);
    // Not found on a cut page: no verdict, the text may lie past the cut.
    EXPECT_EQ(page.custom_search.find("accent"), nullptr);
    EXPECT_EQ(log.lines, (std::vector<LogLine>{{LogLevel::warning, fetch.url + ": 1001 bytes of HTML, truncating "
                                                                               "to 1000"}}));
  }
}

// A search on a cut page that found its text keeps its verdict; one that
// did not has none, whichever way the rule asks.
TEST(ParsePage, ASearchOnACutPageThatDidNotFindItsTextHasNoVerdict) {
  core::CrawlConfig config;
  config.max_page_bytes = 100;
  config.custom_searches = {{"has_early", "early", false, true}, {"no_early", "early", false, false},
                            {"has_late", "late", false, true},   {"no_late", "late", false, false},
                            {"has_late_re", "la[t]e", true, true}};
  const std::string html = "<p>early</p><!--" + std::string(200, 'x') + "--><p>late</p>";
  const core::PageData cut = parse_page(html_fetch(html), config);
  EXPECT_EQ(cut.custom_search, (core::SearchOutcomes{{"has_early", true}, {"no_early", false}}));
  config.max_page_bytes = 0;
  const core::PageData whole = parse_page(html_fetch(html), config);
  EXPECT_EQ(whole.custom_search, (core::SearchOutcomes{{"has_early", true}, {"no_early", false}, {"has_late", true},
                                                      {"no_late", false}, {"has_late_re", true}}));
}

// The limit counts the body's bytes, as the fetcher does: a legacy page
// within it is read whole although its text takes more once decoded; one
// over it is cut as bytes, and the cut is told in them.
TEST(ParsePage, TheLimitCountsTheBodysBytesNotItsDecodedText) {
  core::CrawlConfig config;
  config.max_page_bytes = 4096;
  const std::string html = "<html><body><p>" + std::string(3000, '\xE9') + "</p><a href=\"/late\">late</a>";
  core::FetchResult fetch = html_fetch(html);
  fetch.content_type = "text/html; charset=windows-1252";
  {
    LogRecorder log;
    const core::PageData page = parse_page(fetch, config);
    ASSERT_EQ(page.links.size(), 1u);
    EXPECT_EQ(page.links[0].to, "http://shop.test/late");
    EXPECT_FALSE(page.size_cut_at);
    EXPECT_TRUE(log.lines.empty());
  }
  config.max_page_bytes = 2048;
  LogRecorder log;
  const core::PageData page = parse_page(fetch, config);
  EXPECT_TRUE(page.links.empty());
  ASSERT_TRUE(page.size_cut_at);
  EXPECT_EQ(log.lines, (std::vector<LogLine>{{LogLevel::warning, fetch.url + ": " + std::to_string(html.size()) +
                                                                     " bytes of HTML, truncating to 2048"}}));
}

// A link's query is asked in its document's encoding, as a browser asks
// it; its path stays UTF-8. The encoding is the one the page is read in,
// whether its header, a meta element or nothing says it.
TEST(ParsePage, ALinksQueryIsWrittenInThePagesEncoding) {
  const std::string sjis = "\x93\xFA\x96\x7B";  // "日本" in Shift_JIS
  const struct {
    std::optional<std::string> content_type;
    std::string head;
    std::string href;
    std::string expected;
  } cases[] = {
      {"text/html; charset=Shift_JIS", "", "?q=" + sjis, "http://shop.test/p?q=%93%FA%96{"},
      {"text/html; charset=Shift_JIS", "", "/" + sjis + "?q=" + sjis,
       "http://shop.test/%E6%97%A5%E6%9C%AC?q=%93%FA%96{"},
      {std::nullopt, "<meta charset=euc-jp>", "?q=\xC6\xFC\xCB\xDC", "http://shop.test/p?q=%C6%FC%CB%DC"},
      {"text/html; charset=utf-8", "", "?q=\xE6\x97\xA5\xE6\x9C\xAC", "http://shop.test/p?q=%E6%97%A5%E6%9C%AC"},
  };
  for (const auto& c : cases) {
    core::FetchResult fetch = html_fetch("<html><head>" + c.head + "</head><body><a href=\"" + c.href + "\">x</a>");
    fetch.url = fetch.final_url = "http://shop.test/p";
    fetch.content_type = c.content_type;
    const core::PageData page = parse_page(fetch, core::CrawlConfig{});
    ASSERT_EQ(page.links.size(), 1u) << c.href;
    EXPECT_EQ(page.links[0].to, c.expected) << c.href;
  }
}

// Cut for its size and then for its nesting, the page says where the size
// cut fell, not where the nesting cut did.
TEST(ParsePage, ASizeCutBeforeANestingCutNamesItsOwnLength) {
  core::CrawlConfig config;
  config.max_page_bytes = 20000;
  const std::string html = repeat("<div>", 3001) + std::string(10000, 'a');
  const core::PageData page = parse_page(html_fetch(html), config);
  EXPECT_EQ(page.size_cut_at, 20000u);
  EXPECT_EQ(page.nesting_cut_at, 5u * 3000);
}

// The default limit is the crawl's 50 MiB, not a parser's own: a link
// behind the first 16 MiB is a link of the page.
TEST(ParsePage, FindsALinkPastSixteenMebibytes) {
  const std::string html = "<html><body><!--" + std::string(17u << 20, 'a') + "--><a href=\"/late\">late</a>";
  const core::PageData page = parse_page(html_fetch(html), core::CrawlConfig{});
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0].to, "http://shop.test/late");
  EXPECT_FALSE(page.size_cut_at);
}

// A page cut for its size, by the parse or by the fetcher, says so in what
// it gives: every extractor's values end with the mark, and the JSON-LD
// block the cut broke off is kept as cut, not reported as broken JSON.
TEST(ParsePage, ACutPageSaysCutInItsValuesAndStructuredData) {
  using core::ExtractorKind;
  const std::string head =
      "<html><head><script type=\"application/ld+json\">{\"@type\": \"Thing\"}</script></head><body>"
      "<p class=\"v\" title=\"early\">early</p>"
      "<script type=\"application/ld+json\">{\"@type\": \"Product\", \"name\": \"";
  const std::string html = head + std::string(2000, 'n') + "\"}</script><p class=\"v\">late</p></body></html>";
  core::CrawlConfig config;
  config.max_page_bytes = head.size() + 100;
  for (const auto& [name, kind, expr] : {std::tuple{"css", ExtractorKind::css_path, "p.v"},
                                         std::tuple{"xpath", ExtractorKind::x_path, "//p[@class='v']"},
                                         std::tuple{"regex", ExtractorKind::regex, "<p class=\"v\"[^>]*>([^<]*)"}}) {
    config.custom_extractors.push_back({name, kind, expr, std::nullopt});
  }
  config.custom_extractors.push_back({"none", ExtractorKind::css_path, "table", std::nullopt});
  const std::string mark(core::kExtractionCutMark);
  const std::string block = "{\"@type\": \"Product\", \"name\": \"" + std::string(100, 'n') + mark;

  core::FetchResult by_fetcher = html_fetch(html.substr(0, config.max_page_bytes));
  by_fetcher.error = core::FetchError{core::FetchErrorKind::too_large, "body exceeds limit of 1 bytes"};
  for (const core::FetchResult& fetch : {html_fetch(html), by_fetcher}) {
    SCOPED_TRACE(fetch.error ? "cut by the fetcher" : "cut by the parse");
    const core::PageData page = parse_page(fetch, config);
    EXPECT_EQ(page.size_cut_at, config.max_page_bytes);
    EXPECT_EQ(*page.custom_extraction.find("css"), (std::vector<std::string>{"early", mark}));
    EXPECT_EQ(*page.custom_extraction.find("xpath"), (std::vector<std::string>{"early", mark}));
    EXPECT_EQ(*page.custom_extraction.find("regex"), (std::vector<std::string>{"early", mark}));
    EXPECT_EQ(*page.custom_extraction.find("none"), (std::vector<std::string>{mark}));
    EXPECT_EQ(page.structured.json_ld, (std::vector<std::string>{"{\"@type\": \"Thing\"}", block}));
    EXPECT_EQ(page.structured.types, (std::vector<std::string>{"Thing"}));
    EXPECT_TRUE(page.structured.parse_errors.empty());
  }
  // Read whole, the same page keeps its values as they are.
  config.max_page_bytes = 0;
  const core::PageData whole = parse_page(html_fetch(html), config);
  EXPECT_FALSE(whole.size_cut_at);
  EXPECT_EQ(*whole.custom_extraction.find("css"), (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(whole.structured.types, (std::vector<std::string>{"Thing", "Product"}));
}

TEST(ParsePage, CutsDeepNestingWithAWarning) {
  {
    LogRecorder log;
    const core::PageData page =
        parse_page(html_fetch(repeat("<div>", 3000) + "deep"), core::CrawlConfig{});
    EXPECT_EQ(page.text, "deep");
    EXPECT_FALSE(page.nesting_cut_at);
    EXPECT_TRUE(log.lines.empty());
  }
  {
    LogRecorder log;
    const core::FetchResult fetch = html_fetch(repeat("<div>", 3001) + "deep");
    const core::PageData page = parse_page(fetch, core::CrawlConfig{});
    EXPECT_EQ(page.text, "");
    // The cut is kept with the page, where the rules and the reader see it.
    EXPECT_EQ(page.nesting_cut_at, 3000u * 5);
    const auto stored = core::json::write_json(page);
    EXPECT_NE(stored.find("\"nesting_cut_at\":15000"), std::string::npos) << stored;
    EXPECT_EQ(core::json::read_json<core::PageData>(stored)->nesting_cut_at, 15000u);
    EXPECT_EQ(log.lines, (std::vector<LogLine>{
                             {LogLevel::warning, fetch.url + ": nesting deeper than 3000, HTML cut"}}));
  }
  {
    LogRecorder log;  // many tags, balanced: nothing cut, nothing logged
    const core::PageData page =
        parse_page(html_fetch(repeat("<div><span>x</span></div>", 4000)), core::CrawlConfig{});
    EXPECT_EQ(page.word_count, 4000u);
    EXPECT_TRUE(log.lines.empty());
  }
}

TEST(ParsePage, PageUrlFallsBackToTheRequestedUrl) {
  LogRecorder log;
  core::CrawlConfig config;
  config.max_links_per_page = 1;
  core::FetchResult fetch = html_fetch("<a href=/a>a</a><a href=/b>b</a>");
  fetch.final_url.clear();
  const core::PageData page = parse_page(fetch, config);
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0].from, fetch.url);
  EXPECT_EQ(log.lines, (std::vector<LogLine>{
                           {LogLevel::warning,
                            fetch.url + ": link list truncated at max_links_per_page=1"}}));
}

TEST(ParsePage, ContentSelectorsShapeTheText) {
  core::CrawlConfig config;
  config.content_include_selectors = {"article"};
  const core::PageData none =
      parse_page(html_fetch("<nav>menu</nav><p>body words</p>"), config);
  EXPECT_EQ(none.text, "");
  EXPECT_EQ(none.word_count, 0u);
  EXPECT_EQ(none.content_hash, "");
  EXPECT_EQ(none.simhash, 0u);
  EXPECT_EQ(none.body_text_len, std::string("menu\nbody words").size());

  config.content_include_selectors = {"[bad"};
  config.content_exclude_selectors = {"nav"};
  LogRecorder log;
  const core::PageData page = parse_page(html_fetch("<nav>menu</nav><p>body words</p>"), config);
  EXPECT_EQ(page.text, "body words");
  EXPECT_EQ(log.lines.size(), 1u);
}

void throwing_hook() { throw std::runtime_error("boom"); }

TEST(ParsePage, APanicLeavesOnlyTheLength) {
  LogRecorder log;
  set_parse_fault_hook_for_testing(&throwing_hook);
  const core::FetchResult fetch = html_fetch("<title>t</title><p>words</p>");
  const core::PageData page = parse_page(fetch, core::CrawlConfig{});
  set_parse_fault_hook_for_testing(nullptr);
  core::PageData want;
  want.html_len = fetch.body.size();
  EXPECT_EQ(page, want);
  EXPECT_EQ(log.lines,
            (std::vector<LogLine>{{LogLevel::error, "parser panicked on " + fetch.url}}));
}

TEST(ParsePage, NeverFailsOnBrokenInput) {
  const std::string inputs[] = {
      "",
      "\xFF\xFE",
      "<",
      "<html><head><title>unterminated",
      "<script>",
      "<!--",
      "<table><tr><td><table><td></table></p></b></i>",
      "\x00\x01\x02<a href='\x80\xFF'>\xC3</a>",
      repeat("<b><p><i><table><td><a href=x>", 6000),
      repeat("</div>", 10000),
  };
  for (const std::string& html : inputs) {
    LogRecorder log;
    const core::PageData page = parse_page(html_fetch(html), core::CrawlConfig{});
    EXPECT_EQ(page.html_len, html.size());
    for (const LogLine& line : log.lines) EXPECT_EQ(line.level, LogLevel::warning) << line.text;
  }
}

}  // namespace
}  // namespace quarnel::parse
