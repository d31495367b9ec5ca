#include "app/screens/number_text.h"

#include <charconv>
#include <string>

#include "app/i18n/translate.h"
#include "app/ui/number_format.h"

namespace quarnel::app::screens {

std::optional<std::uint64_t> read_whole_number(std::string_view text, std::uint64_t limit) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<double> read_decimal_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> read_typed_decimal(std::string_view text, std::string_view decimal_mark) {
  if (decimal_mark.size() != 1 || decimal_mark == ".") return read_decimal_number(text);
  const char mark = decimal_mark.front();
  const std::size_t at = text.find(mark);
  if (at == std::string_view::npos) return read_decimal_number(text);
  if (text.find('.') != std::string_view::npos || text.find(mark, at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string pointed(text);
  pointed[at] = '.';
  return read_decimal_number(pointed);
}

std::optional<double> read_typed_decimal(std::string_view text) {
  return read_typed_decimal(text, ui::locale_number_separators(current_locale()).decimal_mark);
}

std::string decimal_text(double value) {
  char buffer[400];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace quarnel::app::screens
