/*
 * Reads and writes CustomSearch and CustomScript as JSON, from text or from a parsed value. The
 * public functions only pass on to the generic JSON calls; the member names, their order and which
 * may be absent are settled by the two describe() functions.
 */
#include "core/config/custom_search.h"

namespace quarnel::core {

Result<CustomSearch, json::ReadError> read_custom_search(std::string_view text) {
  return json::read_json<CustomSearch>(text);
}

Result<CustomSearch, json::ReadError> read_custom_search_value(const json::Value& value) {
  return json::read_json_value<CustomSearch>(value);
}

void write_custom_search(json::Writer& out, const CustomSearch& search) {
  json::write_json(out, search);
}

Result<CustomScript, json::ReadError> read_custom_script(std::string_view text) {
  return json::read_json<CustomScript>(text);
}

Result<CustomScript, json::ReadError> read_custom_script_value(const json::Value& value) {
  return json::read_json_value<CustomScript>(value);
}

void write_custom_script(json::Writer& out, const CustomScript& script) {
  json::write_json(out, script);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

// No field is defaulted, so both flags must be given even though the struct initialises them to
// false.
RecordDesc<CustomSearch> JsonRecord<CustomSearch>::describe() {
  using T = CustomSearch;
  return {"CustomSearch",
          {
              field<&T::name>("name"),
              field<&T::pattern>("pattern"),
              field<&T::is_regex>("is_regex"),
              field<&T::must_contain>("must_contain"),
          }};
}

// The defaulted field stays last, so that an array of just name and code can leave it out.
RecordDesc<CustomScript> JsonRecord<CustomScript>::describe() {
  using T = CustomScript;
  return {"CustomScript",
          {
              field<&T::name>("name"), field<&T::code>("code"),
              field<&T::action>("action").defaulted(),  // absent reads as false
          }};
}

}  // namespace quarnel::core::json
