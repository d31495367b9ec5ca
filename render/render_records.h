// The small records of a rendered page: console messages, uncaught errors,
// network requests and timings, with their JSON form (every key written, an
// absent value as null) and the one-line console text; and the reading of
// the in-page performance and accessibility results into the crawl's
// PerfMetrics and AxeViolation records. Reading never fails: a value of the
// wrong type falls back to the field's default.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/records/axe_violation.h"
#include "core/records/perf_metrics.h"

namespace quarnel::render {

enum class ConsoleLevel : std::uint8_t { debug, log, info, warning, error };
enum class ConsoleSource : std::uint8_t { console, exception, network, security, browser };

struct ConsoleMessage {
  ConsoleLevel level = ConsoleLevel::log;
  ConsoleSource source = ConsoleSource::console;
  std::string text;  // the first line only
  std::optional<std::string> url;
  std::optional<std::uint32_t> line;    // zero-based
  std::optional<std::uint32_t> column;  // zero-based
  friend bool operator==(const ConsoleMessage&, const ConsoleMessage&) = default;
};

struct PageError {
  std::string message;
  std::optional<std::string> stack;  // the exception's whole description
  std::optional<std::string> url;
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> column;
  friend bool operator==(const PageError&, const PageError&) = default;
};

struct RequestRecord {
  std::string url;  // with the fragment when the request had one
  std::string method;
  std::string resource_type;  // "Document", "Script", "XHR", ...
  std::optional<std::uint16_t> status;
  std::optional<std::string> mime_type;
  bool blocked = false;  // refused by the interception or by the browser
  std::optional<std::string> failed;
  bool from_cache = false;
  std::optional<std::uint64_t> encoded_bytes;
  std::optional<std::string> document_url;
  friend bool operator==(const RequestRecord&, const RequestRecord&) = default;
};

struct RenderTimings {
  std::uint64_t navigation_ms = 0;
  std::uint64_t load_ms = 0;
  std::uint64_t wait_ms = 0;
  std::uint64_t total_ms = 0;
  friend bool operator==(const RenderTimings&, const RenderTimings&) = default;
};

// "[error] boom (app.js:10:5)"; "[exception] ..." for uncaught exceptions.
std::string format_console_line(const ConsoleMessage& message);

// The page's PerfMetrics: the performance result's timings (none at all for
// an error object or no result) and the aggregates of the requests that
// were neither blocked nor failed.
std::optional<core::PerfMetrics> perf_metrics_from_json(const std::optional<core::json::Value>& result,
                                                        const std::vector<RequestRecord>& requests,
                                                        bool throttled);

// One AxeViolation per element of the result's "violations" array.
std::vector<core::AxeViolation> axe_violations_from_json(const core::json::Value& result);

}  // namespace quarnel::render

namespace quarnel::core::json {

template <>
struct JsonEnum<render::ConsoleLevel> {
  static constexpr std::array<std::string_view, 5> names = {"debug", "log", "info", "warning", "error"};
};
template <>
struct JsonEnum<render::ConsoleSource> {
  static constexpr std::array<std::string_view, 5> names = {"console", "exception", "network", "security",
                                                            "browser"};
};
template <>
struct JsonRecord<render::ConsoleMessage> {
  static RecordDesc<render::ConsoleMessage> describe();
};
template <>
struct JsonRecord<render::PageError> {
  static RecordDesc<render::PageError> describe();
};
template <>
struct JsonRecord<render::RequestRecord> {
  static RecordDesc<render::RequestRecord> describe();
};
template <>
struct JsonRecord<render::RenderTimings> {
  static RecordDesc<render::RenderTimings> describe();
};

}  // namespace quarnel::core::json
