/*
 * Runs segment_text on one mixed text and on an empty one, checking that word ranges, lowered
 * forms and counts agree with each other. A second test follows a segmentation through
 * CarriedSegmentation: made, carried, asked for again, then reset.
 */
#include "core/text/text_segmentation.h"

#include <gtest/gtest.h>

#include "core/text/carried_segmentation.h"

namespace quarnel::core::text {
namespace {

TEST(TextSegmentation, WordsAsRangesWithTheirLoweredFormsAndSentences) {
  // Mixes an apostrophe, a decimal point, two-byte letters and a CRLF. The stop, the question mark
  // and the line break give the three sentences.
  const std::string text = "It's 3.5 km. Caf\xC3\x89 na\xC3\xAFve?\r\nNext line";
  const TextSegmentation s = segment_text(text);
  const std::vector<std::string_view> words = {"It's", "3.5", "km", "Caf\xC3\x89", "na\xC3\xAFve", "Next", "line"};
  ASSERT_EQ(s.word_count(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(s.word(text, i), words[i]) << i;
  EXPECT_EQ(s.words[1].offset, 5u);
  EXPECT_EQ(s.lowered, "it's 3.5 km caf\xC3\xA9 na\xC3\xAFve next line");
  EXPECT_EQ(s.lowered_word(3), "caf\xC3\xA9");
  // The run starts at byte 5 and ends one before the next word's start at 12, which leaves out the
  // joining space.
  EXPECT_EQ(s.lowered_run(1, 2), "3.5 km");
  EXPECT_EQ(s.sentences, 3u);
  EXPECT_EQ(s.syllables, 6u);  // it's 1, 3.5 0, km 1, café 1, naïve 1 (silent e), next 1, line 1
  EXPECT_TRUE(s.describes(text));
  EXPECT_FALSE(s.describes(text + " "));
  // Same length with another last letter, so the hash alone has to tell them apart.
  EXPECT_FALSE(s.describes("It's 3.5 km. Caf\xC3\x89 na\xC3\xAFve?\r\nNext lina"));

  const TextSegmentation empty = segment_text("");
  EXPECT_EQ(empty.word_count(), 0u);
  EXPECT_EQ(empty.sentences, 0u);
  EXPECT_TRUE(empty.lowered.empty());
}

TEST(CarriedSegmentation, GivesTheCarriedOneOnlyForItsOwnText) {
  CarriedSegmentation carried;
  const std::string text = "one two three";
  const auto made = carried.of(text);
  EXPECT_EQ(made->word_count(), 3u);
  // Asking for a segmentation does not store it; that takes the call to carry.
  EXPECT_TRUE(carried.empty());
  carried.carry(made);
  // Compares the pointers, so the very object carried must come back, not an equal one made anew.
  EXPECT_EQ(carried.of(text), made);
  const auto other = carried.of("one two four");
  EXPECT_NE(other, made);
  EXPECT_EQ(other->lowered, "one two four");
  carried.reset();
  EXPECT_TRUE(carried.empty());
  EXPECT_TRUE(CarriedSegmentation() == carried);
}

}  // namespace
}  // namespace quarnel::core::text
