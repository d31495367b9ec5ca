/*
 * Reads and writes free JSON documents as Value trees. Both parse functions run a TextReader over
 * the whole text and return either the tree or the reader's error; serialize sends a tree through
 * write_value into a Writer that fills a string.
 */
#include "core/json/json.h"

namespace quarnel::core::json {

// Calls itself for array items and object members, so the call depth follows the nesting of the
// value. Members are written in the order the object yields them.
void write_value(Writer& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null: out.null(); return;
    case Value::Kind::boolean: out.boolean(value.as_bool()); return;
    case Value::Kind::unsigned_integer: out.unsigned_integer(value.as_unsigned()); return;
    case Value::Kind::signed_integer: out.signed_integer(value.as_signed()); return;
    case Value::Kind::floating: out.floating(value.as_float()); return;
    case Value::Kind::string: out.string(value.as_string()); return;
    case Value::Kind::array:
      out.begin_array();
      for (const Value& item : value.as_array()) write_value(out, item);
      out.end_array();
      return;
    case Value::Kind::object:
      out.begin_object();
      for (const Member& m : value.as_object()) {
        out.key(m.key);
        write_value(out, m.value);
      }
      out.end_object();
      return;
    // Written from the kept text, since the number has no double to print.
    case Value::Kind::out_of_range_number: out.number_text(value.as_out_of_range_number().text); return;
  }
}

Result<Value, ReadError> parse(std::string_view text) {
  TextReader in(text, FloatStyle::record);
  Value out;
  // finish runs only after a successful read and refuses anything but whitespace after the value,
  // so "1 2" is an error.
  if (!in.read_value(out) || !in.finish()) return fail(in.take_error());
  return out;
}

Result<Value, ReadError> parse_record_file(std::string_view text) {
  TextReader in(text, FloatStyle::record);
  // Must be set before reading starts, because the reader meets the numbers during read_value.
  in.set_aside().on = true;
  Value out;
  if (!in.read_value(out) || !in.finish()) return fail(in.take_error());
  return out;
}

std::string serialize(const Value& value, Form form, FloatStyle style) {
  std::string text;
  Writer out(text, form, style);
  write_value(out, value);
  return text;
}

}  // namespace quarnel::core::json
