/*
 * Turns a Retry-After text into a wait in milliseconds. The trimmed text takes one of two ways:
 * what is_decimal accepts is read as seconds, and the rest goes to parse_http_date, whose date has
 * `now` taken off. Either way a result lies between zero and kLongestRetryAfter.
 */
#include "core/http/retry_after.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/http/http_date.h"
#include "core/text/ascii.h"

namespace quarnel::core::http {

namespace {

using namespace std::chrono;

std::string_view trim_http_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Digits with an optional fraction and exponent, after an optional sign.
bool is_decimal(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  std::size_t i = 0, digits = 0;
  while (i < s.size() && core::text::is_ascii_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && core::text::is_ascii_digit(s[i])) ++i, ++digits;
  }
  // Digits on both sides of the point count together, so "1." and ".5" pass while "." and a lone
  // sign do not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < s.size() && core::text::is_ascii_digit(s[i])) ++i;
    // An exponent letter needs at least one digit after it: "1e" and "1e+" are refused.
    if (i == start) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<milliseconds> parse_retry_after(std::string_view text, system_clock::time_point now) {
  const std::string_view s = trim_http_space(text);
  if (s.empty()) return std::nullopt;
  // The shape is checked first because std::from_chars would also take "inf" and "nan".
  if (is_decimal(s)) {
    // std::from_chars reads a leading "-" but not a "+".
    std::string_view number = s.front() == '+' ? s.substr(1) : s;
    double seconds = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), seconds);
    if (error == std::errc::result_out_of_range) {
      // Past the double's range: a tiny value is no wait, a huge one the longest.
      const std::size_t exponent = number.find_first_of("eE");
      const bool tiny = exponent != std::string_view::npos && number[exponent + 1] == '-';
      if (number.front() == '-') return std::nullopt;
      return tiny ? milliseconds(0) : duration_cast<milliseconds>(kLongestRetryAfter);
    }
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    // "-0" asks for no wait; any other negative number is not a wait.
    if (seconds < 0) return std::nullopt;
    // Capping before the multiplication keeps the product below 1e9, well within what llround can
    // return.
    if (seconds >= static_cast<double>(kLongestRetryAfter.count())) return duration_cast<milliseconds>(kLongestRetryAfter);
    return milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000.0)));
  }
  // Whole seconds are enough to settle the century; the subtraction below uses the full `now`.
  const auto date = parse_http_date(s, floor<std::chrono::seconds>(now));
  if (!date) return std::nullopt;
  const auto wait = *date - now;
  if (wait <= system_clock::duration::zero()) return milliseconds(0);
  return std::min(duration_cast<milliseconds>(wait), duration_cast<milliseconds>(kLongestRetryAfter));
}

}  // namespace quarnel::core::http
