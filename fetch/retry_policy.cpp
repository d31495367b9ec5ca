#include "fetch/retry_policy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "fetch/header_text.h"

namespace quarnel::fetch {

using namespace std::chrono_literals;

std::chrono::milliseconds retry_delay(std::uint32_t n, std::chrono::milliseconds base) {
  auto d = base * (std::int64_t{1} << std::min<std::uint32_t>(n, 8));
  return std::min<std::chrono::milliseconds>(d, 60s);
}

std::optional<std::chrono::steady_clock::duration> parse_retry_after(std::string_view text) {
  using D = std::chrono::steady_clock::duration;
  std::string_view s = trim_http_space(text);
  if (s.empty()) return std::nullopt;
  std::string_view digits = s.front() == '+' ? s.substr(1) : s;
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(),
                                     [](char c) { return c >= '0' && c <= '9'; })) {
    // Anything past a minute is held to a minute by the callers; keep the
    // arithmetic clear of overflow.
    size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) return D::zero();
    if (digits.size() - first > 6) return std::chrono::duration_cast<D>(60s);
    return std::chrono::duration_cast<D>(std::chrono::seconds(std::stoll(std::string(digits))));
  }
  // A decimal number with a fraction or exponent.
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
      return std::nullopt;
    }
  }
  std::string copy(s);
  char* end = nullptr;
  double v = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(v) || v < 0 || std::signbit(v)) {
    if (end == copy.c_str() + copy.size() && v == 0 && std::signbit(v)) return D::zero();
    return std::nullopt;
  }
  if (v > 60) return std::chrono::duration_cast<D>(60s);
  return std::chrono::duration_cast<D>(std::chrono::duration<double>(v));
}

}  // namespace quarnel::fetch
