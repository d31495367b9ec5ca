// Script values to JSON values and back: what json_parse, json_stringify,
// the state store, the settings and the hook results pass through. Maps
// become objects (keys in the map's order), characters strings, unit null;
// function pointers, ranges and host objects have no JSON form.
#pragma once

#include <string>

#include "core/json/value.h"
#include "core/result.h"
#include "plugins/rhai/native.h"
#include "plugins/rhai/value.h"

namespace quarnel::plugins {

// Arrays and objects nested deeper than this are refused in both directions.
inline constexpr int kMaxJsonNesting = 127;  // what the JSON reader reads back

// The conversion's own message on failure (json_stringify and state_set
// put "value cannot be stored as JSON: " in front of it).
core::Result<core::json::Value, std::string> to_json_value(const rhai::Value& value);

// A conversion that counts what the JSON form holds, every shared array or
// map once for each place it is reached from: a few shared arrays nest into
// a value of exponential size, which must fail here before it is built.
struct ToJsonFailure {
  std::string message;
  bool too_large = false;  // past `max_bytes`
};
core::Result<core::json::Value, ToJsonFailure> to_json_value(const rhai::Value& value, std::size_t max_bytes);

// The budget of one conversion: the script memory limit of the engine.
inline constexpr std::size_t script_memory_limit(std::size_t max_string_size) { return 64 * max_string_size; }

// The budget for a conversion a script asks for: its engine's memory limit.
std::size_t script_memory_budget(const rhai::NativeContext& ctx);

// What a too-large conversion raises as data_too_large.
inline constexpr std::string_view kJsonTooLarge = "Size of script data exceeds maximum limit";

// A JSON value as a script value; objects become maps.
rhai::Value from_json_value(const core::json::Value& value);
// The same within the script's size limits (each string, array and map),
// raising data_too_large through the context when one is passed.
rhai::Value from_json_value(const core::json::Value& value, rhai::NativeContext& ctx);

}  // namespace quarnel::plugins
