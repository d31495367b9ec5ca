#include "core/text/unicode.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace quarnel::core::text {
namespace {

TEST(Unicode, ScalarCountCountsCharactersNotBytes) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},
      {"cafe", 4},
      {"caf\u00e9", 4},          // two bytes
      {"\u65e5\u672c", 2},      // three bytes each
      {"\U0001F600!", 2},        // four bytes
      {"e\u0301", 2},            // a combining mark is a character of its own
      {std::string_view("a\0b", 3), 3},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(scalar_count(text), count) << text;
}

TEST(Unicode, ScalarPrefixCutsBetweenCharacters) {
  const std::tuple<std::string_view, std::size_t, std::string_view> cases[] = {
      {"", 3, ""},
      {"cafe", 0, ""},
      {"caf\u00e9s", 4, "caf\u00e9"},
      {"\U0001F600\U0001F601\U0001F602", 2, "\U0001F600\U0001F601"},  // four bytes each
      {"\u65e5\u672c", 5, "\u65e5\u672c"},                             // shorter than n: whole
      {"e\u0301x", 1, "e"},                                           // the mark is a character
  };
  for (const auto& [text, n, prefix] : cases) EXPECT_EQ(scalar_prefix(text, n), prefix) << text << " " << n;
}

TEST(Unicode, LowerCasingUsesTheFullMapping) {
  const std::pair<std::string, std::string> kCases[] = {
      {"AbC-09/?Q=%2F", "abc-09/?q=%2f"},
      {"\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"},  // ÀÉÎ
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // ΣΑΣ: final sigma
      {"\xC4\xB0", "i\xCC\x87"},                                 // İ: i + combining dot
      {"STRA\xC3\x9F"
       "E",
       "stra\xC3\x9F"
       "e"},  // ß stays
      {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
       "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
      {"\xEF\xBC\xA1", "\xEF\xBD\x81"},  // fullwidth A
      {"a\xFF"
       "B",
       "a\xEF\xBF\xBD"
       "b"},  // ill-formed byte
      {"", ""},
  };
  for (const auto& [input, expected] : kCases) {
    EXPECT_EQ(to_lower(input), expected) << input;
  }
}

TEST(Unicode, UpperCasingUsesTheFullMapping) {
  const std::pair<std::string, std::string> kCases[] = {
      {"abc-09/?q=%2f", "ABC-09/?Q=%2F"},
      {"caf\xC3\xA9", "CAF\xC3\x89"},    // é
      {"stra\xC3\x9F" "e", "STRASSE"},    // ß becomes two letters
      {"\xCF\x83\xCE\xB1\xCF\x82", "\xCE\xA3\xCE\x91\xCE\xA3"},  // both sigmas
      {"", ""},
  };
  for (const auto& [input, expected] : kCases) {
    EXPECT_EQ(to_upper(input), expected) << input;
  }
}

TEST(Unicode, LongTextsLowerCaseLikeShortOnes) {
  // Longer than the chunks ICU is handed at a time.
  std::string text;
  std::string expected;
  while (text.size() < (std::size_t{1} << 24) + 1000) {
    text += "\xC3\x89T\xC3\x89 <B>\xCE\xA3\xCE\x91\xCE\xA3</B>";
    expected += "\xC3\xA9t\xC3\xA9 <b>\xCF\x83\xCE\xB1\xCF\x82</b>";
  }
  EXPECT_TRUE(to_lower(text) == expected);
  // A chunk without any place to cut between words still keeps characters whole.
  std::string letters;
  while (letters.size() < (std::size_t{1} << 24) + 7) letters += "\xC3\x89";
  const std::string lowered = to_lower(letters);
  ASSERT_EQ(lowered.size(), letters.size());
  EXPECT_EQ(lowered.find("\xEF\xBF\xBD"), std::string::npos);
}

// A text gathered in pieces collapses as the pieces' concatenation would,
// and a cap keeps its head: cut before the first character that does not
// fit (a space before it included), never inside one, and only when a
// character is left out.
TEST(Unicode, CollapsedTextGathersPiecesUpToItsCap) {
  const struct {
    std::vector<std::string_view> pieces;
    std::size_t cap;
    std::string_view text;
    bool cut;
  } kCases[] = {
      {{" a ", " b", "c\n"}, 100, "a bc", false},
      {{"a", "\xC2\xA0", "", "\xE3\x80\x80" "b"}, 100, "a b", false},
      {{"  ", " \t"}, 0, "", false},
      {{"ab", "cd"}, 3, "abc", true},
      {{"ab ", "cd"}, 3, "ab", true},  // the space comes with the next character
      {{"ab ", " "}, 2, "ab", false},   // spaces at the end are never kept
      {{"a\xC3\xA9"}, 2, "a", true},   // é is two bytes
      {{"a\xC3\xA9"}, 3, "a\xC3\xA9", false},
      {{"abc", "def"}, 0, "", true},
  };
  for (const auto& c : kCases) {
    CollapsedText text(c.cap);
    std::string whole;
    bool taking = true;
    for (std::string_view piece : c.pieces) {
      whole += piece;
      taking = text.append(piece) && taking;
    }
    EXPECT_EQ(text.text(), c.text) << whole << " / " << c.cap;
    EXPECT_EQ(text.cut(), c.cut) << whole << " / " << c.cap;
    EXPECT_EQ(taking, !c.cut) << whole;
    EXPECT_EQ(text.text(), std::string_view(collapse_white_space(whole)).substr(0, text.text().size())) << whole;
  }
}

TEST(Unicode, Utf8PrefixNeverEndsInsideACharacter) {
  const std::tuple<std::string_view, std::size_t, std::string_view> cases[] = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"a\xC3\xA9", 2, "a"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", 5, "\xE6\x97\xA5"},
      {"\xF0\x9F\x98\x80", 3, ""},
      {"", 0, ""},
  };
  for (const auto& [text, n, prefix] : cases) EXPECT_EQ(utf8_prefix(text, n), prefix) << text << " " << n;
}

