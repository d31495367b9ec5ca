// The JSON entry points: read a value of any declared type from text or from
// a parsed Value, write it in the compact or pretty form, and parse or print
// free JSON documents.
#pragma once

#include <string>
#include <string_view>

#include "core/json/codec.h"
#include "core/json/enum.h"
#include "core/json/error.h"
#include "core/json/record.h"
#include "core/json/tagged.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "core/result.h"

namespace quarnel::core::json {

// Reads exactly one T from `text`; only whitespace may surround it.
template <class T, class C = CodecFor<T>>
Result<T, ReadError> read_json(std::string_view text, FloatStyle style = default_float_style<T>()) {
  TextReader in(text, style);
  T out{};
  if (!C::read(in, out) || !in.finish()) return fail(in.take_error());
  return out;
}

// Reads the text of a file of records: a value of a field that does not
// read is kept aside where the field allows it (set_aside.h), one entry in
// `set_aside` for each.
template <class T, class C = CodecFor<T>>
Result<T, ReadError> read_json_file(std::string_view text, std::vector<KeptField>* set_aside = nullptr,
                                    FloatStyle style = default_float_style<T>()) {
  TextReader in(text, style);
  in.set_aside().on = true;
  T out{};
  if (!C::read(in, out) || !in.finish()) return fail(in.take_error());
  if (set_aside) *set_aside = std::move(in.set_aside().fields);
  return out;
}

// Reads a T from a parsed value; errors carry no position.
template <class T, class C = CodecFor<T>>
Result<T, ReadError> read_json_value(const Value& value,
                                     FloatStyle style = default_float_style<T>()) {
  ValueReader in(style);
  T out{};
  if (!C::read(in, value, out)) return fail(in.take_error());
  return out;
}

template <class T, class C = CodecFor<T>>
void write_json(Writer& out, const T& value) {
  C::write(out, value);
}

template <class T, class C = CodecFor<T>>
std::string write_json(const T& value, Form form = Form::compact,
                       FloatStyle style = default_float_style<T>()) {
  std::string text;
  Writer out(text, form, style);
  C::write(out, value);
  return text;
}

// The form a file of records is written in: the keys records kept without
// knowing them are written back, and a field that has no null holding a
// number that is not finite refuses the whole text (it would not read back).
template <class T, class C = CodecFor<T>>
Result<std::string, std::string> write_json_file(const T& value, Form form = Form::pretty,
                                                 FloatStyle style = default_float_style<T>()) {
  std::string text;
  Writer out(text, form, style);
  out.write_unknown_members(true);
  C::write(out, value);
  if (out.refused()) return fail(std::string(kNonFiniteNumber));
  return text;
}

// A kept text that is not a file of records (a profile, a stored column):
// refused the same way, unknown keys not written.
template <class T, class C = CodecFor<T>>
Result<std::string, std::string> write_json_checked(const T& value, Form form = Form::compact,
                                                    FloatStyle style = default_float_style<T>()) {
  std::string text;
  Writer out(text, form, style);
  C::write(out, value);
  if (out.refused()) return fail(std::string(kNonFiniteNumber));
  return text;
}

// A free JSON document; a key repeated in an object keeps its first place
// and its last value.
Result<Value, ReadError> parse(std::string_view text);
// The same for the text of a file of records held as a free value (a
// plug-in's store, the cookie jar): a number beyond a double's range is
// kept as its text (OutOfRangeNumber) for the record's own reader to refuse.
Result<Value, ReadError> parse_record_file(std::string_view text);
std::string serialize(const Value& value, Form form = Form::compact,
                      FloatStyle style = FloatStyle::record);

// The written form of `value` as a parsed Value (what an MCP answer holds).
template <class T, class C = CodecFor<T>>
Value to_value(const T& value, FloatStyle style = default_float_style<T>()) {
  auto parsed = parse(write_json<T, C>(value, Form::compact, style));
  return parsed ? std::move(*parsed) : Value();
}

}  // namespace quarnel::core::json
