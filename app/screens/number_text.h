// Numbers as the forms read and show them: whole numbers typed with an
// optional "+", decimals with "." as the decimal mark (any locale), and the
// shortest decimal text that reads back as the same value.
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
// Never an exponent: 2.0 gives "2", 0.5 "0.5".
std::string decimal_text(double value);

}  // namespace quarnel::app::screens
