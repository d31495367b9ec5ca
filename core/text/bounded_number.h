// Numbers as people type them into a field: ASCII digits with an optional
// sign and, for decimals, a fraction after the point or the language's
// decimal mark; never "inf", "nan" or hexadecimal. Digit groups only where
// the syntax names the language's group mark (the forms): then one rule of
// that language holds for every field, "1,000" a thousand in English and
// "10.000" ten thousand in German, never ten. Every value read is finite and
// within the field's bounds, so nothing later stores a number that has no
// written form or that a reader refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace quarnel::core::text {

enum class NumberRefusal : std::uint8_t {
  not_a_number,  // no number at all ("abc", "inf", "1,5.0")
  not_whole,     // a number with a fraction where whole ones are asked for
  out_of_range,  // a number outside the bounds (negative ones included)
};

struct DecimalSyntax {
  // Without a group mark: read besides the point; a text holding both marks
  // is no number, since one of them would be a digit group.
  std::string_view decimal_mark = ".";
  // "1e3": what option words and servers write, never a person in a form.
  bool exponent = false;
  // The language's digit group mark. When set, the integer part may be
  // written in groups: one to three digits, then groups of exactly three,
  // each after one mark ("1,000,000"; "1,00" and "1,0000" are no number),
  // and the decimal mark is the language's alone: where it is the comma, a
  // point is a group mark or no number, never a decimal one. A no-break
  // space as the mark also takes a narrow no-break space and a space.
  std::string_view group_mark = {};
};

struct DecimalBounds {
  double min = 0;
  double max = 0;
  // A value equal to `min` is refused: "more than 0".
  bool above_min = false;
};

// A finite decimal within `bounds`; the text is taken as it stands (the
// caller trims it).
Result<double, NumberRefusal> read_bounded_decimal(std::string_view text, const DecimalBounds& bounds,
                                                   const DecimalSyntax& syntax = {});

// A whole number from `min` to `max`, read exactly (no float rounding): an
// optional "+", digits. A decimal with a fraction is `not_whole`; a negative
// number, or one past `max` however long, `out_of_range`. With a decimal
// mark other than the point, a point is a digit group: no number.
Result<std::uint64_t, NumberRefusal> read_bounded_whole(std::string_view text, std::uint64_t min,
                                                        std::uint64_t max, const DecimalSyntax& syntax = {});

// The value of a finite decimal number, or none (the syntax of
// read_bounded_decimal, before any bound). A number too large for a double
// is none too.
std::optional<double> read_decimal(std::string_view text, const DecimalSyntax& syntax = {});

// A number typed in one language's syntax written in another's: its digit
// groups with the other's group mark (none when it has none), its decimal
// mark the other's. None when the text is no number in `from`.
std::optional<std::string> rewrite_number(std::string_view text, const DecimalSyntax& from, const DecimalSyntax& to);

}  // namespace quarnel::core::text
