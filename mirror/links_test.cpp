/*
 * Small documents and tables of inputs with expected outputs pin down how the mirror detects file
 * kinds, resolves link texts, extracts links, converts one link and rewrites a whole document.
 * Extraction and rewriting get raw bytes in several encodings, so a scanner that mistakes part of
 * a character for syntax fails here. Conversion and rewriting look URLs up in maps of saved files
 * and redirects; targets() builds a fresh one per call, so a test may add entries without touching
 * another. Nothing is downloaded or read from disk, and the tests do not depend on their order.
 */
#include "mirror/links.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnel::mirror {
namespace {

// EXPECT_TRUE does not end the test, so a text that fails to parse is reported and a default Url
// is returned instead of dereferencing the empty result.
core::Url url(std::string_view text) {
  auto parsed = core::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : core::Url();
}

// The media type is matched without regard to case, outer spaces and parameters. A definite type
// beats the name: image/png with a.html is other. Both octet-stream types, an empty type (the part
// before the ';' in ";charset=x") and a missing header fall back to the name. The name is cut at
// its first '?' before its ending is read, so s.css?v=2 is css.
TEST(DetectFileKind, ByMediaTypeThenByName) {
  const struct {
    std::optional<std::string_view> content_type;
    const char* name;
    FileKind expected;
  } kCases[] = {
      {"text/html; charset=utf-8", "x.png", FileKind::html},
      {" Application/XHTML+XML ", "", FileKind::html},
      {"text/css", "a.html", FileKind::css},
      {"image/png", "a.html", FileKind::other},
      {"application/octet-stream", "a.HTM", FileKind::html},
      {"binary/octet-stream", "s.css?v=2", FileKind::css},
      {"", "page.xhtml", FileKind::html},
      {";charset=x", "page.html", FileKind::html},
      {std::nullopt, "site/a/index.html?x=1.png", FileKind::html},
      {std::nullopt, "site/a/style.css", FileKind::css},
      {std::nullopt, "site/a/data.json", FileKind::other},
      {std::nullopt, "site/list?page=2.html", FileKind::other},  // cut at the first '?'
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(detect_file_kind(c.content_type, c.name), c.expected) << c.name;
  }
}

TEST(ResolveLink, OnlyHttpTargets) {
  const core::Url base = url("https://site/dir/page.html");
  // A null second member means that no link is expected. The file and ftp texts are well-formed
  // URLs and are still refused, because the scheme is not http(s). "//cdn/x.js" takes its scheme
  // from the base, and "?q=1" keeps the base's file name, page.html, where "a.html" replaces it.
  const std::pair<const char*, const char*> kCases[] = {
      {"", nullptr},
      {"  ", nullptr},
      {"#top", nullptr},
      {"mailto:a@b", nullptr},
      {"TEL:123", nullptr},
      {"data:image/png;base64,x", nullptr},
      {"blob:https://site/x", nullptr},
      {"JavaScript:void(0)", nullptr},
      {"about:blank", nullptr},
      {"sms:1", nullptr},
      {"file:///etc/passwd", nullptr},
      {"ftp://site/x", nullptr},
      {"http://[bad", nullptr},
      {" a.html ", "https://site/dir/a.html"},
      {"//cdn/x.js", "https://cdn/x.js"},
      {"/about#team", "https://site/about#team"},
      {"?q=1", "https://site/dir/page.html?q=1"},
      {"HTTP://Other/", "http://other/"},
  };
  for (const auto& [text, expected] : kCases) {
    const auto resolved = resolve_link(text, base);
    if (expected) {
      // ASSERT ends the test on an empty result, which the next line would dereference.
      ASSERT_TRUE(resolved) << text;
      EXPECT_EQ(resolved->href(), expected);
    } else {
      EXPECT_FALSE(resolved) << text;
    }
  }
  // "//cdn/a" needs the base for its scheme but names its own host, so it does not count as
  // relative. "x:y" is absolute because its x is read as a scheme. Outer spaces do not matter.
  const std::pair<const char*, bool> kRelative[] = {{"a.html", true},   {"/a", true},
                                                    {"//cdn/a", false}, {"https://x/", false},
                                                    {" ?q ", true},     {"x:y", false}};
  for (const auto& [text, relative] : kRelative) {
    EXPECT_EQ(is_relative_link_text(text), relative) << text;
  }
}

TEST(ExtractLinks, HtmlCssAndOther) {
  const core::Url page = url("https://site/blog/post.html");
  const std::string html =
      "<base href=\"https://other/base/\">"
      "<a href=\"a.html#x\">a</a><img src=\"//cdn/i.png\"><a href=\"mailto:x\">"
      "<a href=\"https://site/abs\"><meta name=robots content=nofollow>";
  const ExtractedLinks found = extract_links(html, FileKind::html, page, std::nullopt, TagFilter());
  // Four elements carry a reference; the mailto one is dropped and the others keep document order,
  // which the indexes below rely on.
  ASSERT_EQ(found.links.size(), 3u);
  EXPECT_EQ(found.links[0].url.href(), "https://other/base/a.html#x");
  EXPECT_FALSE(found.links[0].requisite);
  EXPECT_TRUE(found.links[0].relative);
  EXPECT_EQ(found.links[1].url.href(), "https://cdn/i.png");
  EXPECT_TRUE(found.links[1].requisite);
  EXPECT_FALSE(found.links[1].relative);
  EXPECT_FALSE(found.links[2].relative);
  EXPECT_TRUE(found.nofollow);
  // With no charset from the response and none declared in the document, the page is read as
  // UTF-8.
  EXPECT_EQ(found.charset, "UTF-8");

  // An unusable base leaves the page URL as base.
  const ExtractedLinks bad_base = extract_links("<base href=\"http://[x\"><a href=b.html>",
                                                FileKind::html, page, std::nullopt, TagFilter());
  ASSERT_EQ(bad_base.links.size(), 1u);
  EXPECT_EQ(bad_base.links[0].url.href(), "https://site/blog/b.html");

  const ExtractedLinks latin = extract_links("<a href=\"caf\xE9.html\">", FileKind::html, page,
                                             std::string("latin1"), TagFilter());
  // The label latin1 stands for windows-1252 in the encoding registry of the web. Byte E9 is é
  // there, which the URL path carries as its UTF-8 bytes C3 A9.
  EXPECT_EQ(latin.charset, "windows-1252");
  ASSERT_EQ(latin.links.size(), 1u);
  EXPECT_EQ(latin.links[0].url.href(), "https://site/blog/caf%C3%A9.html");

  // A query is asked in the page's encoding; the path stays UTF-8.
  const ExtractedLinks japanese = extract_links("<a href=\"/\x93\xFA\x96\x7B?q=\x93\xFA\x96\x7B\">",
                                                FileKind::html, page, std::string("shift_jis"), TagFilter());
  ASSERT_EQ(japanese.links.size(), 1u);
  // The same two characters take two forms. In the path they become UTF-8, E6 97 A5 E6 9C AC. In
  // the query their Shift_JIS bytes 93 FA 96 7B are kept, and the last one stays a plain '{'
  // because a query does not escape that character.
  EXPECT_EQ(japanese.links[0].url.href(), "https://site/%E6%97%A5%E6%9C%AC?q=%93%FA%96{");

  const ExtractedLinks css =
      extract_links("@import 'base.css'; a{b:url(/img/x.png)}", FileKind::css,
                    url("https://site/s/main.css"), std::nullopt, TagFilter());
  ASSERT_EQ(css.links.size(), 2u);
  // A sheet's links resolve against the sheet's own URL, here the directory /s/.
  EXPECT_EQ(css.links[0].url.href(), "https://site/s/base.css");
  EXPECT_TRUE(css.links[0].requisite && css.links[1].requisite);
  EXPECT_FALSE(css.nofollow);

  // A sheet's url() is read in the sheet's encoding: its @charset or the
  // response's charset.
  for (const auto& [sheet_text, charset] :
       {std::pair<std::string, std::optional<std::string>>{"@charset \"shift_jis\"; a{b:url(/\x93\xFA\x96\x7B.png)}",
                                                           std::nullopt},
        {"a{b:url(/\x93\xFA\x96\x7B.png)}", std::string("shift_jis")}}) {
    const ExtractedLinks sheet =
        extract_links(sheet_text, FileKind::css, url("https://site/s/main.css"), charset, TagFilter());
    ASSERT_EQ(sheet.links.size(), 1u) << sheet_text;
    EXPECT_EQ(sheet.links[0].url.href(), "https://site/%E6%97%A5%E6%9C%AC.png") << sheet_text;
  }

  // A character's second byte may be a backslash in Shift_JIS ("表" is 95 5C,
  // "ソ" 83 5C): it escapes no quote, in a sheet or a style attribute.
  const ExtractedLinks trail = extract_links("p{background:url(\"/\x90\x7D\x95\x5C\")}", FileKind::css,
                                             url("https://site/s/main.css"), std::string("shift_jis"), TagFilter());
  // The first character, 90 7D, also ends in the byte of a closing brace. A scanner working byte
  // by byte could end the block at 7D or take 5C and the quote as an escape; either would lose the
  // link or change its text.
  ASSERT_EQ(trail.links.size(), 1u);
  EXPECT_EQ(trail.links[0].url.href(), "https://site/%E5%9B%B3%E8%A1%A8");
  const ExtractedLinks styled = extract_links("<p style=\"background:url('/\x83\x5C')\">x</p>", FileKind::html,
                                              page, std::string("shift_jis"), TagFilter());
  ASSERT_EQ(styled.links.size(), 1u);
  EXPECT_EQ(styled.links[0].url.href(), "https://site/%E3%82%BD");

  // ISO-2022-JP writes "あ" as ESC $ B 24 22 ESC ( B: its 22 is no quote.
  const ExtractedLinks jis = extract_links(
      "<a href=\"/jd/\x1B$B$\"\x1B(B.html\">x</a><p style=\"background:url(/ja/\x1B$B$\"\x1B(B.png)\">",
      FileKind::html, page, std::string("iso-2022-jp"), TagFilter());
  // The byte 22 sits inside a double-quoted href and inside a double-quoted style attribute.
  // Ending the attribute there would cut both URLs short, so the attribute's bounds have to be
  // found with the encoding's shift state in mind.
  ASSERT_EQ(jis.links.size(), 2u);
  EXPECT_EQ(jis.links[0].url.href(), "https://site/jd/%E3%81%82.html");
  EXPECT_EQ(jis.links[1].url.href(), "https://site/ja/%E3%81%82.png");

  const ExtractedLinks other =
      extract_links("<a href=x>", FileKind::other, page, std::nullopt, TagFilter());
  EXPECT_TRUE(other.links.empty());
  // The bytes after the mark are plain ASCII and would give a link if scanned; the UTF-16 byte
  // order mark alone rules the page out.
  const ExtractedLinks utf16 =
      extract_links("\xFF\xFE<a href=x>", FileKind::html, page, std::nullopt, TagFilter());
  EXPECT_TRUE(utf16.links.empty());
}

// The keys are in the form url_key gives, with escapes, while the paths are plain file names:
// x%20y.png is saved as "x y.png", and one name contains a real '?'. The conversion therefore has
// to escape a path again when it writes it as a link. /old has no file of its own and is reached
// through its redirect.
LinkTargets targets() {
  LinkTargets t;
  t.local_paths["https://site/about"] = "site/about/index.html";
  t.local_paths["https://site/img/x%20y.png"] = "site/img/x y.png";
  t.local_paths["https://site/s.js"] = "site/s.js";
  t.local_paths["https://site/page?a=1&b=2"] = "site/page?a=1&b=2";
  t.local_paths["https://cdn/lib.js"] = "cdn/lib.js";
  t.redirects["https://site/old"] = "https://site/about";
  return t;
}

// A link's references are read as the crawl reads them: every named one
// of the HTML standard, in the href as in the base.
TEST(ExtractLinks, NamedReferencesAsTheCrawlReadsThem) {
  const core::Url page = url("https://site/blog/post.html");
  // "&copy" without a semicolon is still decoded because the attribute ends after it. "&not" in
  // "&notanentity;" is followed by a letter, so in an attribute it stays as text. "&#128;" is
  // mapped as HTML prescribes, to the euro sign U+20AC, whose UTF-8 bytes are E2 82 AC.
  const std::string html =
      "<a href=\"/caf&eacute;/\">a</a><a href='/a?x=1&amp;y=&quot;2&quot;'>b</a><a href=\"/s?q=&hellip;&copy\">c</a>"
      "<a href=\"/n&notanentity;x\">d</a><a href=\"/e&#128;\">e</a>";
  const ExtractedLinks found = extract_links(html, FileKind::html, page, std::nullopt, TagFilter());
  std::vector<std::string> hrefs;
  for (const auto& link : found.links) hrefs.emplace_back(link.url.href());
  // Comparing the whole list checks the count and the order of the links together with their text.
  EXPECT_EQ(hrefs, (std::vector<std::string>{"https://site/caf%C3%A9/", "https://site/a?x=1&y=%222%22",
                                             "https://site/s?q=%E2%80%A6%C2%A9", "https://site/n&notanentity;x",
                                             "https://site/e%E2%82%AC"}));
  const ExtractedLinks based = extract_links("<base href=\"/caf&eacute;/\"><a href=x.html>", FileKind::html, page,
                                             std::nullopt, TagFilter());
  ASSERT_EQ(based.links.size(), 1u);
  EXPECT_EQ(based.links[0].url.href(), "https://site/caf%C3%A9/x.html");
}

TEST(RelativeLink, LocalPathsRedirectsAndAbsoluteUrls) {
  const core::Url base = url("https://site/blog/post.html");
  const LinkTargets t = targets();
  // An empty result means that the text stays as written. A saved target gives a path relative to
  // the directory of site/blog/post.html, so //cdn/lib.js climbs two levels, out of blog and site.
  // A target that is not saved becomes absolute if it was written relative, and gives none if it
  // already names its host. The fragment is carried over in both forms. The image case returns a
  // conversion equal to its input; whether that is a change is decided in rewrite_links.
  const struct {
    const char* text;
    std::optional<LinkConversion> expected;
  } kCases[] = {
      {"/about", LinkConversion{"../about/index.html", true}},
      {"/about#team", LinkConversion{"../about/index.html#team", true}},
      {"/old", LinkConversion{"../about/index.html", true}},
      {"//cdn/lib.js", LinkConversion{"../../cdn/lib.js", true}},
      {"//cdn/missing.js", std::nullopt},
      {"https://site/missing", std::nullopt},
      {"missing.html#x", LinkConversion{"https://site/blog/missing.html#x", false}},
      {"../img/x%20y.png", LinkConversion{"../img/x%20y.png", true}},
      {"#top", std::nullopt},
      {"mailto:x@y", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(relative_link(c.text, base, t, "site/blog/post.html"), c.expected) << c.text;
  }
}

TEST(RelativeLink, FollowsTwentyFourRedirects) {
  LinkTargets t;
  const auto hop = [](int i) { return "https://site/r" + std::to_string(i); };
  // The chain runs r0 to r1 and on to r24, so 24 redirects are followed and 25 keys are looked up,
  // the last of which has the file.
  for (int i = 0; i < 24; ++i) t.redirects[hop(i)] = hop(i + 1);
  t.local_paths[hop(24)] = "site/final.html";
  const core::Url base = url("https://site/index.html");
  EXPECT_EQ(relative_link("/r0", base, t, "site/index.html"), (LinkConversion{"final.html", true}));
  // One hop more and the 25th key looked up is itself a redirect source.
  t.redirects.clear();
  t.local_paths.clear();
  for (int i = 0; i < 25; ++i) t.redirects[hop(i)] = hop(i + 1);
  t.local_paths[hop(25)] = "site/final.html";
  // The search gives up at r24, and the link falls back to its own absolute URL, r0, not to the
  // last hop reached.
  EXPECT_EQ(relative_link("/r0", base, t, "site/index.html"),
            (LinkConversion{"https://site/r0", false}));
  // A cycle ends as not found.
  t.redirects = {{hop(0), hop(1)}, {hop(1), hop(0)}};
  // The text is already absolute here, so not found gives none, where the relative "/r0" above
  // gave an absolute URL.
  EXPECT_EQ(relative_link("https://site/r0", base, t, "site/index.html"), std::nullopt);
}

// `page` is the URL that links resolve against and `from` the path that local links are written
// from. They describe the same document and have to be changed together.
std::optional<std::string> rewrite_html(std::string_view html,
                                        std::string_view page = "https://site/blog/post.html",
                                        std::string_view from = "site/blog/post.html") {
  return rewrite_links(html, FileKind::html, url(page), from, std::nullopt, targets());
}

TEST(RewriteLinks, HtmlPages) {
  // The quotes around a value, or their absence, are kept. The '?' and '&' of a saved name are
  // written as %3F and %26, since a browser would otherwise take a query from them. In an absolute
  // URL a remaining '&' goes back as &amp;. A resource that leads to a local file loses integrity
  // and crossorigin even when its src text is already right, as with "../s.js", because the saved
  // file may differ from the hashed one; one that stays remote keeps them.
  const std::pair<const char*, std::optional<std::string>> kCases[] = {
      {"<a href=\"/about\">About</a>", "<a href=\"../about/index.html\">About</a>"},
      {"<a href='/about#team' class=x>", "<a href='../about/index.html#team' class=x>"},
      {"<A HREF=/about>", "<A HREF=../about/index.html>"},
      {"<a href=\"missing.html\">", "<a href=\"https://site/blog/missing.html\">"},
      {"<a href=\"https://site/missing\">", std::nullopt},
      {"<a href=\"#top\"><a href=\"\"><a href=\"mailto:x\"><a href=\"TEL:1\">", std::nullopt},
      {"<a href=\"data:x\"><a href=\"blob:x\"><a href=\"ftp://site/x\">", std::nullopt},
      {"<a href=\"//cdn/lib.js\">", "<a href=\"../../cdn/lib.js\">"},
      {"<a href=\"/page?a=1&amp;b=2\">", "<a href=\"../page%3Fa=1%26b=2\">"},
      {"<a href=\"?x='1'&amp;y\">", "<a href=\"https://site/blog/post.html?x=%271%27&amp;y\">"},
      {"<a href=\"say&quot;hi&quot;<b>\">", "<a href=\"https://site/blog/say%22hi%22%3Cb%3E\">"},
      {"<script src=\"/s.js\" integrity=\"sha384-x\" crossorigin=\"anonymous\"></script>",
       "<script src=\"../s.js\"></script>"},
      {"<script src=\"../s.js\" integrity=sha crossorigin></script>",
       "<script src=\"../s.js\"></script>"},
      {"<script src=\"https://site/x.js\" integrity=sha></script>", std::nullopt},
      {"<img src=\"/img/x%20y.png\" srcset=\"/img/x%20y.png 1x, /about 2x\">",
       "<img src=\"../img/x%20y.png\" srcset=\"../img/x%20y.png 1x, ../about/index.html 2x\">"},
      {"<style>a{b:url(/about)}</style>", "<style>a{b:url(../about/index.html)}</style>"},
      {"<p style=\"b:url('/about')\">", "<p style=\"b:url('../about/index.html')\">"},
      {"\xFF\xFE<a href=\"/about\">", std::nullopt},
      {"", std::nullopt},
      {"<!-- <a href=\"/about\"> --><a href=\"/about\">",
       "<!-- <a href=\"/about\"> --><a href=\"../about/index.html\">"},
  };
  for (const auto& [html, expected] : kCases) EXPECT_EQ(rewrite_html(html), expected) << html;
}

TEST(RewriteLinks, BaseElementIsEmptiedAndUsed) {
  EXPECT_EQ(rewrite_html("<base href=\"https://site/\"><a href=\"about\"><a href=\"x.html\">"),
            "<base href=\"\"><a href=\"../about/index.html\"><a href=\"https://site/x.html\">");
  EXPECT_EQ(rewrite_html("<base href=\"https://elsewhere/\"><a href=\"nothing\">"),
            "<base href=\"\"><a href=\"https://elsewhere/nothing\">");
  // The base is already empty and the link is absolute and not saved, so there is no edit and no
  // new document.
  EXPECT_EQ(rewrite_html("<base href=\"\"><a href=\"https://gone/\">"), std::nullopt);
}

// Bytes outside the converted links stay as they were, in any encoding.
TEST(RewriteLinks, OnlyTheLinksBytesChange) {
  // The link text inside title is character data, not an element, and must survive. The byte order
  // mark, the CR LF, the spaces around '=', the control byte and the invalid FF are there to show
  // that the page is not decoded and written anew.
  const std::string page =
      "\xEF\xBB\xBF<html>\r\n<title>caf\xC3\xA9 <a href=/about></title>\n"
      "<body bgcolor=white>\t<a  href = \"/about\"  id=z >x</a>\x01\xFF<tail>";
  const std::string expected =
      "\xEF\xBB\xBF<html>\r\n<title>caf\xC3\xA9 <a href=/about></title>\n"
      "<body bgcolor=white>\t<a  href = \"../about/index.html\"  id=z >x</a>\x01\xFF<tail>";
  EXPECT_EQ(rewrite_html(page), expected);
  const std::string latin = "<p>\xE9t\xE9</p><a href=\"/about\">\xE9</a>";
  EXPECT_EQ(rewrite_links(latin, FileKind::html, url("https://site/blog/post.html"),
                          "site/blog/post.html", std::string("latin1"), targets()),
            "<p>\xE9t\xE9</p><a href=\"../about/index.html\">\xE9</a>");
}

TEST(RewriteLinks, CssFiles) {
  const core::Url sheet = url("https://site/css/main.css");
  // The sheet lies in site/css, so a file elsewhere below site is reached with one "..".
  const auto rewrite = [&](std::string_view css) {
    return rewrite_links(css, FileKind::css, sheet, "site/css/main.css", std::nullopt, targets());
  };
  EXPECT_EQ(rewrite("a{b:url(/about)}"), "a{b:url(../about/index.html)}");
  EXPECT_EQ(rewrite("a{b:url(\"../img/x%20y.png\")}"),
            std::nullopt);  // already relative, same text
  EXPECT_EQ(rewrite("a{b:url('/img/x%20y.png')}"), "a{b:url('../img/x%20y.png')}");
  // An unquoted url() ends at its first ')', so the link text is "f(1" and ".png)" is copied as
  // ordinary bytes. The parenthesis in the link is escaped as %28.
  EXPECT_EQ(rewrite("a{b:url(f(1).png)}"), "a{b:url(https://site/css/f%281).png)}");
  // Inside quotes the whole name is the link, and both parentheses are escaped.
  EXPECT_EQ(rewrite("a{b:url('f(1).png')}"), "a{b:url('https://site/css/f%281%29.png')}");
  EXPECT_EQ(rewrite("@import 'gone.css';"), "@import 'https://site/css/gone.css';");
  EXPECT_EQ(rewrite("a{b:url(https://site/gone.png)}"), std::nullopt);
  EXPECT_EQ(rewrite_links("<a href=/about>", FileKind::other, sheet, "x", std::nullopt, targets()),
            std::nullopt);
  // A Shift_JIS sheet's url() names the file saved for it.
  LinkTargets japanese = targets();
  // The key holds the escaped UTF-8 form and the path the raw UTF-8 bytes. The link written into
  // the sheet is escaped, hence plain ASCII, and can stand in a Shift_JIS document without
  // conversion.
  japanese.local_paths["https://site/%E6%97%A5%E6%9C%AC.png"] = "site/\xE6\x97\xA5\xE6\x9C\xAC.png";
  EXPECT_EQ(rewrite_links("a{b:url(/\x93\xFA\x96\x7B.png)}", FileKind::css, sheet, "site/css/main.css",
                          std::string("shift_jis"), japanese),
            "a{b:url(../%E6%97%A5%E6%9C%AC.png)}");
  // Only the link's bytes change: the quote after a backslash-like byte stays.
  japanese.local_paths["https://site/%E5%9B%B3%E8%A1%A8"] = "site/\xE5\x9B\xB3\xE8\xA1\xA8";
  EXPECT_EQ(rewrite_links("p{b:url(\"/\x90\x7D\x95\x5C\")}", FileKind::css, sheet, "site/css/main.css",
                          std::string("shift_jis"), japanese),
            "p{b:url(\"../%E5%9B%B3%E8%A1%A8\")}");
}

TEST(RewriteLinks, EqualEditsApplyOnce) {
  // Two links of one element delete the same integrity attribute.
  const std::string html =
      "<link rel=stylesheet href=\"/about\" imagesrcset=\"/s.js 1x\" integrity=\"x\">";
  // Converting href and converting imagesrcset each ask for the same deletion. Only one may take
  // effect, as the tag must still close right after the srcset value. The space before the
  // attribute goes with it.
  EXPECT_EQ(rewrite_html(html),
            "<link rel=stylesheet href=\"../about/index.html\" imagesrcset=\"../s.js 1x\">");
}

}  // namespace
}  // namespace quarnel::mirror
