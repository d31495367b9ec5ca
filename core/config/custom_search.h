// CustomSearch and CustomScript: the user's text finders and page scripts.
// Reading checks only the JSON shape: patterns and code are stored as given,
// neither compiled nor tried.
#pragma once

#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/json/ordered_map.h"
#include "core/result.h"

namespace quarnel::core {

// Pages that must contain, or must not contain, a text or an expression.
struct CustomSearch {
  std::string name;           // the outcome is recorded under it; need not be unique
  std::string pattern;        // looked for in the page's HTML text
  bool is_regex = false;      // else plain text, compared without letter case
  bool must_contain = false;  // else the page must not contain it

  friend bool operator==(const CustomSearch&, const CustomSearch&) = default;
};

// JavaScript run in every rendered page, as the body of an async function.
struct CustomScript {
  std::string name;
  std::string code;
  // Acts on the page (clicks, scrolls) and runs before extraction scripts.
  bool action = false;

  friend bool operator==(const CustomScript&, const CustomScript&) = default;
};

Result<CustomSearch, json::ReadError> read_custom_search(std::string_view text);
Result<CustomSearch, json::ReadError> read_custom_search_value(const json::Value& value);
void write_custom_search(json::Writer& out, const CustomSearch& search);

Result<CustomScript, json::ReadError> read_custom_script(std::string_view text);
Result<CustomScript, json::ReadError> read_custom_script_value(const json::Value& value);
void write_custom_script(json::Writer& out, const CustomScript& script);

// What a page's custom searches gave: search name -> rule met, in the order
// in which names first occur; a later search of the same name replaces the
// earlier outcome.
using SearchOutcomes = json::OrderedMap<bool>;

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<CustomSearch> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static RecordDesc<CustomSearch> describe();
};

template <>
struct JsonRecord<CustomScript> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static RecordDesc<CustomScript> describe();
};

}  // namespace quarnel::core::json
