/*
 * Checks sentence_boundaries against Unicode's published break cases, is_wide_sentence_end against
 * ICU's property data, and count_unicode_sentences against counts written out by hand. The first
 * test depends on a data file installed on the machine, while the other two carry their own input.
 */
#include "core/text/sentence_break.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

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
  // A file that parses to few or no cases would let the loop below pass without testing much.
  ASSERT_GT(cases->size(), 400u);
  std::size_t failures = 0;
  for (const auto& c : *cases) {
    const std::vector<std::size_t> got = sentence_boundaries(c.text);
    // The mismatch is counted before the limit is tested, so 20 are printed at most while failures
    // still reaches the full number.
    if (got != c.cuts && ++failures <= 20) ADD_FAILURE() << c.line;
  }
  EXPECT_EQ(failures, 0u);
}

// The wide full stops end a sentence by the segmentation too.
TEST(SentenceBreak, TheWideFullStopsAreSentenceTerminals) {
  for (const char32_t c : {U'\u3002', U'\uFF01', U'\uFF1F', U'\uFF0E', U'\uFF61'}) {
    ASSERT_TRUE(is_wide_sentence_end(c));
    const int property = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_SENTENCE_BREAK);
    EXPECT_TRUE(property == U_SB_STERM || property == U_SB_ATERM) << static_cast<std::uint32_t>(c);
  }
  // The ASCII stop is refused although it can end a sentence too: the function covers the wide
  // marks alone.
  EXPECT_FALSE(is_wide_sentence_end(U'.'));
  EXPECT_FALSE(is_wide_sentence_end(U'\u3001'));  // the ideographic comma
}

TEST(SentenceBreak, CountsSentencesWithALetterOrANumber) {
  struct Case {
    std::string text;
    std::size_t count;
  };
  // In "Version 2.0" the digit right after the stop prevents a break, and "no stop at all" counts
  // because the end of the text closes a sentence.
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
