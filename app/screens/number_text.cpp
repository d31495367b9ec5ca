/*
 * Ties the bounded number readers of the core text code to the interface language. The field
 * readers and the retyping of numbers take their marks from form_number_syntax, so what a field
 * accepts is decided in one place, while read_whole_number passes no syntax and does not depend on
 * the language. No locale is kept here: it is looked up or passed in on each call.
 */
#include "app/screens/number_text.h"

#include <charconv>
#include <cmath>
#include <string>

#include "app/i18n/translate.h"
#include "app/ui/number_format.h"
#include "core/text/unicode.h"

namespace quarnel::app::screens {

std::string current_decimal_mark() { return std::string(ui::locale_number_separators(current_locale()).decimal_mark); }

core::text::DecimalSyntax form_number_syntax(std::string_view locale) {
  const ui::NumberSeparators marks = ui::locale_number_separators(locale);
  return {marks.decimal_mark, true, marks.group_separator};
}

core::Result<std::uint64_t, NumberRefusal> read_whole_field(std::string_view text, std::uint64_t min,
                                                            std::uint64_t max) {
  return core::text::read_bounded_whole(text, min, max, form_number_syntax(current_locale()));
}

core::Result<double, NumberRefusal> read_decimal_field(std::string_view text, const DecimalBounds& bounds) {
  return read_decimal_field_in(text, bounds, current_locale());
}

core::Result<double, NumberRefusal> read_decimal_field_in(std::string_view text, const DecimalBounds& bounds,
                                                          std::string_view locale) {
  return core::text::read_bounded_decimal(text, bounds, form_number_syntax(locale));
}

std::optional<std::uint64_t> read_whole_number(std::string_view text, std::uint64_t limit) {
  // A leading minus is refused before reading, so even "-0" gives no number.
  if (text.empty() || text.front() == '-') return std::nullopt;
  auto read = core::text::read_bounded_whole(text, 0, limit);
  // Texts such as "7.0" or "1e3" are refused whatever the reader made of them, because an id or
  // index is written in plain digits.
  if (!read || text.find_first_of(".eE") != std::string_view::npos) return std::nullopt;
  return *read;
}

std::string decimal_text(double value) { return decimal_text(value, current_decimal_mark()); }

std::string decimal_text(double value, std::string_view decimal_mark) {
  // Fixed notation can be long: the largest double alone takes 309 digits, so a buffer sized for
  // exponent notation would not do.
  char buffer[400];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  // The mark overwrites the point in place, one byte for one byte, so a mark of any other length
  // leaves the point as it is.
  if (decimal_mark.size() == 1 && decimal_mark != ".") {
    if (const std::size_t point = text.find('.'); point != std::string::npos) text[point] = decimal_mark.front();
  }
  return text;
}

std::string retype_number(std::string_view text, std::string_view from_locale, std::string_view to_locale) {
  const std::string_view trimmed = core::text::trim_white_space(text);
  // The same language or a blank field gives the text back exactly as typed, outer white space
  // included.
  if (from_locale == to_locale || trimmed.empty()) return std::string(text);
  auto rewritten =
      core::text::rewrite_number(trimmed, form_number_syntax(from_locale), form_number_syntax(to_locale));
  // A rewritten number comes from the trimmed text; a refused one returns the untrimmed original,
  // so unfinished typing is not lost.
  return rewritten ? std::move(*rewritten) : std::string(text);
}

}  // namespace quarnel::app::screens
