/*
 * Checks html_to_markdown from outside, comparing its complete output with expected text, so
 * spacing and the final line feed count as much as the words. Tables of cases cover block layout
 * and link encoding; separate tests cover link bases, escaping, the choice of main content and
 * very deep pages. Most inputs are fragments, which the parser completes with a body.
 */
#include "export/markdown.h"

#include <gtest/gtest.h>

namespace quarnel::exporting {
namespace {

// The address must parse, as the result is dereferenced unchecked.
MarkdownOptions with_base(const char* base) {
  MarkdownOptions o;
  o.base_url = *core::Url::parse(base);
  return o;
}

TEST(HtmlToMarkdown, BlocksInlineAndTidy) {
  struct Case {
    const char* html;
    const char* markdown;
  };
  // Default options: no base, no escaping, whole body. Several cases pin spacing: four br in a row
  // fold into one blank line, a short table row is padded with an empty cell, and a single br ends
  // up as a bare line feed because the tidy step strips the two spaces written before it.
  const Case cases[] = {
      {"<h2>Hello   and\n world</h2><p>Text</p>", "## Hello and world\n\nText\n"},
      {"", "\n"},
      {"<p>   </p><script>x()</script>", "\n"},
      {"<span>a</span><span> b</span>", "a b\n"},
      {"<span>a</span><span>b</span>", "ab\n"},
      {"<ul><li>a<ol><li>b</li></ol></li></ul>", "- a\n  1. b\n"},
      {"<ol><li>x</li><li>y</li></ol><p>after</p>", "1. x\n2. y\n\nafter\n"},
      {"<pre>\n\ncode line\n\n</pre>", "```\ncode line\n```\n"},
      {"<table><tr><th>A</th><th>B</th></tr><tr><td>1|2</td></tr></table>",
       "| A | B |\n| --- | --- |\n| 1\\|2 |  |\n"},
      {"<table><tr></tr></table>", "\n"},
      {"<p>one<br>two</p>", "one\ntwo\n"},
      {"<p>a</p><hr><p>b</p>", "a\n\n---\n\nb\n"},
      {"<p>x</p><br><br><br><br><p>y</p>", "x\n\ny\n"},
      {"<b>bold</b> <i>it</i> <code>c</code>", "**bold** *it* `c`\n"},
      {"<blockquote><p>q1</p><p>q2</p></blockquote>", "> q1\n>\n> q2\n"},
      {"<div>a</div><div>b</div>", "a\nb\n"},
      {"<p>x_y *z*</p>", "x_y *z*\n"},
      {"<a>no href</a> <a href=\"#top\">Top</a> <a href=\"/x\"></a>", "no href Top\n"},
  };
  // The HTML is printed on failure to show which case broke.
  for (const Case& c : cases) EXPECT_EQ(html_to_markdown(c.html), c.markdown) << c.html;
}

// A link's query in the page's encoding, as the crawl follows it, with a
// base or without; what the encoding cannot write as the URL standard
// writes it; the page's <base> read against the base.
TEST(HtmlToMarkdown, LinksAsTheCrawlFollowsThem) {
  const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
  const std::string page = "<p><a href=\"/s?q=" + nihon + "\">a</a> <img src=\"i?q=" + nihon + "\" alt=i></p>";
  // The expected queries follow from the encodings. In Shift_JIS the last byte of the second
  // character is 7B, an ASCII "{", which a query leaves bare. Windows-1252 has neither character,
  // so each becomes a numeric reference, percent-encoded: %26%2326085%3B is "&#26085;".
  const struct {
    const char* name;
    std::optional<std::string> base;
    core::Encoding encoding;
    std::string markdown;
  } cases[] = {
      {"Shift_JIS", "https://shop.test/a/b", core::Encoding::kShiftJis,
       "[a](https://shop.test/s?q=%93%FA%96{) ![i](https://shop.test/a/i?q=%93%FA%96{)\n"},
      {"Shift_JIS without a base", std::nullopt, core::Encoding::kShiftJis, "[a](/s?q=%93%FA%96{) ![i](i?q=%93%FA%96{)\n"},
      {"EUC-JP", "https://shop.test/", core::Encoding::kEucJp,
       "[a](https://shop.test/s?q=%C6%FC%CB%DC) ![i](https://shop.test/i?q=%C6%FC%CB%DC)\n"},
      {"windows-1252, which cannot write them", "https://shop.test/", core::Encoding::kWindows1252,
       "[a](https://shop.test/s?q=%26%2326085%3B%26%2326412%3B) "
       "![i](https://shop.test/i?q=%26%2326085%3B%26%2326412%3B)\n"},
      {"UTF-8", "https://shop.test/", core::Encoding::kUtf8,
       "[a](https://shop.test/s?q=%E6%97%A5%E6%9C%AC) ![i](https://shop.test/i?q=%E6%97%A5%E6%9C%AC)\n"},
  };
  for (const auto& c : cases) {
    MarkdownOptions options;
    if (c.base) options.base_url = *core::Url::parse(*c.base);
    options.document_encoding = c.encoding;
    EXPECT_EQ(html_to_markdown(page, options), c.markdown) << c.name;
  }
  MarkdownOptions base = with_base("https://shop.test/a/b");
  EXPECT_EQ(html_to_markdown("<base href=\"/c/\"><p><a href=\"d\">Go</a></p>", base), "[Go](https://shop.test/c/d)\n");
  // The host's bracket is never closed, so this base can't be parsed and the page address serves
  // instead: "d" beside /a/b is /a/d.
  EXPECT_EQ(html_to_markdown("<base href=\"http://[x\"><p><a href=\"d\">Go</a></p>", base),
            "[Go](https://shop.test/a/d)\n");
  // Links kept as written stay so, unless the page names a base: then they
  // are the links the crawl resolved against it.
  MarkdownOptions written = with_base("https://shop.test/a/b");
  written.links_as_written = true;
  EXPECT_EQ(html_to_markdown("<p><a href=\"d\">Go</a></p>", written), "[Go](d)\n");
  EXPECT_EQ(html_to_markdown("<base href=\"/c/\"><p><a href=\"d\">Go</a></p>", written),
            "[Go](https://shop.test/c/d)\n");
  // An unusable base counts as none, so the link stays as written rather than falling back to the
  // page address.
  EXPECT_EQ(html_to_markdown("<base href=\"http://[x\"><p><a href=\"d\">Go</a></p>", written), "[Go](d)\n");
  // With no page address an absolute <base> still counts.
  EXPECT_EQ(html_to_markdown("<base href=\"https://cdn.test/c/\"><p><a href=\"d\">Go</a></p>"),
            "[Go](https://cdn.test/c/d)\n");
}

TEST(HtmlToMarkdown, LinksAndImagesResolveAgainstTheBase) {
  const MarkdownOptions base = with_base("https://shop.test/a/b");
  // "../c" leaves the directory /a/ and lands on /c. The full stop joins the link without a space
  // because none stands before it in the HTML.
  EXPECT_EQ(html_to_markdown("<p>See <a href=\"../c\">Go</a>.</p>", base), "See [Go](https://shop.test/c).\n");
  EXPECT_EQ(html_to_markdown("<p><a href=\"#x\">Go</a></p>", base), "Go\n");
  EXPECT_EQ(html_to_markdown("<img src=\"i.png\" alt=\"A pic\">", base), "![A pic](https://shop.test/a/i.png)\n");
  // With no base at all, even the dots in the path are kept.
  EXPECT_EQ(html_to_markdown("<p><a href=\"../c\">Go</a></p>"), "[Go](../c)\n");
}

TEST(HtmlToMarkdown, EscapingIsOptional) {
  MarkdownOptions escape;
  escape.escape = true;
  // In C++ source each backslash is doubled: the input holds one between c and d, the output two.
  EXPECT_EQ(html_to_markdown("<p>x_y *z* [a] `b` c\\d</p>", escape), "x\\_y \\*z\\* \\[a\\] \\`b\\` c\\\\d\n");
  EXPECT_EQ(html_to_markdown("<p>x_y *z*</p>"), "x_y *z*\n");
}

TEST(HtmlToMarkdown, MainContentAndExclusions) {
  // The article stands before main on purpose, so the result shows that selector order decides and
  // not position in the page.
  const char* page =
      "<body><nav>Menu</nav><header>Head</header><article>Story</article>"
      "<main><p>Main text</p><div class=\"ad\">Buy</div></main><footer>Foot</footer></body>";
  MarkdownOptions main;
  main.main_content = true;
  EXPECT_EQ(html_to_markdown(page, main), "Main text\n\nBuy\n");
  main.exclude_selectors.push_back(*parse::css::parse_selector_list(".ad"));
  EXPECT_EQ(html_to_markdown(page, main), "Main text\n");
  // The caller's selector is tried before the built-in ones, so the article now wins over main.
  main.content_selectors.push_back(*parse::css::parse_selector_list("article"));
  EXPECT_EQ(html_to_markdown(page, main), "Story\n");

  MarkdownOptions none;
  none.main_content = true;
  // There is no main, article or role here, so the body is used and its chrome dropped; the next
  // check shows the nav kept when main content isn't asked for.
  EXPECT_EQ(html_to_markdown("<nav>Menu</nav><p>Body</p><aside>Side</aside><footer>F</footer>", none), "Body\n");
  EXPECT_EQ(html_to_markdown("<nav>Menu</nav><p>Body</p>"), "Menu\n\nBody\n");
}

// The divs are left open for the parser to close, and each takes one frame on the converter's own
// stack. None adds a line feed, because a line break on empty text does nothing, so one short line
// remains.
TEST(HtmlToMarkdown, DeepNestingDoesNotGrowTheStack) {
  std::string html;
  for (int i = 0; i < 2900; ++i) html += "<div>";
  html += "deep";
  EXPECT_EQ(html_to_markdown(html), "deep\n");
}

}  // namespace
}  // namespace quarnel::exporting
