// Numbers as text in the interface's language: the digit grouping and the
// decimal mark of the current locale, plain integers, decimals with at most
// four places or as many as their value needs, and byte sizes in 1024 steps. Pure functions of their
// arguments and the current UI locale.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::ui {

struct NumberSeparators {
  std::string_view group_separator;
  std::string_view decimal_mark;
  unsigned min_grouping_digits = 4;
  friend bool operator==(const NumberSeparators&, const NumberSeparators&) = default;
};

NumberSeparators locale_number_separators(std::string_view locale);
// The separator between groups of three digits, when the value has at
// least `min_digits` digits.
std::string format_grouped_integer(std::uint64_t value, std::string_view separator, unsigned min_digits);
// Grouped as the current locale groups.
std::string format_count(std::uint64_t value);
std::string format_plain_integer(std::uint64_t value);
// At most four decimals in the current locale; empty for NaN and infinities.
std::string format_decimal(double value);
// The shortest decimal that reads back as the same value, never with an
// exponent, in the current locale: 2.0 gives "2", 0.00001 "0.00001";
// empty for NaN and infinities.
std::string format_shortest_decimal(double value);
// Exactly `decimals` digits after the current locale's decimal mark, the
// integer digits never grouped (as format_byte_size writes them); empty for
// NaN and infinities. Every fixed-decimal figure the interface shows goes
// through it.
std::string format_decimal_places(double value, int decimals);
// `value` with `decimals` digits after a point, whatever the C library's
// numeric locale says (the toolkit sets it from the environment): for
// machine-read texts (style sheets, editable inputs), never for a figure
// shown as such.
std::string format_fixed(double value, int decimals);
// A rate such as URLs a second: one decimal below 10 (a crawl of two or
// three pages a second is not "0"), whole and grouped from 10 on; "0" for
// nothing, a negative value, NaN and infinities.
std::string format_rate(double per_second);
// "0 B" .. "1023 B", then one decimal and KB, MB, GB or TB.
std::string format_byte_size(std::uint64_t bytes);
// A local date and time as the backends write it ("2026-12-30 22:47", with
// seconds "2026-12-30 22:47:05", or a date alone, "2026-12-30") in the
// current language's form: "12/30/2026
// 10:47 PM", "30.12.2026 22:47", "2026/12/30 22:47" ...; a text of another
// form as it is.
std::string format_date_time_text(std::string_view ymd_hm);

// One OpenType feature setting of a text style.
struct FontFeature {
  std::array<char, 4> tag;
  std::uint32_t value;
  friend bool operator==(const FontFeature&, const FontFeature&) = default;
};
using FontFeatures = std::shared_ptr<const std::vector<FontFeature>>;
// Tabular figures ("tnum" 1), for digits that must line up; a new list on
// every call, kept alive by the style that takes it.
FontFeatures tabular_number_features();

}  // namespace quarnel::app::ui
