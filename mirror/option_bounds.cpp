/*
 * Holds the table of number limits and the check that applies it to a mirror's options. A refusal
 * looks its row up by key, compares the value and builds the message from that same row, so limit
 * and wording cannot drift apart. Seconds are compared as doubles and the other options as 64-bit
 * integers. There is no state beyond the constant table.
 */
#include "mirror/option_bounds.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quarnel::mirror {

namespace {

using Unit = MirrorNumberUnit;

// 2^50 fits a double's 53-bit mantissa, so the conversion is exact and so is the way back in
// check_whole.
constexpr double kBytes = static_cast<double>(kMaxMirrorBytes);

// The keys are also spelled in refuse_mirror_numbers, which uses the looked-up row without a null
// check; renaming or removing a row means changing both.
constexpr std::array<MirrorNumberBound, 7> kBounds = {{
    {"wait", 0, kMaxMirrorSeconds, Unit::seconds},
    {"waitretry", 0, kMaxMirrorSeconds, Unit::seconds},
    {"timeout", 0, kMaxMirrorSeconds, Unit::seconds},
    {"limit_rate", 0, kBytes, Unit::bytes_per_second},
    {"quota", 0, kBytes, Unit::bytes},
    {"max_file_size", 0, kBytes, Unit::bytes},
    {"concurrency", 0, static_cast<double>(kMaxMirrorConcurrency), Unit::count},
}};

std::string_view unit_text(Unit unit) {
  switch (unit) {
    case Unit::seconds: return " seconds";
    case Unit::bytes: return " bytes";
    case Unit::bytes_per_second: return " bytes per second";
    case Unit::count: return "";
  }
  return "";
}

bool within(const MirrorNumberBound& bound, double value) {
  // Both ends are allowed; NaN and the infinities are refused.
  return std::isfinite(value) && value >= bound.min && value <= bound.max;
}

}  // namespace

std::span<const MirrorNumberBound> mirror_number_bounds() { return kBounds; }

// The pointer refers to the constant table, so it stays valid and is not the caller's to free.
const MirrorNumberBound* mirror_number_bound(std::string_view key) {
  for (const MirrorNumberBound& bound : kBounds) {
    if (bound.key == key) return &bound;
  }
  return nullptr;
}

std::string mirror_number_text(double value) {
  // The shortest form of any double fits in 32 characters. to_chars writes no terminating zero, so
  // the end comes from written.ptr.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

std::string mirror_bound_message(const MirrorNumberBound& bound, std::string_view name, std::string_view got) {
  return std::string(name) + " must be from " + mirror_number_text(bound.min) + " to " +
         mirror_number_text(bound.max) + std::string(unit_text(bound.unit)) + " (got " + std::string(got) + ")";
}

std::optional<MirrorNumberRefusal> refuse_mirror_numbers(const MirrorOptions& o) {
  const auto check = [](std::string_view key, double value) -> std::optional<MirrorNumberRefusal> {
    const MirrorNumberBound& bound = *mirror_number_bound(key);
    if (within(bound, value)) return std::nullopt;
    return MirrorNumberRefusal{bound.key, mirror_bound_message(bound, bound.key, mirror_number_text(value))};
  };
  // Whole numbers compared whole: a double rounds the largest of them up.
  const auto check_whole = [](std::string_view key, std::uint64_t value) -> std::optional<MirrorNumberRefusal> {
    const MirrorNumberBound& bound = *mirror_number_bound(key);
    // For quota the limit is 2^50: that value passes and 2^50 + 1 is refused. There is no lower
    // check, since an unsigned value cannot be below 0.
    if (value <= static_cast<std::uint64_t>(bound.max)) return std::nullopt;
    return MirrorNumberRefusal{bound.key, mirror_bound_message(bound, bound.key, std::to_string(value))};
  };
  // Follows the table's order and stops at the first refusal, so a bad wait hides a bad quota
  // until it is corrected.
  if (auto refused = check("wait", o.wait)) return refused;
  if (auto refused = check("waitretry", o.waitretry)) return refused;
  if (auto refused = check("timeout", o.timeout)) return refused;
  if (auto refused = check_whole("limit_rate", o.limit_rate)) return refused;
  if (auto refused = check_whole("quota", o.quota)) return refused;
  if (auto refused = check_whole("max_file_size", o.max_file_size)) return refused;
  if (auto refused = check_whole("concurrency", o.concurrency)) return refused;
  return std::nullopt;
}

}  // namespace quarnel::mirror