TEST(Unicode, WhiteSpaceTrimAndCollapse) {
  const struct {
    const char* input;
    const char* trimmed;
    const char* collapsed;
  } kCases[] = {
      {"  a  b  ", "a  b", "a b"},
      {"\xC2\xA0 x\t\r\ny\xE3\x80\x80\n", "x\t\r\ny", "x y"},  // NBSP, ideographic space
      {"a\xE2\x80\xA8"
       "b",
       "a\xE2\x80\xA8"
       "b",
       "a b"},  // line separator
      {"\xE2\x80\x8B"
       "a",
       "\xE2\x80\x8B"
       "a",
       "\xE2\x80\x8B"
       "a"},  // zero width: no space
      {" \n\t ", "", ""},
      {"", "", ""},
      {"plain", "plain", "plain"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(trim_white_space(c.input), c.trimmed) << c.input;
    EXPECT_EQ(collapse_white_space(c.input), c.collapsed) << c.input;
  }
  EXPECT_TRUE(is_white_space(U'\u0085'));
  EXPECT_FALSE(is_white_space(U'\u200B'));
  // The inline ASCII answers are ICU's: no other control counts as a space.
  for (char32_t c = 0; c < 0x100; ++c) {
    EXPECT_EQ(is_white_space(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0) << static_cast<unsigned>(c);
  }
}

// The trim looks only at the ends; a whole-text forward reading is the
// reference, on random texts of spaces, letters, multi-byte spaces and
// broken sequences.
TEST(Unicode, WhiteSpaceTrimMatchesAForwardReading) {
  auto reference = [](std::string_view s) {
    std::size_t i = 0, first = s.size(), last = 0;
    while (i < s.size()) {
      const std::size_t start = i;
      UChar32 c;
      U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, s.size(), c);
      if (c < 0 || !is_white_space(static_cast<char32_t>(c))) {
        if (first == s.size()) first = start;
        last = i;
      }
    }
    return first >= last ? std::string_view() : s.substr(first, last - first);
  };
  const char* pieces[] = {" ",        "\t",       "a",        "\xC2\xA0", "\xE3\x80\x80",
                          "\xE2\x80", "\x80",     "\xA0",     "\xC2",     "\xF0\x9F\x98\x80",
                          "\xE2\x80\xA8", "\xF0\x9F", "\xED\xA0\x80", "\xC3\xA9", "\n"};
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 8);
    for (int k = 0; k < n; ++k) text += pieces[rng() % std::size(pieces)];
    const std::string_view got = trim_white_space(text), want = reference(text);
    ASSERT_EQ(got, want) << "round " << round;
    if (!want.empty()) {
      ASSERT_EQ(got.data(), want.data()) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace quarnel::core::text
