/*
 * Checks the JSON form of the card export options from one shared example: writing it, reading it
 * back from whole, shortened, array and extended input, and the exact messages for input that does
 * not read. kExample and example() are the same record as text and as a value, so they have to be
 * edited together.
 */
#include "core/export_options/cards_export_options.h"

#include <gtest/gtest.h>

#include "core/records/record_edits.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::as_array;
using testing::read_message;
using testing::with;
using testing::without;

// Has to match the compact writer byte for byte, key order included, because the first expectation
// compares the whole string.
constexpr std::string_view kExample =
    R"({"markdown":true,"llms":true,"openai_feed":false,"merchant_feed":false,"jsonld":false,)"
    R"("seller_name":"","target_countries":[],"store_country":"","include_unverified_price":false,)"
    R"("llms_section_limit":50,"links_to_markdown":true,"content_include":[],"content_exclude":[]})";

CardsExportOptions example() {
  CardsExportOptions o;
  o.markdown = o.llms = o.links_to_markdown = true;
  o.llms_section_limit = 50;
  return o;
}

// The positional form with one element too many.
std::string longer() {
  std::string text = as_array(kExample, 13);
  // The text ends in "]", so size() - 1 puts ",1" in front of that bracket as a fourteenth
  // element.
  text.insert(text.size() - 1, ",1");
  return text;
}

TEST(CardsExportOptions, ExampleRoundTrips) {
  EXPECT_EQ(write_cards_export_options_json(example()), kExample);
  EXPECT_EQ(testing::read_both<CardsExportOptions>(kExample), example());
  CardsExportOptions full = example();
  full.seller_name = "Shop";
  full.target_countries = {"IT", "DE"};
  full.store_country = "IT";
  full.content_include = {"main"};
  full.content_exclude = {".ads", "nav"};
  testing::expect_round_trip(full);
  EXPECT_TRUE(openai_feed_ready(full));
  EXPECT_FALSE(openai_feed_ready(example()));
  std::string no_lists(kExample);
  // These three keys are the defaulted ones. The example holds empty lists for them, so leaving
  // them out has to give the same value.
  for (const char* key : {"target_countries", "content_include", "content_exclude"}) {
    no_lists = without(no_lists, key);
  }
  EXPECT_EQ(testing::read_both<CardsExportOptions>(no_lists), example());
  // Eleven of thirteen elements leave off content_include and content_exclude, both defaulted.
  EXPECT_EQ(testing::read_both<CardsExportOptions>(as_array(kExample, 11)), example());
  // An unknown key is skipped without an error.
  EXPECT_EQ(testing::read_both<CardsExportOptions>(with(kExample, "format", R"("csv")")), example());
}

TEST(CardsExportOptions, ReadingErrors) {
  struct Case {
    std::string text;
    std::string message;
  };
  // With several keys missing, the first in field order is named. In the array form the length is
  // the index of the first required field without a value: six elements end before
  // target_countries, which has a default, so store_country at index 7 gives "invalid length 7".
  const Case cases[] = {
      {without(kExample, "seller_name"), "missing field `seller_name`"},
      {without(without(kExample, "markdown"), "store_country"), "missing field `markdown`"},
      {with(kExample, "llms_section_limit", "-1"), "invalid value: integer `-1`, expected usize"},
      {with(kExample, "llms_section_limit", "2.5"),
       "invalid type: floating point `2.5`, expected usize"},
      {as_array(kExample, 6), "invalid length 7, expected struct CardsExportOptions with 13 elements"},
      {as_array(kExample, 3), "invalid length 3, expected struct CardsExportOptions with 13 elements"},
      {with(kExample, "seller_name", "null"), "invalid type: null, expected a string"},
      {with(kExample, "content_include", "null"), "invalid type: null, expected a sequence"},
      {with(kExample, "llms", "null"), "invalid type: null, expected a boolean"},
      {R"({"markdown":true,"markdown":true})", "duplicate field `markdown`"},
      {longer(), "trailing characters"},
      {"null", "invalid type: null, expected struct CardsExportOptions"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_message<CardsExportOptions>(c.text), c.message) << c.text;
  }
  EXPECT_FALSE(read_stored_cards_export_options("{"));
  EXPECT_FALSE(read_stored_cards_export_options(without(kExample, "llms")));
  EXPECT_EQ(read_stored_cards_export_options(kExample), example());
  // The surplus element is reported by source: text gives "trailing characters", while a parsed
  // array has a known length of 14.
  testing::expect_value_errors<CardsExportOptions>({
      {longer(), "invalid length 14, expected fewer elements in array"},
  });
}

}  // namespace
}  // namespace quarnel::core
