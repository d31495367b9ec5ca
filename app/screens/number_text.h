// Numbers as the forms read and show them: whole numbers typed with an
// optional "+", decimals typed with the point or the interface language's
// decimal mark, and the shortest decimal text that reads back as the same
// value (with the point, which every language reads back).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app::screens {

// Digits with an optional leading "+", at most `limit`; the text as typed.
std::optional<std::uint64_t> read_whole_number(std::string_view text, std::uint64_t limit = UINT64_MAX);
// A decimal number with an optional leading "+", exponents and "inf" and
// "nan" included; none for any other text.
std::optional<double> read_decimal_number(std::string_view text);
// A decimal number as a person types it into a form field: with the point,
// or with `decimal_mark` ("1,5" where the language writes a comma); a text
// holding both marks is none, since one of them would have to be a digit
// group. Every typed decimal of every form reads through this, so what a
// form's summary states is what its start uses.
std::optional<double> read_typed_decimal(std::string_view text, std::string_view decimal_mark);
// The same with the current interface language's decimal mark.
std::optional<double> read_typed_decimal(std::string_view text);
// Never an exponent: 2.0 gives "2", 0.5 "0.5".
std::string decimal_text(double value);

}  // namespace quarnel::app::screens
