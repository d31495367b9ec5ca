// Release versions as the update feed and the running program write them:
// exactly three dot-separated runs of ASCII digits, each at most 2^64 - 1
// (leading zeros allowed), ordered by major, then minor, then patch.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  friend auto operator<=>(const Version&, const Version&) = default;
};

std::optional<Version> parse_version(std::string_view text);
// Strictly greater: an equal version is not newer.
bool is_newer_version(const Version& candidate, const Version& running);

}  // namespace quarnel::updater
