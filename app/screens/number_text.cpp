#include "app/screens/number_text.h"

#include <charconv>
#include <cmath>
#include <string>

#include "app/i18n/translate.h"
#include "app/ui/number_format.h"
#include "core/text/unicode.h"

namespace quarnel::app::screens {

namespace {

// A form takes what people type, and the exponents some paste; never the
// words for infinity.
core::text::DecimalSyntax form_syntax(std::string_view decimal_mark) { return {decimal_mark, true}; }

}  // namespace

std::string current_decimal_mark() { return std::string(ui::locale_number_separators(current_locale()).decimal_mark); }

core::Result<std::uint64_t, NumberRefusal> read_whole_field(std::string_view text, std::uint64_t min,
                                                            std::uint64_t max) {
  const std::string mark = current_decimal_mark();
  return core::text::read_bounded_whole(text, min, max, form_syntax(mark));
}

core::Result<double, NumberRefusal> read_decimal_field(std::string_view text, const DecimalBounds& bounds) {
  return read_decimal_field(text, bounds, current_decimal_mark());
}

core::Result<double, NumberRefusal> read_decimal_field(std::string_view text, const DecimalBounds& bounds,
                                                       std::string_view decimal_mark) {
  return core::text::read_bounded_decimal(text, bounds, form_syntax(decimal_mark));
}

std::optional<std::uint64_t> read_whole_number(std::string_view text, std::uint64_t limit) {
  if (text.empty() || text.front() == '-') return std::nullopt;
  auto read = core::text::read_bounded_whole(text, 0, limit);
  if (!read || text.find_first_of(".eE") != std::string_view::npos) return std::nullopt;
  return *read;
}

std::string decimal_text(double value) { return decimal_text(value, current_decimal_mark()); }

std::string decimal_text(double value, std::string_view decimal_mark) {
  char buffer[400];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  if (decimal_mark.size() == 1 && decimal_mark != ".") {
    if (const std::size_t point = text.find('.'); point != std::string::npos) text[point] = decimal_mark.front();
  }
  return text;
}

std::string retype_decimal(std::string_view text, std::string_view from_mark, std::string_view to_mark) {
  std::string out(text);
  if (from_mark == to_mark || from_mark.size() != 1 || to_mark.size() != 1) return out;
  const std::size_t at = out.find(from_mark.front());
  if (at == std::string::npos || out.find(from_mark.front(), at + 1) != std::string::npos) return out;
  if (!core::text::read_decimal(core::text::trim_white_space(text), form_syntax(from_mark))) return out;
  out[at] = to_mark.front();
  return out;
}

}  // namespace quarnel::app::screens
