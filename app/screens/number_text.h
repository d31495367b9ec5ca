// Numbers as the forms read and show them. Every number field of every
// form reads through the bounded readers here: the interface language's
// decimal mark (or the point), finite, within the field's range; so no form
// hands on a value the engine cannot use or a file cannot hold. Decimals are
// shown with the language's mark, and a typed decimal is carried over to a
// new language's mark when the language changes.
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

// A whole number from `min` to `max` as typed ("+3", "7", "7,0" in German).
core::Result<std::uint64_t, NumberRefusal> read_whole_field(std::string_view text, std::uint64_t min,
                                                            std::uint64_t max);
// A decimal within `bounds`, with the current language's mark or the point.
core::Result<double, NumberRefusal> read_decimal_field(std::string_view text, const DecimalBounds& bounds);
// The same with a given mark.
core::Result<double, NumberRefusal> read_decimal_field(std::string_view text, const DecimalBounds& bounds,
                                                       std::string_view decimal_mark);

// Digits with an optional leading "+", at most `limit`; for texts that are
// not form fields (ids, indexes).
std::optional<std::uint64_t> read_whole_number(std::string_view text, std::uint64_t limit = UINT64_MAX);

// Never an exponent, the fewest digits that read back as `value`: 2.0 gives
// "2", 0.5 "0.5" ("0,5" in German).
std::string decimal_text(double value);
std::string decimal_text(double value, std::string_view decimal_mark);

// A typed decimal written with `from_mark` as it reads with `to_mark`: "2,5"
// from German is "2.5" in Japanese. Text that is no such number stays.
std::string retype_decimal(std::string_view text, std::string_view from_mark, std::string_view to_mark);

}  // namespace quarnel::app::screens
