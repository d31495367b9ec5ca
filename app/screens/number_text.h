// Numbers as the forms read and show them. Every number field of every
// form reads through the bounded readers here, by one rule of the interface
// language: its decimal mark, its digit groups ("1,000" is a thousand in
// English, "10.000" ten thousand in German, never ten; "1,5" one and a half
// in German and no number in English), finite, within the field's range; so
// no form hands on a value the engine cannot use or a file cannot hold.
// Decimals are shown with the language's mark, and a typed number is carried
// over to a new language's marks when the language changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/text/bounded_number.h"

namespace quarnel::app::screens {

using core::text::DecimalBounds;
using core::text::NumberRefusal;

// The current interface language's decimal mark.
std::string current_decimal_mark();

// How a field reads a number typed in `locale`: its decimal mark and digit
// groups, exponents allowed (pasted values carry them).
core::text::DecimalSyntax form_number_syntax(std::string_view locale);

// A whole number from `min` to `max` as typed ("+3", "7", "7,0" and "10.000"
// in German).
core::Result<std::uint64_t, NumberRefusal> read_whole_field(std::string_view text, std::uint64_t min,
                                                            std::uint64_t max);
// A decimal within `bounds`, as the current language writes it.
core::Result<double, NumberRefusal> read_decimal_field(std::string_view text, const DecimalBounds& bounds);
// The same as `locale` writes it.
core::Result<double, NumberRefusal> read_decimal_field_in(std::string_view text, const DecimalBounds& bounds,
                                                          std::string_view locale);

// Digits with an optional leading "+", at most `limit`; for texts that are
// not form fields (ids, indexes).
std::optional<std::uint64_t> read_whole_number(std::string_view text, std::uint64_t limit = UINT64_MAX);

// Never an exponent, the fewest digits that read back as `value`: 2.0 gives
// "2", 0.5 "0.5" ("0,5" in German).
std::string decimal_text(double value);
std::string decimal_text(double value, std::string_view decimal_mark);

// A number typed in `from_locale` as `to_locale` writes it, so that it keeps
// its value: "2,5" from German is "2.5" in Japanese, "10.000" "10,000". Text
// that is no number in `from_locale` stays.
std::string retype_number(std::string_view text, std::string_view from_locale, std::string_view to_locale);

}  // namespace quarnel::app::screens
