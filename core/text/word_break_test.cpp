#include "core/text/word_break.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/break_test_file.h"

namespace quarnel::core::text {
namespace {

constexpr const char* kUnicodeTests = "/usr/share/unicode/auxiliary/";

TEST(WordBreak, FollowsTheUnicodeTestFile) {
  const auto cases = testing::read_break_tests(std::string(kUnicodeTests) + "WordBreakTest.txt");
  if (!cases) GTEST_SKIP() << "WordBreakTest.txt not installed (Debian package unicode-data)";
  ASSERT_GT(cases->size(), 1000u);
  std::size_t failures = 0;
  for (const auto& c : *cases) {
    const std::vector<std::size_t> got = word_boundaries(c.text);
    if (got != c.cuts && ++failures <= 20) ADD_FAILURE() << c.line;
  }
  EXPECT_EQ(failures, 0u);
}

TEST(WordBreak, WordsHoldALetterOrANumber) {
  struct Case {
    std::string text;
    std::vector<std::string_view> words;
  };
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

}  // namespace
}  // namespace quarnel::core::text
