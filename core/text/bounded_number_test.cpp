/*
 * Feeds tables of typed text to the decimal and whole-number readers and to the rewriter, and
 * compares values and refusal reasons exactly, with no tolerance. Syntaxes without a group mark
 * come first, then those with one, where both readers get the same text. In the reading loops an
 * ASSERT on ok() comes before anything is dereferenced, so a mismatch ends that test instead of
 * reading an empty optional.
 */
#include "core/text/bounded_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quarnel::core::text {
namespace {

using R = NumberRefusal;

// What a form's field takes: finite numbers within its bounds, with the
// point or the language's mark, never the words for infinity.
TEST(ReadBoundedDecimal, FiniteWithinTheBoundsInTheLanguagesForm) {
  const DecimalBounds bounds{0, 100};
  const struct {
    std::string text;
    std::string_view mark;
    std::optional<double> value;  // none: refused with `why`
    // Compared only when `value` is none; the {} in the accepted rows is just the enum's zero
    // value, not_a_number.
    R why;
  } cases[] = {
      {"1.5", ".", 1.5, {}},
      {"+1.5", ".", 1.5, {}},
      {"1,5", ",", 1.5, {}},
      {"1.5", ",", 1.5, {}},  // the point is read in every language
      {",5", ",", 0.5, {}},
      {"5.", ".", 5.0, {}},
      {"0", ".", 0.0, {}},
      {"-0", ".", 0.0, {}},
      {"100", ".", 100.0, {}},
      {"1,5", ".", std::nullopt, R::not_a_number},  // English groups with the comma
      {"1.000,5", ",", std::nullopt, R::not_a_number},
      {"1e2", ".", std::nullopt, R::not_a_number},  // no exponent unless asked for
      {"inf", ".", std::nullopt, R::not_a_number},
      {"Infinity", ".", std::nullopt, R::not_a_number},
      {"-inf", ".", std::nullopt, R::not_a_number},
      {"nan", ".", std::nullopt, R::not_a_number},
      {"0x10", ".", std::nullopt, R::not_a_number},
      {"", ".", std::nullopt, R::not_a_number},
      {"+", ".", std::nullopt, R::not_a_number},
      {".", ".", std::nullopt, R::not_a_number},
      {" 1", ".", std::nullopt, R::not_a_number},
      {"100.01", ".", std::nullopt, R::out_of_range},
      {"-0.5", ".", std::nullopt, R::out_of_range},
      {std::string(400, '9'), ".", std::nullopt, R::out_of_range},
  };
  for (const auto& c : cases) {
    // No group mark is given, so "1.000,5" with the comma as mark fails for holding both marks.
    // The 400 nines split well and fail only when from_chars overflows, hence out_of_range.
    auto read = read_bounded_decimal(c.text, bounds, {c.mark, false});
    ASSERT_EQ(read.ok(), c.value.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(*read, *c.value) << c.text;
      // -0.0 equals 0.0, so only the sign bit shows that "-0" came back as plain zero.
      EXPECT_FALSE(std::signbit(*read)) << c.text;
    } else {
      EXPECT_EQ(read.error(), c.why) << c.text;
    }
  }
  // With exponents: too large is out of range, too small is zero.
  const DecimalSyntax exponents{".", true};
  EXPECT_EQ(*read_bounded_decimal("1e2", bounds, exponents), 100.0);
  EXPECT_EQ(*read_bounded_decimal("5E-1", bounds, exponents), 0.5);
  // from_chars reports the same range error for 1e-400 and 1e400; the minus in the exponent is
  // what turns the first into zero and leaves the second refused.
  EXPECT_EQ(*read_bounded_decimal("1e-400", bounds, exponents), 0.0);
  EXPECT_EQ(read_bounded_decimal("1e400", bounds, exponents).error(), R::out_of_range);
  EXPECT_EQ(read_bounded_decimal("1e", bounds, exponents).error(), R::not_a_number);
  // "More than 0".
  EXPECT_EQ(read_bounded_decimal("0", {0, 1, true}).error(), R::out_of_range);
  EXPECT_EQ(*read_bounded_decimal("0.001", {0, 1, true}), 0.001);
  EXPECT_EQ(read_decimal("1e400", exponents), std::nullopt);
  EXPECT_EQ(read_decimal("-2.5"), -2.5);
}

TEST(ReadBoundedWhole, ExactlyWithinTheBounds) {
  // 18446744073709551615 and its successor part at the last digit. Before it the value is
  // 1844674407370955161, and the reader's limit, (UINT64_MAX - digit) / 10, is that same number
  // for 5 but one less for 6. Without this check the successor would wrap to 0 and pass the
  // bounds.
  const struct {
    std::string text;
    std::uint64_t min, max;
    std::optional<std::uint64_t> value;
    R why;
  } cases[] = {
      {"7", 0, 10, 7, {}},
      {"+7", 0, 10, 7, {}},
      {"7.0", 0, 10, 7, {}},
      {"18446744073709551615", 0, UINT64_MAX, UINT64_MAX, {}},
      {"-0", 0, 10, 0, {}},
      {"7.5", 0, 10, std::nullopt, R::not_whole},
      {"0", 1, 10, std::nullopt, R::out_of_range},
      {"11", 1, 10, std::nullopt, R::out_of_range},
      {"-1", 0, 10, std::nullopt, R::out_of_range},
      {"18446744073709551616", 0, UINT64_MAX, std::nullopt, R::out_of_range},
      {std::string(30, '9'), 0, UINT64_MAX, std::nullopt, R::out_of_range},
      {"seven", 0, 10, std::nullopt, R::not_a_number},
      {"inf", 0, 10, std::nullopt, R::not_a_number},
      {"", 0, 10, std::nullopt, R::not_a_number},
  };
  for (const auto& c : cases) {
    auto read = read_bounded_whole(c.text, c.min, c.max);
    ASSERT_EQ(read.ok(), c.value.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(*read, *c.value) << c.text;
    } else {
      EXPECT_EQ(read.error(), c.why) << c.text;
    }
  }
  EXPECT_EQ(*read_bounded_whole("7,0", 0, 10, {",", false}), 7u);
  // Where the comma is the mark the point groups digits: "10.000" is no 10.
  for (const char* grouped : {"10.000", "1.000", "7.0", "1.5"}) {
    // The refusal comes before the text is split, so even "7.0", which is 7 where the point is the
    // mark, is no number here.
    EXPECT_EQ(read_bounded_whole(grouped, 0, 1000000, {",", true}).error(), R::not_a_number) << grouped;
  }
  // 1000 would fit the bounds; the written exponent is what is refused, even though the syntax
  // allows one.
  EXPECT_EQ(read_bounded_whole("1e3", 0, 5000, {".", true}).error(), R::not_whole);
}

// With the language's group mark the integer part may be grouped by threes,
// and the decimal mark is the language's alone: the same text is one number
// or none in every field of the language.
TEST(ReadBoundedDecimal, DigitGroupsAsTheLanguageWritesThem) {
  const DecimalSyntax english{".", false, ","};
  const DecimalSyntax german{",", false, "."};
  // This mark also admits the narrow no-break space and a plain space, but one per group, so two
  // spaces in a row make the text no number.
  const DecimalSyntax french{",", false, "\xC2\xA0"};
  // Wide enough for each value in the table, so a refusal here comes from the syntax.
  const DecimalBounds bounds{0, 1e12};
  const struct {
    std::string text;
    const DecimalSyntax* syntax;
    std::optional<double> value;  // none: no number
    // None when the text is no number or has a nonzero fraction; English "10.000" is 10 with a
    // fraction of zeros, so it is whole.
    std::optional<std::uint64_t> whole;
  } cases[] = {
      {"1,000", &english, 1000, 1000},
      {"100,000", &english, 100000, 100000},
      {"999,999,999", &english, 999999999, 999999999},
      {"100,000.25", &english, 100000.25, std::nullopt},
      {"1,234,567.5", &english, 1234567.5, std::nullopt},
      {"1000", &english, 1000, 1000},
      {"1.5", &english, 1.5, std::nullopt},
      {"10.000", &english, 10, 10},
      {"1,5", &english, std::nullopt, std::nullopt},
      {"1,00", &english, std::nullopt, std::nullopt},
      {"1,0000", &english, std::nullopt, std::nullopt},
      {"1000,000", &english, std::nullopt, std::nullopt},
      {",5", &english, std::nullopt, std::nullopt},
      {"1,", &english, std::nullopt, std::nullopt},
      {"1,000.5.5", &english, std::nullopt, std::nullopt},
      {"10.000", &german, 10000, 10000},
      {"100.000", &german, 100000, 100000},
      {"100.000,5", &german, 100000.5, std::nullopt},
      {"1000.000", &german, std::nullopt, std::nullopt},
      {"1.000,5", &german, 1000.5, std::nullopt},
      {"1,5", &german, 1.5, std::nullopt},
      {"7,0", &german, 7, 7},
      {",5", &german, 0.5, std::nullopt},
      {"1.5", &german, std::nullopt, std::nullopt},
      {"0.5", &german, std::nullopt, std::nullopt},
      {"1,000.5", &german, std::nullopt, std::nullopt},
      {"1.000.", &german, std::nullopt, std::nullopt},
      {"1\xC2\xA0" "000,5", &french, 1000.5, std::nullopt},
      {"1\xE2\x80\xAF" "000", &french, 1000, 1000},
      {"1 000 000", &french, 1000000, 1000000},
      {"100 000", &french, 100000, 100000},
      {"1,5", &french, 1.5, std::nullopt},
      {"10.000", &french, std::nullopt, std::nullopt},
      {"1.5", &french, std::nullopt, std::nullopt},
      {"1  000", &french, std::nullopt, std::nullopt},
  };
  // German "1.000,5" collects the groups 1 and 000, then the fraction 5, giving 1000.5. "1000.000"
  // starts with four digits, so the point after them is a leftover group mark and the text is
  // refused.
  for (const auto& c : cases) {
    const auto read = read_bounded_decimal(c.text, bounds, *c.syntax);
    ASSERT_EQ(read.ok(), c.value.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(*read, *c.value) << c.text;
    }
    const auto whole = read_bounded_whole(c.text, 0, UINT64_MAX, *c.syntax);
    ASSERT_EQ(whole.ok(), c.whole.has_value()) << c.text;
    if (whole) {
      EXPECT_EQ(*whole, *c.whole) << c.text;
    }
  }
}

// A number typed in one language keeps its value in the next one's marks.
TEST(RewriteNumber, KeepsTheValueInTheOtherLanguagesMarks) {
  // Exponents are allowed so that "1e3" can pass through; it is carried over as an exponent, not
  // expanded to 1000.
  const DecimalSyntax english{".", true, ","};
  const DecimalSyntax german{",", true, "."};
  const DecimalSyntax french{",", true, "\xC2\xA0"};
  const struct {
    std::string text;
    const DecimalSyntax *from, *to;
    std::optional<std::string> written;
  } cases[] = {
      {"10.000", &german, &english, "10,000"},
      {"1.000,5", &german, &english, "1,000.5"},
      {"2,5", &german, &english, "2.5"},
      {"-2,5", &german, &english, "-2.5"},
      {"10000", &german, &english, "10000"},
      {"1,000.25", &english, &french, "1\xC2\xA0" "000,25"},
      {"1 000", &french, &german, "1.000"},
      {"1e3", &english, &german, "1e3"},
      {"5.", &english, &german, "5,"},
      {"1,5", &english, &german, std::nullopt},
      {"abc", &german, &english, std::nullopt},
  };
  // Groups appear only where the typed text had them: "10000" stays bare, while "10.000" is held
  // as the digits 10000 and gets its comma where three digits remain. A mark without a fraction
  // survives too, so "5." becomes "5,".
  for (const auto& c : cases) EXPECT_EQ(rewrite_number(c.text, *c.from, *c.to), c.written) << c.text;
}

}  // namespace
}  // namespace quarnel::core::text
