/*
 * Checks the parser against a table of small texts, then against a long list, and checks the
 * splitter on its semicolon and line feed form. The parser cases compare both outputs, the
 * addresses in order and the ignored count, because a skipped entry and an ignored one leave the
 * same address list. No test shares state with another.
 */
#include "app/screens/list/url_list_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnel::app::screens {
namespace {

// One text with everything the parser should return for it. The name is printed when a check
// fails, as all cases run through the same two expectations.
struct ParseCase {
  const char* name;
  std::string text;
  std::vector<std::string> urls;
  std::uint64_t ignored;
};

TEST(ParseUrlList, LinesSitemapsAndTheirEdges) {
  // Some counts need a trace. The header "url,title" is cut to "url", which has no prefix, hence
  // 1. In the quoted line with an inner space, trimming runs before the quotes go, so the space
  // stays in front of the address and it is ignored. In the last case the only piece starts after
  // "<loc>" and begins with "in a comment", so the whole text gives one ignored entry and no
  // address.
  const ParseCase cases[] = {
      {"empty", "", {}, 0},
      {"blank and comment lines", "\n   \n# heading\n  # indented comment\n\t\n", {}, 0},
      {"repeat keeps the first",
       "https://a.example/x\nhttps://b.example/\nhttps://a.example/x\n",
       {"https://a.example/x", "https://b.example/"},
       0},
      {"trailing slash and host case make new urls",
       "https://a.example\nhttps://a.example/\nhttps://A.example/",
       {"https://a.example", "https://a.example/", "https://A.example/"},
       0},
      {"ftp, bare host, capitals, relative path",
       "ftp://a.example/\na.example\nHTTPS://a.example/\n/about",
       {},
       4},
      {"csv header and a titled row",
       "url,title\nhttps://a.example/,Home page",
       {"https://a.example/"},
       1},
      {"tsv and semicolon columns",
       "https://a.example/t\tTitle\nhttps://a.example/s;Title",
       {"https://a.example/t", "https://a.example/s"},
       0},
      {"quotes go after trimming",
       "  \"https://a.example/q\";more\n\" https://a.example/space\"",
       {"https://a.example/q"},
       1},
      {"every outer quote", "\"\"https://a.example/qq\"\"", {"https://a.example/qq"}, 0},
      {"the prefix alone is enough", "http://", {"http://"}, 0},
      {"windows line ends",
       "https://a.example/1\r\nhttps://a.example/2\r\n# c\r\n",
       {"https://a.example/1", "https://a.example/2"},
       0},
      {"unicode white space is trimmed",
       "\u00a0\u3000https://a.example/u\u2003\n",
       {"https://a.example/u"},
       0},
      {"sitemap in document order, trimmed",
       "<?xml version=\"1.0\"?><urlset><url><loc>  https://a.example/1 \n</loc></url>"
       "<url><loc>https://a.example/2</loc></url></urlset>",
       {"https://a.example/1", "https://a.example/2"},
       0},
      {"sitemap values are not cut at commas or unquoted",
       "<loc>\"https://a.example/a,b\"</loc>",
       {},
       1},
      {"cdata is not unwrapped", "<loc><![CDATA[https://a.example/]]></loc>", {}, 1},
      {"entities are not decoded",
       "<loc>https://a.example/?a=1&amp;b=2</loc>",
       {"https://a.example/?a=1&amp;b=2"},
       0},
      {"an unclosed loc runs to the next",
       "<loc>https://a.example/1 <loc>https://a.example/2</loc>",
       {"https://a.example/1", "https://a.example/2"},
       0},
      {"one loc anywhere makes all of it a sitemap",
       "https://a.example/plain\n# <loc> in a comment\nhttps://b.example/plain",
       {},
       1},
  };
  for (const ParseCase& c : cases) {
    const ParsedUrlList parsed = parse_url_list(c.text);
    // EXPECT rather than ASSERT lets the remaining cases run after a failure.
    EXPECT_EQ(parsed.urls, c.urls) << c.name;
    EXPECT_EQ(parsed.ignored, c.ignored) << c.name;
  }
}

// Writes the same 5000 addresses twice, 10000 lines in all, so the whole second round consists of
// repeats.
TEST(ParseUrlList, ThousandsOfLinesKeepTheirOrderOnce) {
  std::string text;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5000; ++i) text += "https://a.example/p" + std::to_string(i) + "\n";
  }
  const ParsedUrlList parsed = parse_url_list(text);
  // ASSERT stops the test here on a wrong size, since front() and back() on an empty vector are
  // undefined.
  ASSERT_EQ(parsed.urls.size(), 5000u);
  EXPECT_EQ(parsed.urls.front(), "https://a.example/p0");
  // The last address of the first round is still last, so the repeats were neither appended nor
  // moved.
  EXPECT_EQ(parsed.urls.back(), "https://a.example/p4999");
  EXPECT_EQ(parsed.ignored, 0u);
}

// The first text splits into five pieces, "a", " b", two empty ones and " c ", of which three
// remain after trimming. The second shows that repeats stay, unlike in the address parser.
TEST(SplitItems, SemicolonsAndLineFeedsTrimmedEmptyDropped) {
  EXPECT_EQ(split_items("a; b;;\n c "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(split_items("x;x\n\n"), (std::vector<std::string>{"x", "x"}));
  EXPECT_TRUE(split_items("").empty());
  EXPECT_TRUE(split_items(" ; \n ").empty());
}

}  // namespace
}  // namespace quarnel::app::screens
