// The one segmentation of a page's text and what its users read from it.
// The table's figures are those the separate walks over each text gave
// (word count, sentences, syllables, SimHash, readability to the bit,
// misspellings, the lowered hash text) before they became one.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/page_summary.h"
#include "analysis/readability.h"
#include "analysis/text_functions.h"
#include "core/text/sentence_break.h"
#include "core/text/text_segmentation.h"
#include "core/text/unicode.h"
#include "core/text/word_break.h"
#include "parse/visible_text.h"

namespace quarnel::analysis {
namespace {

// Accepts words of even length, so that about half of all words are reported.
class EvenWords : public WordChecker {
 public:
  bool accepts(std::string_view word) const override { return word.size() % 2 == 0; }
};

// The segments must come from this very text, because their words are offsets and lengths into it
// rather than copies. The default limit is far above the number of words in the texts used here,
// so it cuts nothing.
std::vector<std::string> misspellings_of(std::string_view text, const core::text::TextSegmentation& segments,
                                         std::size_t limit = 1000) {
  EvenWords dictionary;
  // The speller points at the local dictionary, which therefore has to outlive the call below. The
  // result holds strings of its own and can be returned.
  Speller speller{&dictionary, {}};
  return find_misspellings(speller, text, segments, limit, {"xyz"});
}

// One text with every figure read from its segmentation. ease is empty for a text without words,
// where there is no ratio to compute, and its values are written as hexadecimal floating-point
// literals because those name a double exactly. lowered holds the words in lower case, joined by
// single spaces.
struct Figures {
  std::string text;
  std::uint64_t words;
  std::uint64_t sentences;
  std::uint64_t syllables;
  std::uint64_t simhash;
  std::optional<double> ease;
  std::vector<std::string> misspellings;
  std::string lowered;
};

// CJK, kana, hyphens, apostrophes, numbers, abbreviations, emoji and flags,
// spaces that join (U+202F) and that do not, combining marks, Hebrew, Thai,
// broken bytes, CR LF lines, code shapes, case mappings, quotes, line and
// paragraph separators, connectors, format characters, empty texts.
const std::vector<Figures>& tricky_texts() {
  // Some literals are split, as in "\xCC\x81" "abc", because a hex escape takes in every hex digit
  // after it and would swallow the letters. "Word" shows the ease figure: 206.835 - 1.015 * 1 -
  // 84.6 * 1 = 121.22. Abbreviations get no special treatment: "Dr. Smith met Mr. Jones" breaks
  // after both titles, since a capital follows, whereas "p.m. on" does not break. In the last row
  // U+202F joins "teh" and "abc" into one counted word, yet the spelling check reports them
  // separately.
  static const std::vector<Figures> texts = {
      {"", 0, 0, 0, 0x0000000000000000ull, std::nullopt, {}, ""},
      {" ", 0, 0, 0, 0x0000000000000000ull, std::nullopt, {}, ""},
      {"\n\n", 0, 0, 0, 0x0000000000000000ull, std::nullopt, {}, ""},
      {"...", 0, 0, 0, 0x0000000000000000ull, std::nullopt, {}, ""},
      {"Word", 1, 1, 1, 0xe3ce369cf66c5c55ull, 0x1.e4e147ae147bp+6, {}, "word"},
      {"The cat sat. The dog ran!", 6, 2, 6, 0x280626444a1a9009ull, 0x1.dcc28f5c28f5ep+6, {"cat", "sat", "dog", "ran"}, "the cat sat the dog ran"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\xE4\xB8\xAD\xE6\x96\x87\xE5\x8F\xA5\xE5\xAD\x90\xE3\x80\x82", 11, 2, 11, 0xe2675c60d8b5f683ull, 0x1.d29c28f5c28f6p+6, {}, "\xE6\x97\xA5 \xE6\x9C\xAC \xE8\xAA\x9E \xE3\x81\xAE \xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 \xE3\x81\xA7 \xE3\x81\x99 \xE4\xB8\xAD \xE6\x96\x87 \xE5\x8F\xA5 \xE5\xAD\x90"},
      {"\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A and kana", 3, 1, 4, 0xc1ab0a0d0f618491ull, 0x1.6bf5c28f5c291p+6, {"and"}, "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A and kana"},
      {"a pre-release and non-zero, well-known e-mail -- dash - dash \xE2\x80\x94 em", 13, 1, 15, 0x5cdcbe9c874e9158ull, 0x1.801934c67f9b4p+6, {"release", "and", "known"}, "a pre release and non zero well known e mail dash dash em"},
      {"don't it\xE2\x80\x99s 'quoted' rock'n'roll o'clock ''' can''t", 7, 1, 10, 0xeb1faad182183481ull, 0x1.3b7dce434a9b2p+6, {"don't", "rock'n'roll", "o'clock", "can"}, "don't it\xE2\x80\x99s quoted rock'n'roll o'clock can t"},
      {"3.14 1,000,000 v2.0 10:30 2024-01-01 3rd 1st. 2nd.", 11, 1, 4, 0xcbfb81c9a02b35aeull, 0x1.49d00ee500ee6p+7, {}, "3.14 1,000,000 v2.0 10 30 2024 01 01 3rd 1st 2nd"},
      {"Dr. Smith met Mr. Jones at 5 p.m. on the U.S.A. trip, e.g. here. etc. And then.", 17, 4, 17, 0xeecbca50eb8a7844ull, 0x1.d7af5c28f5c2ap+6, {"met", "the", "etc"}, "dr smith met mr jones at 5 p.m on the u.s.a trip e.g here etc and then"},
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD family \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 flags \xF0\x9F\x87\xBA\xF0\x9F\x87\xB8\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7 text", 3, 1, 5, 0xe6d83bc6c1678281ull, 0x1.f651eb851eb88p+5, {"flags"}, "family flags text"},
      {"10\xE2\x80\xAFkm and 5\xC2\xA0kg, wide\xE3\x80\x80space, em\xE2\x80\x83space", 8, 1, 7, 0xa0802c35292e19c4ull, 0x1.f2c28f5c28f5dp+6, {"and", "space"}, "10\xE2\x80\xAFkm and 5 kg wide space em space"},
      {" \xCC\x81" "abc cafe\xCC\x81 na\xC3\xAFve \xE2\x80\x8D" "abc", 4, 1, 4, 0x08142c2004820004ull, 0x1.d8b3333333334p+6, {"abc"}, "abc cafe\xCC\x81 na\xC3\xAFve abc"},
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D. \xD7\xA6\xD7\x94\"\xD7\x9C", 3, 2, 3, 0x4bff6d2ee125fad0ull, 0x1.e2d999999999ap+6, {}, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xD7\xA6\xD7\x94\"\xD7\x9C"},
      {"\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A", 7, 1, 7, 0x4d7cebbaac1b6446ull, 0x1.cc851eb851ebap+6, {}, "\xE0\xB8\xAA \xE0\xB8\xA7\xE0\xB8\xB1 \xE0\xB8\xAA \xE0\xB8\x94\xE0\xB8\xB5 \xE0\xB8\x84 \xE0\xB8\xA3\xE0\xB8\xB1 \xE0\xB8\x9A"},
      {"bad \xFF\xFE bytes \xE2 here \xC3 and \xF0\x9F end", 5, 1, 5, 0xf3858ba2d6707c14ull, 0x1.d4a3d70a3d70cp+6, {"bad", "bytes", "and", "end"}, "bad bytes here and end"},
      {"One.\r\nTwo.\r\n\r\nThree\rfour\n\nfive six. seven", 7, 5, 8, 0xe6456388b7aad992ull, 0x1.b2e9c3baf4014p+6, {"six", "seven"}, "one two three four five six seven"},
      {"see https://example.com/path_x and os.read() **kwargs www.exampel.com a@b.cc", 10, 1, 17, 0x32250e1b8b80485aull, 0x1.a6eb851eb852p+5, {"see", "and"}, "see https example.com path_x and os.read kwargs www.exampel.com a b.cc"},
      {"UPPER case Words Teh teh TEH", 6, 1, 7, 0xbd955b188221944aull, 0x1.982e147ae147cp+6, {"teh"}, "upper case words teh teh teh"},
      {"\xE1\xBD\x88\xCE\xB4\xCF\x85\xCF\x83\xCF\x83\xCE\xB5\xCF\x8D\xCF\x82 \xC4\xB0stanbul Stra\xC3\x9F" "e \xC7\x85ungla", 4, 1, 7, 0x0cb451a254094810ull, 0x1.b5cccccccccdp+5, {}, "\xE1\xBD\x80\xCE\xB4\xCF\x85\xCF\x83\xCF\x83\xCE\xB5\xCF\x8D\xCF\x82 i\xCC\x87stanbul stra\xC3\x9F" "e \xC7\x86ungla"},
      {"He said \"Stop.\" Then (quietly) left.  Next sentence? Yes! \xE2\x80\x9CQuoted.\xE2\x80\x9D end", 11, 5, 14, 0x960e9037771d7dcfull, 0x1.83b7934512cep+6, {"quietly", "end"}, "he said stop then quietly left next sentence yes quoted end"},
      {"tab\tseparated\x0Bvertical\x0C" "form \xC2\x85next \xE2\x80\xA8line \xE2\x80\xA9para", 7, 4, 13, 0x3b0a371edb695535ull, 0x1.7f8e434a9b104p+5, {"tab", "separated"}, "tab separated vertical form next line para"},
      {"a_b snake_case __init__ x__y _lead trail_", 6, 1, 9, 0x825092200c08a12dull, 0x1.276147ae147afp+6, {}, "a_b snake_case __init__ x__y _lead trail_"},
      {"\xEF\xBB\xBFzero\xE2\x80\x8Bwidth soft\xC2\xADhyphen", 3, 1, 6, 0xa284352f22b430bcull, 0x1.14b851eb851fp+5, {"width"}, "zero width soft\xC2\xADhyphen"},
      {"teh\xE2\x80\xAF" "abc \xE2\x80\xAF\xCC\x81xyzzy \xE2\x80\xAF_x y\xE2\x80\xAF", 4, 1, 6, 0x0040288200850610ull, 0x1.2f80000000001p+6, {"teh", "abc", "xyzzy"}, "teh\xE2\x80\xAF" "abc \xE2\x80\xAF\xCC\x81xyzzy \xE2\x80\xAF_x y\xE2\x80\xAF"},
  };
  return texts;
}

// Each text is segmented once and the word count, hash, readability and spelling all read that one
// result, so a change to segment_text can show up in any of them. When several figures of a row
// fail together, look at the segmentation first.
TEST(SharedSegmentation, GivesWhatEachWalkGaveOnTrickyTexts) {
  for (const Figures& f : tricky_texts()) {
    // The trace names the failing text, with control characters and broken bytes escaped so that
    // it can be read.
    SCOPED_TRACE(::testing::PrintToString(f.text));
    const core::text::TextSegmentation segments = core::text::segment_text(f.text);
    EXPECT_EQ(segments.word_count(), f.words);
    EXPECT_EQ(segments.sentences, f.sentences);
    EXPECT_EQ(segments.syllables, f.syllables);
    EXPECT_EQ(segments.lowered, f.lowered);
    const parse::TextFigures figures = parse::text_figures(segments);
    EXPECT_EQ(figures.word_count, f.words);
    EXPECT_EQ(figures.simhash, f.simhash);
    const std::optional<double> ease = flesch_reading_ease(segments);
    // This has to be an ASSERT: the comparison below dereferences f.ease, which is only valid when
    // both sides have a value. A failure ends the test, so later rows are not run.
    ASSERT_EQ(ease.has_value(), f.ease.has_value());
    if (ease) {
      // Compares the bits. EXPECT_DOUBLE_EQ would let a difference of a few units in the last
      // place pass, and a reordered sum could hide there.
      EXPECT_EQ(std::memcmp(&*ease, &*f.ease, sizeof(double)), 0) << *ease;
    }
    EXPECT_EQ(misspellings_of(f.text, segments), f.misspellings);
  }
}

// Pieces the random texts are made of: letters, marks, spaces of every
// kind, punctuation the segmentation rules look at, and broken bytes.
std::vector<std::string> random_texts(std::size_t count) {
  // The pieces are chosen for what they do next to each other. A lone "\xF0\x9F\x87\xBA" is half a
  // flag, a capital sigma lowers differently at the end of a word, and "pre" or "non" can meet a
  // hyphen. No piece begins with a continuation byte, so the cut-off "\xE2" and "\xC3" stay broken
  // whatever follows them.
  static const std::vector<std::string> pieces = {
      "a", "B", "teh", "word", "xyz", "Ab", "e", "y", "1", "42", " ", " ", "  ", "\n", "\r\n", "\r", "\t",
      ".", ". ", "!", "?", ",", ":", ";", "'", "\xE2\x80\x99", "\"", "-", "--", "(", ")", "@", "/", "_", "*",
      "()", "://", "www.", "\xC2\xA0", "\xE2\x80\xAF", "\xE3\x80\x80", "\xE2\x80\x83", "\xC2\x85", "\xE2\x80\xA8",
      "\xCC\x81", "\xE2\x80\x8D", "\xE2\x80\x8B", "\xC2\xAD", "\xF0\x9F\x91\x8D", "\xF0\x9F\x87\xBA", "\xE6\x97\xA5",
      "\xE3\x82\xAB", "\xD7\xA9", "\xC3\xA9", "\xC3\x9F", "\xC4\xB0", "\xCE\xA3", "\xFF", "\xE2", "\xC3", "...",
      "pre", "non", "release", "Mr", "p.m", "3.14", "e.g.",
  };
  // The fixed seed gives the same texts on each run, so a failure can be repeated. The standard
  // fixes the output of mt19937 but not that of its distributions, which is why plain remainders
  // are used below. Changing the order of the draws or the list of pieces changes the texts.
  std::mt19937 rng(63);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    // From 0 to 39 pieces, so an empty text is possible.
    const std::size_t n = rng() % 40;
    for (std::size_t k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
    out.push_back(std::move(text));
  }
  return out;
}

// The words of each white-space token segmented on its own, which is what
// the spelling check reads.
core::text::TextSegmentation token_words(std::string_view text) {
  // Only words is filled in. The result serves as input for find_misspellings and not for the
  // figures that need sentences, syllables or the lowered text.
  core::text::TextSegmentation out;
  for (std::string_view token : split_white_space(text)) {
    core::text::for_each_unicode_word(token, [&](std::string_view word) {
      out.words.push_back({static_cast<std::uint32_t>(word.data() - text.data()), static_cast<std::uint32_t>(word.size())});
    });
  }
  return out;
}

// The segmentation against the rules it stands for: the text's UAX #29
// words, each lowered on its own, the sentences of the whole text (counted
// by line), and the spelling check's words of each token.
TEST(SharedSegmentation, HoldsTheTextsWordsAndSentences) {
  for (const std::string& text : random_texts(4000)) {
    SCOPED_TRACE(::testing::PrintToString(text));
    const core::text::TextSegmentation segments = core::text::segment_text(text);
    const std::vector<std::string_view> words = core::text::unicode_words(text);
    // An ASSERT, since the loop indexes both lists by the same i and a shorter segmentation would
    // be read past its end.
    ASSERT_EQ(segments.word_count(), words.size());
    std::string lowered;
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Comparing the addresses proves that the word lies at the right place in the text; equal
      // content alone would also match another occurrence of a repeated word.
      EXPECT_EQ(segments.word(text, i).data(), words[i].data());
      EXPECT_EQ(segments.word(text, i), words[i]);
      // Each word is lowered on its own, so the form of a sigma depends on its place in the word
      // and not on the text around it.
      EXPECT_EQ(segments.lowered_word(i), core::text::to_lower(words[i]));
      // The separator goes before each word but the first, so a text without words gives an empty
      // string.
      lowered += (i ? " " : "") + core::text::to_lower(words[i]);
    }
    EXPECT_EQ(segments.lowered, lowered);
    EXPECT_EQ(segments.sentences, core::text::count_unicode_sentences(text));
    // A text has at most 39 pieces, so 1000 compares the full lists. The limit of 2 makes the
    // check stop early on many texts, and both inputs must then keep the same words.
    for (std::size_t limit : {std::size_t{1000}, std::size_t{2}}) {
      EXPECT_EQ(misspellings_of(text, segments, limit), misspellings_of(text, token_words(text), limit));
    }
  }
}

}  // namespace
}  // namespace quarnel::analysis
