/*
 * Prints a float in two steps: append_shortest has std::to_chars find the fewest digits that read
 * back as the same value and splits them from the exponent, then append_decimal lays them out in
 * plain or exponent notation. The public overloads differ only in type and in the exponent range
 * printed plainly. Text is appended to the caller's string, and what it already holds is kept.
 */
#include "core/json/float_format.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace quarnel::core::json {
namespace {

// `digits` are the significant digits, `exponent` the power of ten of the
// first one; plain notation is used for exponents in [min_plain, max_plain].
void append_decimal(std::string& out, bool negative, std::string_view digits, int exponent,
                    int min_plain, int max_plain, FloatStyle style) {
  if (negative) out += '-';
  const int n = static_cast<int>(digits.size());
  if (exponent >= min_plain && exponent <= max_plain) {
    if (exponent >= 0) {
      // All digits lie before the point: 1200 arrives as "12" with exponent 3, gets two zeros and
      // then ".0", which keeps it recognisable as a float.
      if (n <= exponent + 1) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
        out += ".0";
      } else {
        // The point falls inside the digits: "12345" with exponent 3 gives 1234.5.
        out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(exponent + 1));
      }
    } else {
      out += "0.";
      // 0.0012 arrives as "12" with exponent -3, so two zeros go between the point and the digits.
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'e';
  if (exponent < 0) {
    out += '-';
  } else if (style == FloatStyle::config) {
    out += '+';
  }
  char buf[8];
  // The sign is already written, so only the magnitude is printed; a double's exponent has at most
  // three digits.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, exponent < 0 ? -exponent : exponent);
  out.append(buf, end);
}

// Splits the shortest scientific form "d.ddde-XX" into digits and exponent.
template <class F>
void append_shortest(std::string& out, F value, int min_plain, int max_plain, FloatStyle style) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* p = buf;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  char digits[40];
  std::size_t n = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int exponent = 0;
  // std::from_chars accepts a minus but no plus, so a plus is stepped over first.
  if (p < end) std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  append_decimal(out, negative, std::string_view(digits, n), exponent, min_plain, max_plain, style);
}

}  // namespace

void append_float(std::string& out, double value, FloatStyle style) {
  // 1e15 prints as 1000000000000000.0 but 1e16 in exponent form; 0.00001 stays plain, and 0.000001
  // becomes 1e-6.
  append_shortest(out, value, -5, 15, style);
}

void append_float(std::string& out, float value, FloatStyle style) {
  append_shortest(out, value, -6, 12, style);
}

}  // namespace quarnel::core::json
