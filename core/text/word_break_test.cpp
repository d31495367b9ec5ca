/*
 * Checks word segmentation against the Unicode conformance file, then on small hand-written texts,
 * then on texts long enough to be cut into chunks. The first test compares boundary offsets, the
 * others mainly the words, which also covers the filter that drops spaces and punctuation. The
 * long-text test takes its expected words from a short run of the same functions, so it shows
 * agreement between the two.
 */
#include "core/text/word_break.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/break_test_file.h"
#include "testing/oracle.h"

namespace quarnel::core::text {
namespace {

constexpr const char* kUnicodeTests = "/usr/share/unicode/auxiliary/";

TEST(WordBreak, FollowsTheUnicodeTestFile) {
  const auto cases = testing::read_break_tests(std::string(kUnicodeTests) + "WordBreakTest.txt");
  QUARNEL_NEEDS_ORACLE(cases.has_value(), "WordBreakTest.txt", ::quarnel::testing::apt_install("unicode-data"));
  ASSERT_GT(cases->size(), 1000u);
  std::size_t failures = 0;
  for (const auto& c : *cases) {
    const std::vector<std::size_t> got = word_boundaries(c.text);
    // The increment comes before the cap, so each mismatch is counted while no more than 20 are
    // printed.
    if (got != c.cuts && ++failures <= 20) ADD_FAILURE() << c.line;
  }
  EXPECT_EQ(failures, 0u);
}

TEST(WordBreak, WordsHoldALetterOrANumber) {
  struct Case {
    std::string text;
    std::vector<std::string_view> words;
  };
  // The ill-formed case is written as two literals because a hex escape takes in every hex digit
  // after it, and "b" is one.
  const std::vector<Case> cases = {
      {"don't stop", {"don't", "stop"}},
      {"pi is 3.14.", {"pi", "is", "3.14"}},
      {"foo-bar", {"foo", "bar"}},
      {"\u2014", {}},
      {"", {}},
      {"  ,;  ", {}},
      {"e.g. x_y", {"e.g", "x_y"}},
      {"caf\u00e9 \u00bd", {"caf\u00e9", "\u00bd"}},   // ½ is a number
      {"\u65e5\u672c", {"\u65e5", "\u672c"}},           // ideographs one by one
      {"a\xff" "b", {"a", "b"}},                        // ill-formed byte splits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode_words(c.text), c.words) << c.text;
    EXPECT_EQ(count_unicode_words(c.text), c.words.size()) << c.text;
  }
}

TEST(WordBreak, LongTextsGiveTheSameWordsAsShortOnes) {
  // Long texts are segmented in pieces; every repetition must give the
  // words of one.
  const std::string unit = "don't  3.14 foo-bar \u00e9t\u00e9, \U0001F1EB\U0001F1F7 a\u0308b. ";
  const std::vector<std::string_view> one = unicode_words(unit);
  ASSERT_EQ(one.size(), 6u);
  std::string text;
  for (int i = 0; i < 2000; ++i) text += unit;
  const std::vector<std::string_view> many = unicode_words(text);
  ASSERT_EQ(many.size(), one.size() * 2000);
  for (std::size_t i = 0; i < many.size(); ++i) ASSERT_EQ(many[i], one[i % one.size()]) << i;
  // No place to cut: one run of letters longer than a piece.
  EXPECT_EQ(unicode_words(std::string(20000, 'a') + " b").size(), 2u);
  // The first chunk ends at 9001, after the space, so 9000 is found inside it and 9001 is where
  // the chunks meet; it must appear once.
  std::string boundaries_text = std::string(9000, 'x') + " " + std::string(9000, 'y');
  EXPECT_EQ(word_boundaries(boundaries_text), (std::vector<std::size_t>{0, 9000, 9001, 18001}));
}

}  // namespace
}  // namespace quarnel::core::text
