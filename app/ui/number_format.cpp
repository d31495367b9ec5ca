/*
 * Turns counts, decimals, rates, byte sizes and dates into text for the current language. The
 * locale is read at the moment of each call, so text made before a language change has to be made
 * again. Decimals are first written with a point, tidied, and only then given the locale's marks,
 * since the tidying looks for '.' and "-0".
 */
#include "app/ui/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/i18n/translate.h"

namespace quarnel::app::ui {

// Names are matched exactly, so a name not listed, such as "pt" or "de-AT", gets the comma and
// point of the last line. The third value is the digit count from which grouping starts: with 5,
// as for "es", 1234 stays "1234" and 12345 becomes "12.345".
NumberSeparators locale_number_separators(std::string_view locale) {
  // Two bytes in UTF-8, so code that sizes a separator counts bytes, not characters. Static
  // storage keeps the returned view valid after the call.
  static constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
  if (locale == "de" || locale == "it" || locale == "nl" || locale == "tr" || locale == "pt-BR") {
    return {".", ",", 4};
  }
  if (locale == "es") return {".", ",", 5};
  if (locale == "fr") return {kNoBreakSpace, ",", 4};
  if (locale == "pl" || locale == "pt-PT") return {kNoBreakSpace, ",", 5};
  return {",", ".", 4};
}

std::string format_grouped_integer(std::uint64_t value, std::string_view separator, unsigned min_digits) {
  const std::string digits = std::to_string(value);
  if (digits.size() < min_digits) return digits;
  std::string out;
  out.reserve(digits.size() + (digits.size() / 3) * separator.size());
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in wherever a multiple of three digits is left: for 1234567 that is at i =
    // 1 and i = 4, giving "1,234,567". The test on i keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::string format_count(std::uint64_t value) {
  const NumberSeparators s = locale_number_separators(current_locale());
  return format_grouped_integer(value, s.group_separator, s.min_grouping_digits);
}

std::string format_plain_integer(std::uint64_t value) { return std::to_string(value); }

std::string format_date_time_text(std::string_view ymd_hm) {
  const auto digits = [&](std::size_t at, std::size_t n) {
    if (at + n > ymd_hm.size()) return false;
    for (std::size_t i = at; i < at + n; ++i) {
      if (ymd_hm[i] < '0' || ymd_hm[i] > '9') return false;
    }
    return true;
  };
  const bool date = digits(0, 4) && ymd_hm.size() >= 10 && ymd_hm[4] == '-' && digits(5, 2) && ymd_hm[7] == '-' &&
                    digits(8, 2);
  // Seconds, when the text has them, stay (a crawl time to the second).
  const bool seconds = ymd_hm.size() == 19 && ymd_hm[16] == ':' && digits(17, 2);
  const bool time = date && (ymd_hm.size() == 16 || seconds) && ymd_hm[10] == ' ' && digits(11, 2) &&
                    ymd_hm[13] == ':' && digits(14, 2);
  // A date followed by anything but a full time, such as "2026-12-30T22:47", is returned whole
  // rather than cut to its date.
  if (!date || (ymd_hm.size() != 10 && !time)) return std::string(ymd_hm);
  const std::string y(ymd_hm.substr(0, 4)), m(ymd_hm.substr(5, 2)), d(ymd_hm.substr(8, 2));
  const std::string locale = current_locale();
  std::string day;
  if (locale == "ja") day = y + "/" + m + "/" + d;
  else if (locale == "ko") day = y + ". " + m + ". " + d + ".";
  else if (locale == "de" || locale == "pl" || locale == "tr") day = d + "." + m + "." + y;
  else if (locale == "nl") day = d + "-" + m + "-" + y;
  else if (locale == "es" || locale == "fr" || locale == "it" || locale == "pt-BR" || locale == "pt-PT") {
    day = d + "/" + m + "/" + y;
  } else {
    // English, also for the pseudo-locales: month first, a 12-hour clock.
    const auto unpadded = [](const std::string& two) { return two[0] == '0' ? two.substr(1) : two; };
    day = unpadded(m) + "/" + unpadded(d) + "/" + y;
    if (!time) return day;
    const int hour = (ymd_hm[11] - '0') * 10 + (ymd_hm[12] - '0');
    // Hours 0 and 12 both show as 12: 00:05 becomes "12:05 AM", 12:05 "12:05 PM" and 22:47 "10:47
    // PM".
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return day + " " + std::to_string(shown) + ":" + std::string(ymd_hm.substr(14, seconds ? 5 : 2)) +
           (hour < 12 ? " AM" : " PM");
  }
  if (!time) return day;
  return day + " " + std::string(ymd_hm.substr(11, seconds ? 8 : 5));
}

std::string format_fixed(double value, int decimals) {
  // Room for the largest double, 309 integer digits, with sign, point and up to 89 decimals; a
  // request that does not fit fails and gives an empty string.
  char buffer[400];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (written.ec != std::errc()) return {};
  return std::string(buffer, written.ptr);
}

namespace {

// A number written with a point and optional leading minus ("-1234.50") in
// the current locale: the integer part grouped, the point replaced by the
// locale's decimal mark; the fraction is never grouped.
std::string localise_point_number(std::string t) {
  const NumberSeparators s = locale_number_separators(current_locale());
  std::string sign;
  if (!t.empty() && t.front() == '-') {
    sign = "-";
    t.erase(0, 1);
  }
  const std::size_t point = t.find('.');
  std::string integer = t.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : t.substr(point + 1);
  // An integer part beyond 64 bits stays as written.
  bool fits = !integer.empty() && integer.size() <= 20;
  std::uint64_t parsed = 0;
  for (char c : integer) {
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Asks before multiplying whether parsed * 10 + d still fits 64 bits. With parsed at
    // 1844674407370955161, a 5 reaches exactly UINT64_MAX and passes, while a 6 is refused and the
    // digits stay ungrouped.
    if (c < '0' || c > '9' || parsed > (UINT64_MAX - d) / 10) {
      fits = false;
      break;
    }
    parsed = parsed * 10 + d;
  }
  if (fits) integer = format_grouped_integer(parsed, s.group_separator, s.min_grouping_digits);
  std::string out = sign + integer;
  if (!fraction.empty()) out += std::string(s.decimal_mark) + fraction;
  return out;
}

}  // namespace

std::string format_decimal(double value) {
  if (!std::isfinite(value)) return {};
  std::string t = format_fixed(value, 4);
  // Zeros are cut only behind a point, so 100 keeps its own: "100.0000" shrinks to "100." and then
  // "100", as the loop stops at the point.
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  // -0.00001 rounds to "-0.0000" and is trimmed to "-0"; zero is shown without a sign.
  if (t.empty() || t == "-" || t == "-0") t = "0";
  return localise_point_number(std::move(t));
}

std::string format_shortest_decimal(double value) {
  if (!std::isfinite(value)) return {};
  char buffer[400];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (written.ec != std::errc()) return {};
  std::string t(buffer, written.ptr);
  if (t == "-0") t = "0";
  return localise_point_number(std::move(t));
}

std::string format_decimal_places(double value, int decimals) {
  if (!std::isfinite(value)) return {};
  std::string t = format_fixed(value, std::max(decimals, 0));
  // A value that rounds to zero shows no minus sign.
  if (!t.empty() && t.front() == '-' && t.find_first_not_of("-0.") == std::string::npos) t.erase(0, 1);
  const std::string_view mark = locale_number_separators(current_locale()).decimal_mark;
  if (const std::size_t point = t.find('.'); point != std::string::npos) t.replace(point, 1, mark);
  return t;
}

std::string format_rate(double per_second) {
  if (!std::isfinite(per_second) || per_second <= 0) return "0";
  // 9.96 would show as "10.0": from there on the whole number.
  if (per_second < 9.95) return format_decimal_places(per_second, 1);
  // std::llround has no defined result beyond the range of long long, about 9.2e18, so larger
  // rates stop at 10^18.
  if (per_second >= 1e18) return format_count(std::uint64_t{1000000000000000000});
  return format_count(static_cast<std::uint64_t>(std::llround(per_second)));
}

std::string format_byte_size(std::uint64_t bytes) {
  static constexpr std::string_view kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  // The first division is done here, hence unit starts at KB; 1536 bytes gives 1.5 and skips the
  // loop. The limit of 4 is the last index of kUnits, so larger sizes stay in TB.
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 1;
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  std::string text = format_fixed(value, 1);
  const std::string_view mark = locale_number_separators(current_locale()).decimal_mark;
  if (const std::size_t point = text.find('.'); point != std::string::npos) text.replace(point, 1, mark);
  return text + " " + std::string(kUnits[unit]);
}

FontFeatures tabular_number_features() {
  return std::make_shared<const std::vector<FontFeature>>(std::vector<FontFeature>{{{'t', 'n', 'u', 'm'}, 1}});
}

}  // namespace quarnel::app::ui
