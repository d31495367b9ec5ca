// Reading errors of the JSON reader: the syntax messages, the record-rule
// message forms and the position suffix. The texts are part of the system's
// contract (users and stored logs see them), so they live here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::core::json {

enum class Syntax : std::uint8_t {
  eof_while_parsing_list,
  eof_while_parsing_object,
  eof_while_parsing_string,
  eof_while_parsing_value,
  expected_colon,
  expected_list_comma_or_end,
  expected_object_comma_or_end,
  expected_ident,
  expected_value,
  invalid_escape,
  invalid_number,
  number_out_of_range,
  invalid_unicode_code_point,
  control_character_in_string,
  key_must_be_a_string,
  lone_leading_surrogate,
  unexpected_end_of_hex_escape,
  trailing_comma,
  trailing_characters,
  recursion_limit_exceeded,
};

std::string_view syntax_message(Syntax code);

// One failed read. Errors from JSON text carry a line (from 1) and a byte
// column (from 1; 0 only for an empty text); errors from a parsed value carry
// no position (line 0).
struct ReadError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  bool has_position() const { return line != 0; }
  // The message, then " at line L column C" when the error has a position.
  std::string to_string() const;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

// How floats are printed, in values written and in messages that quote one.
// Configuration files print a positive exponent with its sign (1e+16); the
// stored records print it bare (1e16). Both are read back alike.
enum class FloatStyle : std::uint8_t { record, config };

// The record-rule message forms.
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected);

// Descriptions of what was found, for invalid_type and invalid_value.
inline constexpr std::string_view kFoundNull = "null";
inline constexpr std::string_view kFoundSequence = "sequence";
inline constexpr std::string_view kFoundMap = "map";
inline constexpr std::string_view kFoundUnitVariant = "unit variant";
std::string found_boolean(bool value);
std::string found_integer(std::uint64_t value);
std::string found_integer(std::int64_t value);
std::string found_float(double value, FloatStyle style);
std::string found_string(std::string_view text);

}  // namespace quarnel::core::json
