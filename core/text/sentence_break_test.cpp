#include "core/text/sentence_break.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/break_test_file.h"
#include "testing/oracle.h"

namespace quarnel::core::text {
namespace {

constexpr const char* kUnicodeTests = "/usr/share/unicode/auxiliary/";

TEST(SentenceBreak, FollowsTheUnicodeTestFile) {
  const auto cases =
      testing::read_break_tests(std::string(kUnicodeTests) + "SentenceBreakTest.txt");
  QUARNEL_NEEDS_ORACLE(cases.has_value(), "SentenceBreakTest.txt", ::quarnel::testing::apt_install("unicode-data"));
  ASSERT_GT(cases->size(), 400u);
  std::size_t failures = 0;
  for (const auto& c : *cases) {
    const std::vector<std::size_t> got = sentence_boundaries(c.text);
    if (got != c.cuts && ++failures <= 20) ADD_FAILURE() << c.line;
  }
  EXPECT_EQ(failures, 0u);
}

TEST(SentenceBreak, CountsSentencesWithALetterOrANumber) {
  struct Case {
    std::string text;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"Hello world. How are you?", 2},
      {"Version 2.0 is out.", 1},
      {"...", 0},
      {"", 0},
      {"no stop at all", 1},
      {"Mr. Smith went home. He slept.", 3},  // no abbreviation tailoring
      {"\u00bfQu\u00e9? \u00a1S\u00ed!", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(count_unicode_sentences(c.text), c.count) << c.text;
}

}  // namespace
}  // namespace quarnel::core::text
