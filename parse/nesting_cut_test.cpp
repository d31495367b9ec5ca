/*
 * Holds the nesting cut to both of its duties: ordinary markup must pass whole, and markup that
 * nests without end must yield a tree within the limit. Some tests look only at the offset the
 * model returns. The others cut the text, parse it with HtmlDocument and measure the result with
 * tree_depth, so the model is compared with the real tree builder. Inputs are short pieces
 * repeated thousands of times, because a text with 3000 or fewer '<' bytes is not scanned.
 */
#include "parse/nesting_cut.h"

#include <gtest/gtest.h>

#include <string>

#include "parse/dom.h"
#include "parse/html_document.h"

namespace quarnel::parse {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Deepest element nesting of the tree, html counted as 1.
std::size_t tree_depth(const HtmlDocument& doc) {
  std::size_t deepest = 0;
  std::size_t depth = 0;
  // The first callback counts an element on the way in and the second takes it off on the way out;
  // both need the same is_element test to stay balanced.
  walk(
      doc.document(),
      [&](const GumboNode* n) {
        if (is_element(n)) deepest = std::max(deepest, ++depth);
        return true;
      },
      [&](const GumboNode* n) {
        if (is_element(n)) --depth;
      });
  return deepest;
}

TEST(NestingCut, CutsJustBeforeTheFirstTagTooDeep) {
  std::string html = repeat("<div>", 3001);
  // Each tag is 5 bytes, so 3000 of them fill 15000 bytes and the 3001st starts at that offset.
  EXPECT_EQ(deep_nesting_cut_offset(html), 3000u * 5);
  EXPECT_TRUE(cut_deep_nesting(html));
  EXPECT_EQ(html.size(), 3000u * 5);

  std::string at_limit = repeat("<div>", 3000);  // 3000 '<': not even scanned
  EXPECT_FALSE(cut_deep_nesting(at_limit));
}

TEST(NestingCut, LeavesOrdinaryLargePagesWhole) {
  // Each case has more than 3000 '<' bytes, so the model really runs. The ul case is a subtle one:
  // every li orphans its open b elements and they are reopened in the next, but only three
  // identical ones are kept, so the depth stays small.
  const std::string cases[] = {
      repeat("<div><p>text <b>bold</b> <a href=x>link</a></p></div>\n", 4000),
      repeat("<p>unclosed paragraph ", 5000),
      repeat("<li>item ", 5000),
      "<table>" + repeat("<tr><td><font size=2>cell<td>cell", 4000) + "</table>",
      "<dl>" + repeat("<dt>term<dd>definition", 4000) + "</dl>",
      "<select>" + repeat("<option>one", 5000) + "</select>",
      "<svg>" + repeat("<path d='M0 0'/>", 5000) + "</svg>",
      "<script>" + repeat("<div>", 5000) + "</script>",
      "<!--" + repeat("<div>", 5000) + "-->",
      "<noscript>" + repeat("<div>", 5000) + "</noscript>",
      repeat("<br><img src=a.png><input>", 3000),
      repeat("<h2>title</h2><h3>sub", 3000),
      "<ul>" + repeat("<li><b>bold item", 5000) + "</ul>",
      repeat("<p><font face=Arial>unclosed font", 5000),
      "<table>" + repeat("<tr><td><b>x</td></tr>", 5000) + "</table>",
  };
  for (const std::string& html : cases) {
    EXPECT_EQ(deep_nesting_cut_offset(html), std::string::npos) << html.substr(0, 60);
  }
}

// The tree handed to extraction never nests deeper than the cut allows,
// whatever the markup does to deepen it.
TEST(NestingCut, TreeNeverNestsDeeperThanTheLimit) {
  const std::string cases[] = {
      repeat("<div>", 20000),
      repeat("<span>", 20000),
      repeat("<b>", 20000),
      repeat("<x-custom>", 20000),
      repeat("<b><div></b>", 8000),
      repeat("<p><b id=a></p>", 8000),
      repeat("<p><b id=1></p><p><b id=2></p><p><b id=3></p><p><b id=4></p>", 4000),
      repeat("<a href=x></table><x-y><i>", 8000),
      repeat("<a href=x><div></a>", 8000),
      repeat("<table><td>", 8000),
      repeat("<table><tr><td><div>", 8000),
      repeat("<div></span>", 20000),
      repeat("<svg><g>", 8000),
      "<svg>" + repeat("<g><title>", 8000),
      repeat("<font color=red><p>", 8000),
      repeat("<ul><li>", 8000),
      repeat("<object>", 20000),
      repeat("<select><optgroup>", 8000),
      repeat("<em><strong><i><u><s>", 5000) + repeat("<p>x", 100),
      repeat("<template>", 20000),
      repeat("<button><p>", 8000),
  };
  for (const std::string& input : cases) {
    std::string html = input;
    // The result is not checked, since some patterns stay shallow: <p><b id=a></p> keeps at most
    // three identical b entries and is not cut.
    cut_deep_nesting(html);
    const HtmlDocument doc = HtmlDocument::parse(html);
    // The margin leaves room for html and body, which tree_depth counts and the model ignores.
    EXPECT_LE(tree_depth(doc), MAX_NESTING_DEPTH + 3) << input.substr(0, 40);
  }
}

TEST(NestingCut, DocumentGuardDropsWhatIsTooDeep) {
  // Without the text cut the tree itself is still bounded.
  const HtmlDocument doc = HtmlDocument::parse(repeat("<div>", MAX_TREE_DEPTH + 500));
  // Tests for equality, so a guard that dropped more than it had to would fail as well.
  EXPECT_EQ(tree_depth(doc), MAX_TREE_DEPTH);
}

}  // namespace
}  // namespace quarnel::parse

namespace quarnel::parse {
namespace {

// Tag soup from a fixed seed: each document repeats a short random pattern
// of tags, the shape hostile pages take.
TEST(NestingCut, RandomTagSoupStaysWithinTheLimit) {
  const char* vocabulary[] = {"<div>", "</div>", "<b>", "</b>", "<p>", "</p>", "<i>",
                              "</i>", "<table>", "<td>", "<tr>", "</table>", "<li>", "<ul>",
                              "</ul>", "<a href=x>", "</a>", "<span>", "</span>", "<svg>",
                              "<g>", "</svg>", "<select>", "<option>", "<font>", "<nobr>",
                              "<button>", "<form>", "<h1>", "<dd>", "<dt>", "<object>",
                              "<template>", "</template>", "<caption>", "<math>", "<mi>",
                              "<foreignObject>", "<x-y>", "</x-y>", "<em>", "<tbody>"};
  constexpr std::size_t kWords = sizeof(vocabulary) / sizeof(vocabulary[0]);
  // The shifts below would keep a zero state at zero, so the seed must not be 0. A fixed seed
  // gives the same documents on each run, but adding or reordering vocabulary changes them.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int doc = 0; doc < 40; ++doc) {
    std::string pattern;
    // One to six words per pattern.
    const std::size_t length = 1 + next() % 6;
    for (std::size_t i = 0; i < length; ++i) pattern += vocabulary[next() % kWords];
    // Each word holds one '<' and is at most 15 bytes long, so 120000 bytes contain at least 8000
    // tags and the model is not skipped.
    std::string html;
    while (html.size() < 120000) html += pattern;
    cut_deep_nesting(html);
    const HtmlDocument document = HtmlDocument::parse(html);
    // Printing the pattern is enough to rebuild a failing document.
    EXPECT_LE(tree_depth(document), MAX_NESTING_DEPTH + 3) << pattern;
  }
}

}  // namespace
}  // namespace quarnel::parse
