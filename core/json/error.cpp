/*
 * Builds the texts of failed JSON reads. A found_ function or kFound constant describes the value
 * met, invalid_type or invalid_value joins that description to what was expected, and
 * ReadError::to_string adds the place in the text. No function here keeps state, so they can be
 * called in any order. Field keys and variant names go between backticks as they are, without
 * escaping.
 */
#include "core/json/error.h"

#include <array>
#include <charconv>

#include "core/json/float_format.h"
#include "core/text/quoted.h"

namespace quarnel::core::json {

// The views point at string literals, so they stay valid for the whole run. The switch has no
// default label, which lets a compiler warn when a new enumerator has no text here.
std::string_view syntax_message(Syntax code) {
  switch (code) {
    case Syntax::eof_while_parsing_list: return "EOF while parsing a list";
    case Syntax::eof_while_parsing_object: return "EOF while parsing an object";
    case Syntax::eof_while_parsing_string: return "EOF while parsing a string";
    case Syntax::eof_while_parsing_value: return "EOF while parsing a value";
    case Syntax::expected_colon: return "expected `:`";
    case Syntax::expected_list_comma_or_end: return "expected `,` or `]`";
    case Syntax::expected_object_comma_or_end: return "expected `,` or `}`";
    case Syntax::expected_ident: return "expected ident";
    case Syntax::expected_value: return "expected value";
    case Syntax::invalid_escape: return "invalid escape";
    case Syntax::invalid_number: return "invalid number";
    case Syntax::number_out_of_range: return "number out of range";
    case Syntax::invalid_unicode_code_point: return "invalid unicode code point";
    case Syntax::control_character_in_string:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Syntax::key_must_be_a_string: return "key must be a string";
    case Syntax::lone_leading_surrogate: return "lone leading surrogate in hex escape";
    case Syntax::unexpected_end_of_hex_escape: return "unexpected end of hex escape";
    case Syntax::trailing_comma: return "trailing comma";
    case Syntax::trailing_characters: return "trailing characters";
    case Syntax::recursion_limit_exceeded: return "recursion limit exceeded";
  }
  // Reached only by a number cast to Syntax that matches no enumerator.
  return "invalid JSON";
}

std::string ReadError::to_string() const {
  if (!has_position()) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string out = "invalid value: ";
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}

// Unlike the two forms above, no colon follows the opening words: a length of 3 gives "invalid
// length 3, expected ...".
std::string invalid_length(std::size_t length, std::string_view expected) {
  std::string out = "invalid length ";
  out += std::to_string(length);
  out += ", expected ";
  out += expected;
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out += key;
  out += '`';
  return out;
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out += key;
  out += '`';
  return out;
}

// The wording follows the number of names: one gives "expected `a`", two give "expected `a` or
// `b`", three give "expected one of `a`, `b`, `c`". The names keep the order of the span.
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  std::string out = "unknown variant `";
  out += name;
  out += '`';
  if (expected.empty()) {
    out += ", there are no variants";
    return out;
  }
  out += ", expected ";
  if (expected.size() == 2) {
    out += '`';
    out += expected[0];
    out += "` or `";
    out += expected[1];
    out += '`';
    return out;
  }
  if (expected.size() > 2) out += "one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += expected[i];
    out += '`';
  }
  return out;
}

std::string found_boolean(bool value) {
  return value ? "boolean `true`" : "boolean `false`";
}

// Separate from the signed overload so that values above the signed 64-bit maximum print as they
// are and don't turn negative.
std::string found_integer(std::uint64_t value) {
  return "integer `" + std::to_string(value) + "`";
}

std::string found_integer(std::int64_t value) {
  return "integer `" + std::to_string(value) + "`";
}

std::string found_float(double value, FloatStyle style) {
  std::string out = "floating point `";
  // NaN is the one value unequal to itself. It and the infinities must be caught before
  // append_float, which would take their letters for digits and print "inf" as "i.nf".
  if (value != value) {
    out += "NaN";
  } else if (value == 1.0 / 0.0 || value == -1.0 / 0.0) {
    out += value < 0 ? "-inf" : "inf";
  } else {
    append_float(out, value, style);
  }
  out += '`';
  return out;
}

std::string found_string(std::string_view text) {
  return "string " + text::quoted_form(text);
}

}  // namespace quarnel::core::json
