/*
 * Runs to_json_value under a fixed byte budget on arrays and maps that hold one long string in
 * several places. Conversions that fit must also serialize to less than the budget; the others
 * must fail with too_large set and the kJsonTooLarge message.
 */
#include "plugins/api/json_values.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace quarnel::plugins {
namespace {

using rhai::Value;

// Copies of one script string share its text; its JSON form holds the text
// once for every place, so each place counts against the budget.
TEST(ToJsonValue, ASharedStringCountsOnceForEveryPlaceItIsReachedFrom) {
  const Value text = Value::string(std::string(10'000, 'x'));
  auto array_of = [](const Value& item, int places) { return Value::array(std::vector<Value>(places, item)); };
  auto map_of = [](const Value& item, int places) {
    Value m = Value::map();
    // Numbered keys keep the entries distinct; a repeated key would not add a place.
    for (int i = 0; i < places; ++i) m.mut_map().set("k" + std::to_string(i), item);
    return m;
  };
  const struct {
    const char* name;
    Value value;
    bool too_large;
  } cases[] = {
      {"one place", array_of(text, 1), false},
      {"ten places", array_of(text, 10), false},
      {"a hundred places in an array", array_of(text, 100), true},
      {"a hundred places in a map", map_of(text, 100), true},
      {"ten arrays of ten places", array_of(array_of(text, 10), 10), true},
  };
  // Ten places of the 10,000-byte text take about 100,000 bytes and fit; a hundred, flat or as ten
  // times ten, take about 1,000,000.
  constexpr std::size_t kBudget = 200'000;
  for (const auto& c : cases) {
    auto converted = to_json_value(c.value, kBudget);
    if (!c.too_large) {
      ASSERT_TRUE(converted) << c.name << ": " << converted.error().message;
      EXPECT_LT(core::json::serialize(*converted).size(), kBudget) << c.name;
      continue;
    }
    // The message may read the converted value because it is built only when the conversion
    // succeeded.
    ASSERT_FALSE(converted) << c.name << ": " << core::json::serialize(*converted).size() << " bytes of JSON";
    EXPECT_TRUE(converted.error().too_large) << c.name;
    EXPECT_EQ(converted.error().message, kJsonTooLarge) << c.name;
  }
}

}  // namespace
}  // namespace quarnel::plugins
