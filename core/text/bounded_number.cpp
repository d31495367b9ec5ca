#include "core/text/bounded_number.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/text/ascii.h"

namespace quarnel::core::text {

namespace {

// The parts of a number as written, the decimal mark already read as a
// point: sign, integer digits (without their group marks), fraction digits,
// exponent (sign included).
struct Written {
  bool negative = false;
  std::string_view sign;  // as typed: "", "+" or "-"
  std::string integer;
  std::string_view fraction;
  bool marked = false;   // a decimal mark was written ("5.")
  bool grouped = false;  // the integer was written in digit groups
  std::string_view exponent;
  std::string pointed;  // the text as from_chars reads it
};

std::size_t digit_run(std::string_view s, std::size_t at) {
  std::size_t end = at;
  while (end < s.size() && is_ascii_digit(s[end])) ++end;
  return end - at;
}

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr std::string_view kNarrowNoBreakSpace = "\xE2\x80\xAF";

// The length of the group mark at `at`, 0 when there is none.
std::size_t group_mark_at(std::string_view s, std::size_t at, std::string_view mark) {
  const std::string_view rest = s.substr(at);
  if (rest.starts_with(mark)) return mark.size();
  if (mark == kNoBreakSpace) {
    if (rest.starts_with(kNarrowNoBreakSpace)) return kNarrowNoBreakSpace.size();
    if (rest.starts_with(' ')) return 1;
  }
  return 0;
}

std::optional<Written> split(std::string_view text, const DecimalSyntax& syntax) {
  Written w;
  std::string_view s = text;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    w.negative = s.front() == '-';
    w.sign = s.substr(0, 1);
    s.remove_prefix(1);
  }
  const bool groups = !syntax.group_mark.empty();
  const bool own_mark = syntax.decimal_mark.size() == 1 && syntax.decimal_mark != ".";
  const char mark = own_mark ? syntax.decimal_mark.front() : '.';
  if (!groups && own_mark && s.find(mark) != std::string_view::npos && s.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t at = 0;
  const std::size_t integer = digit_run(s, at);
  w.integer = std::string(s.substr(at, integer));
  at += integer;
  if (groups) {
    // "1,000,000": the first group one to three digits, every later one
    // exactly three, each after one mark.
    while (integer > 0 && integer <= 3 && at < s.size()) {
      const std::size_t mark_length = group_mark_at(s, at, syntax.group_mark);
      if (mark_length == 0) break;
      const std::size_t digits = digit_run(s, at + mark_length);
      if (digits != 3) return std::nullopt;
      w.integer += s.substr(at + mark_length, 3);
      w.grouped = true;
      at += mark_length + 3;
    }
    if (at < s.size() && group_mark_at(s, at, syntax.group_mark) != 0) return std::nullopt;
  }
  const bool decimal_here = at < s.size() && (s[at] == mark || (!groups && s[at] == '.'));
  if (decimal_here) {
    ++at;
    w.marked = true;
    const std::size_t fraction = digit_run(s, at);
    w.fraction = s.substr(at, fraction);
    at += fraction;
  }
  if (w.integer.empty() && w.fraction.empty()) return std::nullopt;
  if (syntax.exponent && at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
    const std::size_t start = at++;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    const std::size_t digits = digit_run(s, at);
    if (digits == 0) return std::nullopt;
    at += digits;
    w.exponent = s.substr(start + 1, at - start - 1);
  }
  if (at != s.size()) return std::nullopt;
  w.pointed = w.integer + "." + std::string(w.fraction);
  if (w.fraction.empty()) w.pointed.pop_back();
  if (w.integer.empty()) w.pointed.insert(0, "0");
  if (!w.exponent.empty()) w.pointed += "e" + std::string(w.exponent);
  return w;
}

// The magnitude, or none when it is past the double's range. A value too
// small for a double reads as zero.
std::optional<double> magnitude(const Written& w) {
  double value = 0;
  const char* begin = w.pointed.data();
  const char* end = begin + w.pointed.size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error == std::errc::result_out_of_range) {
    const bool tiny = w.exponent.empty() ? w.integer.find_first_not_of('0') == std::string_view::npos
                                         : w.exponent.front() == '-';
    if (tiny) return 0.0;
    return std::nullopt;
  }
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> read_decimal(std::string_view text, const DecimalSyntax& syntax) {
  const auto written = split(text, syntax);
  if (!written) return std::nullopt;
  const auto value = magnitude(*written);
  if (!value) return std::nullopt;
  return written->negative ? -*value : *value;
}

Result<double, NumberRefusal> read_bounded_decimal(std::string_view text, const DecimalBounds& bounds,
                                                   const DecimalSyntax& syntax) {
  const auto written = split(text, syntax);
  if (!written) return fail(NumberRefusal::not_a_number);
  const auto value = magnitude(*written);
  // Written with digits, yet too large for any field.
  if (!value) return fail(NumberRefusal::out_of_range);
  const double signed_value = written->negative ? -*value : *value;
  if (signed_value < bounds.min || signed_value > bounds.max || (bounds.above_min && signed_value <= bounds.min)) {
    return fail(NumberRefusal::out_of_range);
  }
  return signed_value == 0 ? 0.0 : signed_value;  // never -0
}

Result<std::uint64_t, NumberRefusal> read_bounded_whole(std::string_view text, std::uint64_t min, std::uint64_t max,
                                                        const DecimalSyntax& syntax) {
  // Where the language's mark is not the point, a point in a whole number
  // groups its digits: "10.000" typed in German is ten thousand, never 10.
  // Without the language's groups such a text is no number at all.
  const bool own_mark = syntax.decimal_mark.size() == 1 && syntax.decimal_mark != ".";
  if (syntax.group_mark.empty() && own_mark && text.find('.') != std::string_view::npos) {
    return fail(NumberRefusal::not_a_number);
  }
  const auto written = split(text, syntax);
  if (!written) return fail(NumberRefusal::not_a_number);
  // "7.0" is the whole number 7; "7.5" and "1e3" are not read as whole ones.
  if (written->fraction.find_first_not_of('0') != std::string_view::npos || !written->exponent.empty()) {
    return fail(NumberRefusal::not_whole);
  }
  const std::string_view digits = written->integer;
  const bool zero = digits.find_first_not_of('0') == std::string_view::npos;
  if (written->negative && !zero) return fail(NumberRefusal::out_of_range);
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return fail(NumberRefusal::out_of_range);
    value = value * 10 + digit;
  }
  if (value < min || value > max) return fail(NumberRefusal::out_of_range);
  return value;
}

std::optional<std::string> rewrite_number(std::string_view text, const DecimalSyntax& from, const DecimalSyntax& to) {
  const auto written = split(text, from);
  if (!written) return std::nullopt;
  std::string out(written->sign);
  const std::string& digits = written->integer;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (written->grouped && !to.group_mark.empty() && i > 0 && (digits.size() - i) % 3 == 0) out += to.group_mark;
    out += digits[i];
  }
  if (written->marked) {
    out += to.decimal_mark.empty() ? std::string_view(".") : to.decimal_mark;
    out += written->fraction;
  }
  if (!written->exponent.empty()) {
    out += 'e';
    out += written->exponent;
  }
  return out;
}

}  // namespace quarnel::core::text
