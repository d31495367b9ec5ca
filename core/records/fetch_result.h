// FetchResult: what fetching one URL (and, when the crawl renders pages,
// loading it in the browser) gave. The fetcher fills the first thirteen
// fields, the renderer the last six. It is stored only inside a PageRecord.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json.h"
#include "core/records/axe_violation.h"
#include "core/records/perf_metrics.h"
#include "core/records/redirect_hop.h"

namespace quarnel::core {

// Why a fetch failed. Stored by its name, in JSON and in the pages table.
enum class FetchErrorKind : std::uint8_t {
  dns,
  connection_refused,
  timeout,
  tls,
  too_large,
  blocked_by_robots,  // recorded with status 0 and "Blocked by robots.txt"
  other,
};

using Header = std::pair<std::string, std::string>;  // name, value
using Bytes = std::vector<std::uint8_t>;             // JSON: an array of 0..255
using FetchError = std::pair<FetchErrorKind, std::string>;  // kind, message

// The name the pages table keeps ("timeout"), and back; none for a name
// that is not one of the seven.
std::string_view fetch_error_kind_name(FetchErrorKind kind);
std::optional<FetchErrorKind> fetch_error_kind_from_name(std::string_view name);

inline constexpr std::string_view kBlockedByRobotsMessage = "Blocked by robots.txt";

struct FetchResult {
  std::string url;        // as requested
  std::string final_url;  // after the redirect chain
  std::uint16_t status = 0;  // 0 when no response came
  std::string status_text;
  std::vector<Header> headers;  // in the order received; names may repeat
  std::vector<Header> request_headers;
  std::vector<std::string> cookies;  // each whole Set-Cookie text
  std::optional<std::string> content_type;
  Bytes body;
  std::uint64_t size_bytes = 0;  // as counted by the fetcher; may differ from body.size()
  std::vector<RedirectHop> redirect_chain;
  std::uint64_t response_ms = 0;
  std::optional<FetchError> error;
  std::optional<std::string> rendered_html;
  std::optional<Bytes> screenshot_png;
  std::vector<std::string> console_log;
  std::optional<PerfMetrics> perf;
  std::vector<AxeViolation> axe_violations;
  std::vector<std::pair<std::string, std::string>> script_results;

  friend bool operator==(const FetchResult&, const FetchResult&) = default;
};

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonEnum<FetchErrorKind> {
  static constexpr std::array<std::string_view, 7> names = {
      "dns", "connection_refused", "timeout", "tls", "too_large", "blocked_by_robots", "other"};
};

template <>
struct JsonRecord<FetchResult> {
  static RecordDesc<FetchResult> describe();
};

}  // namespace quarnel::core::json
