/*
 * Puts into words what a parsed Value holds, for messages that say what was found where something
 * else was expected.
 */
#include "core/json/value_reader.h"

namespace quarnel::core::json {

std::string ValueReader::describe(const Value& value) const {
  switch (value.kind()) {
    case Value::Kind::null: return std::string(kFoundNull);
    case Value::Kind::boolean: return found_boolean(value.as_bool());
    case Value::Kind::unsigned_integer: return found_integer(value.as_unsigned());
    case Value::Kind::signed_integer: return found_integer(value.as_signed());
    case Value::Kind::floating: return found_float(value.as_float(), style_);
    case Value::Kind::string: return found_string(value.as_string());
    case Value::Kind::array: return std::string(kFoundSequence);
    case Value::Kind::object: return std::string(kFoundMap);
    // fail_invalid_type answers this kind before it calls describe, so only direct callers get
    // this wording.
    case Value::Kind::out_of_range_number: return "number `" + value.as_out_of_range_number().text + "`";
  }
  // Reached only if kind() is none of the values above.
  return {};
}

}  // namespace quarnel::core::json
