// The one bound of each number a mirror is given: its waits and time-out,
// its quota, rate and file size limits and its downloads at a time. The
// wget option reader, the console, the window's form, the start of a job
// (its options from MCP, a schedule or mirrors.json) and the schedules
// kept in the settings all refuse a value outside with the same words, so a
// job never starts, or is stored to start, with a number the engine cannot
// act on (a wait that never ends, a quota past what it counts).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mirror/options.h"

namespace quarnel::mirror {

// A day. A mirror that waits longer between two requests or for one answer
// has stopped in all but name; "0" is the way to say no time-out.
inline constexpr double kMaxMirrorSeconds = 86400.0;
// 1024 TiB: past any quota, rate or file a mirror meets, and well inside
// what the engine's 64-bit counters add up.
inline constexpr std::uint64_t kMaxMirrorBytes = std::uint64_t{1} << 50;
// The most connections the mirror's HTTP client opens: more downloads at a
// time would only wait for one of them.
inline constexpr std::uint64_t kMaxMirrorConcurrency = 64;

enum class MirrorNumberUnit : std::uint8_t { seconds, bytes, bytes_per_second, count };

struct MirrorNumberBound {
  std::string_view key;  // the option's key in MirrorOptions ("wait", "limit_rate")
  double min = 0;
  double max = 0;
  MirrorNumberUnit unit = MirrorNumberUnit::count;
};

// wait, waitretry, timeout, limit_rate, quota, max_file_size, concurrency.
std::span<const MirrorNumberBound> mirror_number_bounds();
// The bound of the option with `key`; none for an option without one.
const MirrorNumberBound* mirror_number_bound(std::string_view key);

// "wait must be from 0 to 86400 seconds (got 1e+18)", with the option as
// its caller names it ("wait", "limit-rate", "--concurrency") and the value
// as given.
std::string mirror_bound_message(const MirrorNumberBound& bound, std::string_view name, std::string_view got);
// A number as the messages show it: "1e+18", "-1", "0.5".
std::string mirror_number_text(double value);

struct MirrorNumberRefusal {
  std::string_view key;
  std::string message;
};
// The first number of `options` outside its bound, in the order of
// mirror_number_bounds; none when all are within.
std::optional<MirrorNumberRefusal> refuse_mirror_numbers(const MirrorOptions& options);

}  // namespace quarnel::mirror
