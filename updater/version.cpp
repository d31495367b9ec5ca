/*
 * Reads version text one dot-separated part at a time and compares the results as numbers; a
 * malformed or oversized part makes the whole text nullopt.
 */
#include "updater/version.h"

#include <array>
#include <limits>

namespace quarnel::updater {
namespace {

std::optional<std::uint64_t> parse_part(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, as unsigned overflow would wrap silently. At 1844674407370955161 a
    // further 5 just fits, while a 6 lowers the limit to ...160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  std::array<std::uint64_t, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t dot = text.find('.');
    const bool last = i + 1 == parts.size();
    // The last part runs to the end; a further dot makes four parts.
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    // For the last part dot is npos, so substr takes all that remains.
    const auto part = parse_part(text.substr(0, dot));
    if (!part) return std::nullopt;
    parts[i] = *part;
    text = last ? std::string_view() : text.substr(dot + 1);
  }
  return Version{parts[0], parts[1], parts[2]};
}

bool is_newer_version(const Version& candidate, const Version& running) { return candidate > running; }

}  // namespace quarnel::updater
