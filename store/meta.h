// The meta table's values: one text per fixed key, and the crawl state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/enum.h"
#include "store/sqlite/sqlite.h"
#include "store/store_error.h"

namespace quarnel::store {

enum class CrawlState : std::uint8_t { idle, running, paused, analysing, finished, failed };

std::string_view state_text(CrawlState state);
// Exactly one of the six texts, compared with case.
std::optional<CrawlState> parse_crawl_state(std::string_view text);
// The meta readers' rule: absent or any other text is idle.
CrawlState crawl_state_or_idle(const std::optional<std::string>& text);

// An unsigned 64-bit decimal: an optional leading "+", then only digits, no
// overflow; anything else is none.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

StoreResult<std::optional<std::string>> get_meta(sqlite::Connection& connection,
                                                 std::string_view key);
StoreResult<void> put_meta(sqlite::Connection& connection, std::string_view key,
                           std::string_view value);
StoreResult<void> delete_meta(sqlite::Connection& connection, std::string_view key);

// The current UTC time as RFC 3339 with "+00:00" and as many fractional
// digits (0, 3, 6 or 9) as the value needs.
std::string rfc3339_now();
std::string rfc3339_utc(std::int64_t seconds, std::uint32_t nanos);
// RFC 3339 date-time with any offset, as UTC seconds and nanoseconds.
struct UtcTime {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
  friend auto operator<=>(const UtcTime&, const UtcTime&) = default;
};
std::optional<UtcTime> parse_rfc3339(std::string_view text);

}  // namespace quarnel::store

namespace quarnel::core::json {
template <>
struct JsonEnum<store::CrawlState> {
  static constexpr std::array<std::string_view, 6> names = {
      "idle", "running", "paused", "analysing", "finished", "failed"};
};
}  // namespace quarnel::core::json
