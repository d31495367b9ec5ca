/*
 * Pins the order, codes and distinct word counts of the built-in lists, and that membership
 * compares exact bytes. Editing a list means updating its count here.
 */
#include "analysis/stop_words.h"

#include <gtest/gtest.h>

namespace quarnel::analysis {
namespace {

TEST(StopWords, NineListsWithTheirDistinctWords) {
  const StopWordTable& table = stop_word_table();
  // Counts are of distinct words, so a repeat inside a list's text does not add to them.
  const std::vector<std::pair<std::string_view, std::size_t>> expected = {
      {"en", 177}, {"it", 128}, {"fr", 89}, {"de", 102}, {"es", 78},
      {"pt", 75},  {"nl", 73},  {"pl", 77}, {"tr", 47}};
  // Must stop the test on a mismatch, because the loop indexes both tables with one counter.
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].code, expected[i].first);
    EXPECT_EQ(table[i].words.size(), expected[i].second) << table[i].code;
  }
}

TEST(StopWords, MembershipIsExact) {
  const StopWordList& en = stop_word_table().front();
  EXPECT_TRUE(en.contains("the"));
  EXPECT_FALSE(en.contains("The"));
  EXPECT_TRUE(en.contains("don't"));
  // A typographic apostrophe is a different byte sequence from the ASCII one in the list.
  EXPECT_FALSE(en.contains("don\u2019t"));
  EXPECT_FALSE(en.contains(""));
  const StopWordList& tr = stop_word_table().back();
  EXPECT_TRUE(tr.contains("\u00e7\u00fcnk\u00fc"));  // çünkü
  EXPECT_TRUE(stop_word_table()[2].contains("qu'"));
}

}  // namespace
}  // namespace quarnel::analysis
