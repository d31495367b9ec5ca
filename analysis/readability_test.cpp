/*
 * Checks the syllable rule on single words, then the Flesch score that rests on it, first on short
 * texts and then on prose with hand-made counts. The last two tests cover the soft 404 and
 * placeholder text checks, which share this file but not the score.
 */
#include "analysis/readability.h"

#include <gtest/gtest.h>

#include "analysis/soft_404.h"

namespace quarnel::analysis {
namespace {

TEST(SyllableCount, CountsVowelRunsWithSilentEndings) {
  const std::pair<std::string_view, std::uint64_t> cases[] = {
      {"made", 1},   {"table", 2}, {"wanted", 2}, {"jumped", 1}, {"boxes", 1},
      {"wishes", 2}, {"rhythm", 1}, {"b", 1},     {"123", 0},    {"Caf\u00e9s", 1},
      {"the", 1},    {"be", 1},    {"MADE", 1},   {"ded", 1},    {"churches", 2}};
  for (const auto& [word, count] : cases) EXPECT_EQ(syllable_count(word), count) << word;
}

TEST(FleschReadingEase, FollowsTheFormula) {
  ASSERT_TRUE(flesch_reading_ease("The cat sat."));
  // Three words, one sentence and three syllables: 206.835 - 3.045 - 84.6 = 119.19.
  EXPECT_NEAR(*flesch_reading_ease("The cat sat."), 119.19, 0.005);
  // A number is a word without syllables, so only the sentence term is taken off: 206.835 - 1.015
  // = 205.82.
  EXPECT_NEAR(*flesch_reading_ease("2024"), 205.82, 0.005);
  EXPECT_FALSE(flesch_reading_ease(""));
  EXPECT_FALSE(flesch_reading_ease("?! ..."));
  // The trailing dots hold no word and add no third sentence.
  EXPECT_EQ(core::text::segment_text("One. Two! ...").sentences, 2u);
}

// Public-domain English prose. Every word's syllables are counted by hand
// with the rule (vowel runs of a e i o u y, a silent final e unless "le",
// a silent "es"/"ed" unless after t, d, s, z, ch or sh), and so are the
// sentences; the score must be the formula over these hand counts.
struct Paragraph {
  std::string_view text;
  // One entry for each word in the text, repeats included: the size of this list is also the word
  // count in the expected score.
  std::vector<std::pair<std::string_view, std::uint64_t>> words;
  std::uint64_t sentences;
};

TEST(FleschReadingEase, AgreesWithHandCountsOnPublicDomainProse) {
  // For the first text, 30 words, one sentence and 47 syllables give 206.835 - 30.45 - 132.54 =
  // 43.845.
  const Paragraph paragraphs[] = {
      {"Four score and seven years ago our fathers brought forth on this continent, a new "
       "nation, conceived in Liberty, and dedicated to the proposition that all men are "
       "created equal.",
       {{"Four", 1}, {"score", 1}, {"and", 1}, {"seven", 2}, {"years", 1},
        {"ago", 2}, {"our", 1}, {"fathers", 2}, {"brought", 1}, {"forth", 1},
        {"on", 1}, {"this", 1}, {"continent", 3}, {"a", 1}, {"new", 1},
        {"nation", 2}, {"conceived", 2}, {"in", 1}, {"Liberty", 3}, {"and", 1},
        {"dedicated", 4}, {"to", 1}, {"the", 1}, {"proposition", 4}, {"that", 1},
        {"all", 1}, {"men", 1}, {"are", 1}, {"created", 2}, {"equal", 2}},
       1},
      {"It is a truth universally acknowledged, that a single man in possession of a good "
       "fortune, must be in want of a wife.",
       {{"It", 1}, {"is", 1}, {"a", 1}, {"truth", 1}, {"universally", 5},
        {"acknowledged", 3}, {"that", 1}, {"a", 1}, {"single", 2}, {"man", 1},
        {"in", 1}, {"possession", 3}, {"of", 1}, {"a", 1}, {"good", 1},
        {"fortune", 2}, {"must", 1}, {"be", 1}, {"in", 1}, {"want", 1},
        {"of", 1}, {"a", 1}, {"wife", 1}},
       1},
      {"Call me Ishmael. Some years ago\u2014never mind how long precisely\u2014having little "
       "or no money in my purse, and nothing particular to interest me on shore, I thought I "
       "would sail about a little and see the watery part of the world.",
       {{"Call", 1}, {"me", 1}, {"Ishmael", 2}, {"Some", 1}, {"years", 1},
        {"ago", 2}, {"never", 2}, {"mind", 1}, {"how", 1}, {"long", 1},
        {"precisely", 4}, {"having", 2}, {"little", 2}, {"or", 1}, {"no", 1},
        {"money", 2}, {"in", 1}, {"my", 1}, {"purse", 1}, {"and", 1},
        {"nothing", 2}, {"particular", 4}, {"to", 1}, {"interest", 3}, {"me", 1},
        {"on", 1}, {"shore", 1}, {"I", 1}, {"thought", 1}, {"I", 1},
        {"would", 1}, {"sail", 1}, {"about", 2}, {"a", 1}, {"little", 2},
        {"and", 1}, {"see", 1}, {"the", 1}, {"watery", 3}, {"part", 1},
        {"of", 1}, {"the", 1}, {"world", 1}},
       2},
  };
  for (const Paragraph& p : paragraphs) {
    std::uint64_t syllables = 0;
    for (const auto& [word, count] : p.words) {
      // Checked word by word so that a wrong rule names the word, where the score alone would only
      // show a difference.
      EXPECT_EQ(syllable_count(word), count) << word;
      syllables += count;
    }
    EXPECT_EQ(core::text::segment_text(p.text).sentences, p.sentences) << p.text;
    const double n = static_cast<double>(p.words.size());
    const double expected = 206.835 - 1.015 * n / static_cast<double>(p.sentences) -
                            84.6 * static_cast<double>(syllables) / n;
    ASSERT_TRUE(flesch_reading_ease(p.text));
    // Both sides use the same formula on the same counts, so the tolerance covers floating-point
    // rounding only.
    EXPECT_NEAR(*flesch_reading_ease(p.text), expected, 1e-9) << p.text;
  }
}

TEST(Soft404, HeadingPhrasesDecideFirstThenTheStartOfTheText) {
  struct Case {
    std::string_view title;
    std::string_view h1;
    std::string text;
    std::uint64_t words;
    bool soft;
  };
  // Long enough to push the phrase out of the start of the text, the only part that is searched.
  const std::string filler(700, 'x');
  // The word count limits both tests, the headings less strictly: a phrase in the h1 still decides
  // at 999 words and one in the title no longer does at 1000, while a phrase in the text decides
  // at 200 but not at 250. A short page without a phrase is not a soft 404.
  const Case cases[] = {
      {"Page Not Found \u2013 Shop", "", "", 120, true},
      {"Page Not Found \u2013 Shop", "", "", 1000, false},
      {"Oops! That page can\u2019t be found", "", "", 10, true},
      {"", "Error 404", "", 999, true},
      {"Shop", "", "Error 404 - the page is gone", 200, true},
      {"Shop", "", "Error 404 - the page is gone", 250, false},
      {"Shop", "", filler + " page not found", 10, false},
      {"Shop", "", "", 10, false},
      {"Shop", "", "We can\u2019t find the page", 10, false},  // typographic apostrophe
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looks_like_soft_404(c.title, c.h1, c.text, c.words), c.soft)
        << c.title << " / " << c.text.substr(0, 40) << " / " << c.words;
  }
}

TEST(PlaceholderText, FindsLoremIpsumInAnyCase) {
  EXPECT_TRUE(has_placeholder_text("Lorem Ipsum is simply dummy text"));
  // The two words must be separated by a space; a hyphen, as in a file name or a slug, does not
  // count.
  EXPECT_FALSE(has_placeholder_text("lorem-ipsum"));
  EXPECT_TRUE(has_placeholder_text("Dolor sit amet, consectetur adipiscing"));
  // The second phrase matches with or without the comma after "amet", and anywhere in the text.
  EXPECT_TRUE(has_placeholder_text("x DOLOR SIT AMET CONSECTETUR"));
  EXPECT_FALSE(has_placeholder_text("lorem"));
}

}  // namespace
}  // namespace quarnel::analysis
