// What many handlers share: trimming, paging bounds, the id readers of the
// tab, bulk-export and report families, and the failure of a service call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/export_options/export_ids.h"
#include "core/json/enum.h"
#include "core/json/value.h"
#include "core/result.h"
#include "core/text/unicode.h"
#include "mcp/server/session_handler.h"
#include "mcp/server/tool_error_text.h"
#include "mcp/server/tool_outcome.h"
#include "service/runtime/blocking.h"
#include "service/service.h"

namespace quarnel::mcp {

inline std::string trimmed(std::string_view text) { return std::string(core::text::trim_white_space(text)); }

// Absent: the default; 0 counts as 1; above the maximum: the maximum.
inline std::uint64_t page_limit(const std::optional<std::uint64_t>& limit, std::uint64_t fallback,
                                std::uint64_t maximum) {
  const std::uint64_t value = limit.value_or(fallback);
  return value == 0 ? 1 : value > maximum ? maximum : value;
}

// offset + returned while below the total, else null.
inline core::json::Value next_offset(std::uint64_t offset, std::uint64_t returned, std::uint64_t total) {
  const std::uint64_t next = offset + returned;
  return next < total ? core::json::Value(next) : core::json::Value();
}

// A profile read off the asynchronous workers: a file is read.
inline Awaitable<service::ServiceResult<core::CrawlConfig>> load_profile(const service::Service& service,
                                                                         std::string name) {
  auto load = [service, name = std::move(name)] { return service.load_profile(name); };
  co_return co_await service::on_blocking_pool(service.blocking(), std::move(load));
}

inline ToolOutcome service_failure(service::ServiceError error) {
  return ToolOutcome::error(error_text(std::move(error)));
}

// The trimmed text read as one id of the family; the refusal quotes the
// text as received and lists every id in catalogue order.
template <class Id>
core::Result<Id, std::string> parse_family_id(std::string_view word, std::string_view text) {
  const auto& names = core::json::JsonEnum<Id>::names;
  const std::string_view key = core::text::trim_white_space(text);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return static_cast<Id>(i);
  }
  std::string all;
  for (std::string_view name : names) {
    if (!all.empty()) all += ", ";
    all += name;
  }
  return core::fail("invalid " + std::string(word) + " '" + std::string(text) + "'. Valid values: " + all);
}

inline core::Result<core::Tab, std::string> parse_tab_id(std::string_view text) {
  return parse_family_id<core::Tab>("tab", text);
}
inline core::Result<core::BulkExportId, std::string> parse_bulk_export_id(std::string_view text) {
  return parse_family_id<core::BulkExportId>("bulk export", text);
}
inline core::Result<core::ReportId, std::string> parse_report_id(std::string_view text) {
  return parse_family_id<core::ReportId>("report", text);
}

}  // namespace quarnel::mcp
