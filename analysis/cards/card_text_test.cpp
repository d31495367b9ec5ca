/*
 * Checks the text helpers against tables of inputs and expected results, printing the input when a
 * row fails. The price tables cover reading a number and finding it in a page, and the
 * normalisation tests include a comparison of the single pass with the separate steps it stands
 * for.
 */
#include "analysis/cards/card_text.h"

#include <gtest/gtest.h>

#include "core/text/unicode.h"

namespace quarnel::analysis::cards {
namespace {

// The rows differ in the rule that decides. "12." has nothing after its separator, and the
// no-break space in the last row splits the piece as a blank does, so only 1 remains.
TEST(CardText, ParsePriceExamples) {
  const struct {
    const char* text;
    std::optional<std::string> number;
  } cases[] = {
      {"1.299,00 EUR", "1299.00"},
      {"EUR 1.299,00", "1299.00"},
      {"19,99 €", "19.99"},
      {"1,234", "1234"},
      {"1,5", "1.5"},
      {"0.50", "0.50"},
      {"12.", "12"},
      {"USD 007", "7"},
      {"1 299,00", "1"},
      {"1,299.00", "1299.00"},
      {"1.234.567", "1234567"},
      {"EUR19.90", "19.90"},
      {"£-5", "5"},
      {".5", "0.5"},
      {"free", std::nullopt},
      {"", std::nullopt},
      {"1\u00a0299,00", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_price(c.text), c.number) << c.text;
}

// "19.995 per gram" is refused twice: 19.99 touches the 5, and the lone 19 is followed by '.' and
// a digit. "v2.19" fails on the digit and point before it.
TEST(CardText, PriceInText) {
  const struct {
    const char* price;
    const char* text;
    bool found;
  } cases[] = {
      {"19.99 EUR", "Now 19,99 €", true},
      {"19.99 EUR", "only 19 today", true},
      {"19.99 EUR", "was 119.99", false},
      {"19.99 EUR", "19.995 per gram", false},
      {"19.99 EUR", "19,99", true},
      {"1299 EUR", "costs 1.299 €", true},
      {"1299 EUR", "costs 1,299", true},
      {"1299 EUR", "costs 12990", false},
      {"1299.5 EUR", "für 1.299,50 €", true},
      {"1299.50", "1299.5", true},
      {"19 EUR", "19,50", false},
      {"19 EUR", "19.", true},
      {"19 EUR", "v2.19", false},
      {"free", "free", false},
      {"19.99", "19.99 then 19.99", true},
  };
  for (const auto& c : cases) EXPECT_EQ(price_in_text(c.price, c.text), c.found) << c.price << " in " << c.text;
}

TEST(CardText, NormalisationFoldsTypographyCaseAndSpaces) {
  EXPECT_EQ(normalize_text("  Trail\u00a0Shoe \u201cPro\u201d  \n It\u2019s "), "trail shoe \"pro\" it's");
  // The thin and the narrow no-break space form one run, so a single blank parts the closing quote
  // from the primes.
  EXPECT_EQ(normalize_text("\u00ab\u00c9COLE\u00bb\u2009\u202f\u2033\u2032"), "\"école\" \"'");
  EXPECT_TRUE(quote_in_text("By ACME Tools, since 1990", "acme\u00a0tools"));
  EXPECT_FALSE(quote_in_text("anything", "   "));
}

TEST(CardText, NormalisationIsFoldCollapseThenLowerCase) {
  // The literal "a\xff" "B\xc3" is written in two parts because B is a hex digit and would
  // otherwise be read into the escape.
  for (const char* text : {"", "   ", "ABC def", "\tA\n\v\f\rB  ", "\x1c\x1f", "\u0085x\u2028y\u3000",
                           "\u00a0\u00a0\u201cQ\u201d\u2019s", "\u00c9COLE \u03a3\u03a3 \u0130", "a\xff" "B\xc3",
                           "\u2009lead and trail\u202f"}) {
    const std::string expected =
        core::text::to_lower(core::text::collapse_white_space(fold_typography(text)));
    EXPECT_EQ(normalize_text(text), expected) << text;
  }
}

TEST(CardText, SchemaNumbers) {
  for (const char* good : {"19.99", "1299", "0.50", "7"}) EXPECT_TRUE(is_schema_number(good)) << good;
  for (const char* bad : {"1.299,00", "19,99", "1,299.00", "\u20ac19.99", "19.", ".5", "1e+21", ""}) {
    EXPECT_FALSE(is_schema_number(bad)) << bad;
  }
}

TEST(CardText, GroupDigits) {
  // Seven digits leave a first group of one; the six in "123456" divide evenly, so no separator
  // comes first.
  EXPECT_EQ(group_digits("1234567", '.'), "1.234.567");
  EXPECT_EQ(group_digits("1234", ','), "1,234");
  EXPECT_EQ(group_digits("123456", '.'), "123.456");
  EXPECT_EQ(group_digits("12345", '.'), "12.345");
  EXPECT_EQ(group_digits("123", '.'), "123");
}

}  // namespace
}  // namespace quarnel::analysis::cards
