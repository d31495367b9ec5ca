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

// A JSON value as a script value; objects become maps.
rhai::Value from_json_value(const core::json::Value& value);
// The same within the script's size limits (each string, array and map),
// raising data_too_large through the context when one is passed.
rhai::Value from_json_value(const core::json::Value& value, rhai::NativeContext& ctx);

}  // namespace quarnel::plugins
