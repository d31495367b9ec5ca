/*
 * Pins the shared text functions on inputs where a simpler version would go wrong: unclosed
 * comments, doubly encoded entities, Unicode spaces and anchors that look like code. Functions
 * with many cases use a table, and a failing entry prints its input.
 */
#include "analysis/text_functions.h"

#include <gtest/gtest.h>

namespace quarnel::analysis {
namespace {

// "<scripty>" shows that the element name must match whole: its content stays and only the tags
// go.
TEST(HtmlToText, DropsScriptsStylesCommentsAndTags) {
  struct Case {
    std::string_view html;
    std::string_view text;
  };
  const Case cases[] = {
      {"<p>Fish &amp; chips</p><script>var a=1;</script>", "Fish & chips"},
      {"<STYLE>p{}</STYLE><Script type=x>1</SCRIPT>a<!-- b -->c", "a c"},
      {"<p>a</p>\n<p>b</p>", "a b"},
      // An unclosed comment is no comment: only "<!-- x >" goes, as a tag.
      {"a <!-- x > y", "a y"},
      {"<scripty>kept</scripty>", "kept"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

TEST(DecodeBasicEntities, DecodesSevenEntitiesInOrder) {
  EXPECT_EQ(decode_basic_entities("&amp;lt;"), "<");
  EXPECT_EQ(decode_basic_entities("&AMP; &#x2F; &copy;"), "&AMP; &#x2F; &copy;");
  EXPECT_EQ(decode_basic_entities("&lt;a&gt; &quot;q&quot; &#39;s&#x27; a&nbsp;b"),
            "<a> \"q\" 's' a b");
}

TEST(CollapseWhitespace, JoinsWordsWithSingleSpaces) {
  EXPECT_EQ(collapse_whitespace("  a\t\nb  "), "a b");
  EXPECT_EQ(collapse_whitespace("a\u00a0\u2003b"), "a b");
  EXPECT_EQ(collapse_whitespace(" \t "), "");
  EXPECT_TRUE(same_text("Home  Page ", "Home Page"));
  EXPECT_FALSE(same_text("home page", "Home Page"));
}

// "It's", "3.5", "km" and "ok" are the four words; the lone dash and the question mark hold no
// letter or digit.
TEST(CountWords, CountsUnicodeWords) {
  EXPECT_EQ(count_words("It's 3.5 km - ok?"), 4u);
  EXPECT_EQ(count_words("... !!"), 0u);
  EXPECT_EQ(count_words("caf\u00e9 na\u00efve"), 2u);
}

// "read(size)" is not code-shaped, as it does not end in "()"; it is no phrase either, because
// trimming leaves "read(size". "- Details" has a space after its dash, so it is read as text and
// matches "details".
TEST(GenericAnchor, MatchesThePhrasesAfterNormalising) {
  struct Case {
    std::string_view anchor;
    bool generic;
  };
  const Case cases[] = {
      {"  Read   More \u00bb ", true},
      {"Read more about pricing", false},
      {"\u2192 Details", true},
      {"here!", true},
      {"(click here)", true},
      {"CLICK HERE", true},
      {"Website", true},
      {"", false},
      {"pricing", false},
      // Identifiers are names, whatever word they hold: calls and options.
      {"read()", false},
      {"--details", false},
      {"-v", false},
      {"read(size)", false},
      {"os.read()", false},
      {"- Details", true},
      {"more ()", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_generic_anchor(c.anchor), c.generic) << c.anchor;
  // Only the ends are trimmed; the hyphen inside stays.
  EXPECT_EQ(trim_punctuation("\u00bb!a-b?\u2192"), "a-b");
}

// One link is reused; its first check runs before any rel is set.
TEST(OpenerProtection, NeedsNoopenerOrNoreferrer) {
  core::Link link;
  EXPECT_TRUE(lacks_opener_protection(link));
  link.rel = "NoOpener";
  EXPECT_FALSE(lacks_opener_protection(link));
  link.rel = "nofollow";
  EXPECT_TRUE(lacks_opener_protection(link));
  link.rel = "nofollow  noreferrer";
  EXPECT_FALSE(lacks_opener_protection(link));
  link.rel = "noopenerx";
  EXPECT_TRUE(lacks_opener_protection(link));
}

// The no-break and ideographic spaces take several bytes, as does the "é" that must not split its
// word.
TEST(SplitWhiteSpace, SplitsAtUnicodeSpaces) {
  const std::vector<std::string_view> expected = {"a", "b\u00e9", "c"};
  EXPECT_EQ(split_white_space(" a\u00a0b\u00e9\u3000 c "), expected);
  EXPECT_TRUE(split_white_space(" \n").empty());
}

}  // namespace
}  // namespace quarnel::analysis
