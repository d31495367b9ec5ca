/*
 * Checks KeywordSearch on hand-made cases and against RE2 as an independent reference. search()
 * builds the automaton and runs it, re2_matches() derives the same kind of list from a
 * longest-match regex, and the last test compares the two on random patterns and texts.
 */
#include "analysis/site/keyword_search.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>

namespace quarnel::analysis {
namespace {

std::vector<KeywordMatch> search(const std::vector<std::string>& patterns, std::string_view text) {
  auto built = KeywordSearch::build(patterns);
  EXPECT_TRUE(built) << (built ? "" : built.error());
  return built ? built->find(text) : std::vector<KeywordMatch>{};
}

// RE2 with longest-match semantics over the alternation of the quoted
// patterns, on bytes: the leftmost-longest matches, one after the other.
std::vector<KeywordMatch> re2_matches(const std::vector<std::string>& patterns, std::string_view text) {
  std::string alternation;
  for (const auto& p : patterns) {
    if (!alternation.empty()) alternation += '|';
    alternation += RE2::QuoteMeta(p);
  }
  RE2::Options options;
  options.set_longest_match(true);
  // Latin-1 makes RE2 take each byte as one character, as the automaton does.
  options.set_encoding(RE2::Options::EncodingLatin1);
  RE2 re("(" + alternation + ")", options);
  EXPECT_TRUE(re.ok());
  std::vector<KeywordMatch> out;
  re2::StringPiece rest(text.data(), text.size());
  re2::StringPiece match;
  while (RE2::FindAndConsume(&rest, re, &match)) {
    // `rest` shrinks but still points into `text`, so the pointer difference is the offset in the
    // whole text.
    const auto start = static_cast<std::size_t>(match.data() - text.data());
    const std::string found(match);
    const auto index = std::find(patterns.begin(), patterns.end(), found) - patterns.begin();
    out.push_back({start, start + match.size(), static_cast<std::uint32_t>(index)});
    if (match.empty()) break;
  }
  return out;
}

TEST(KeywordSearch, LeftmostLongest) {
  const std::vector<std::string> patterns = {"red", "red shoes", "shoes", "hoe", "d sh"};
  // "red shoes" wins over "red" at 0 and over "d sh" (which starts later).
  EXPECT_EQ(search(patterns, "big red shoes, shoes"),
            (std::vector<KeywordMatch>{{4, 13, 1}, {15, 20, 2}}));
  EXPECT_EQ(search(patterns, "hoed"), (std::vector<KeywordMatch>{{0, 3, 3}}));
  EXPECT_TRUE(search(patterns, "").empty());
  EXPECT_TRUE(search({}, "anything").empty());
  // Offsets count bytes: the second pattern is five bytes long, as each accented letter takes two,
  // so it spans 3 to 8.
  EXPECT_EQ(search({"\x01x", "\xC3\xA9t\xC3\xA9"}, "\x01x \xC3\xA9t\xC3\xA9"),
            (std::vector<KeywordMatch>{{0, 2, 0}, {3, 8, 1}}));
}

TEST(KeywordSearch, RefusesEmptyAndRepeatedKeywords) {
  EXPECT_FALSE(KeywordSearch::build({"a", ""}));
  EXPECT_EQ(KeywordSearch::build({"ab", "ab"}).error(), "keyword \"ab\" is listed twice");
}

TEST(KeywordSearch, AgreesWithRe2LongestMatch) {
  // The fixed seed repeats the same cases on every run, and an alphabet of four characters makes
  // shared beginnings and overlaps frequent.
  std::mt19937 random(3);
  auto word = [&](int max) {
    std::string w;
    for (int n = 1 + random() % max; n > 0; --n) w += "ab c"[random() % 4];
    return w;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> patterns;
    for (int k = 0; k < 12; ++k) {
      std::string p = word(6);
      // build() refuses repeats, so a repeated word is dropped and a round may have fewer than 12
      // patterns.
      if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(p);
    }
    const std::string text = word(80) + word(80);
    ASSERT_EQ(search(patterns, text), re2_matches(patterns, text)) << text;
  }
}

}  // namespace
}  // namespace quarnel::analysis
