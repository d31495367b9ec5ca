// A log import: the access logs read for one open crawl, the known bots'
// requests kept, and the crawl's one log import replaced as a whole (summary,
// hits per URL and bot, hits per day and bot) in one transaction; then the
// log findings are recomputed from what was stored.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/records/timestamp.h"
#include "service/imports/import_records.h"
#include "service/service.h"

namespace quarnel::service {

inline constexpr std::string_view kLogImportNeedsStartUrl =
    "the crawl has no start URL: import the log into a crawl that has one";
inline constexpr std::string_view kLogImportCancelledMessage =
    "the log import was cancelled; no data was written";
// What the gzip files of one MCP import may unpack to, four times the packed
// bytes it may name: past it the rest is not read (and the answer says so),
// so a small file cannot keep the server busy for hours.
inline constexpr std::uint64_t kMaxRemoteUnpackedLogBytes = std::uint64_t{8} << 30;

// The blocking body of Service::import_logs; `sources` as in
// analysis::parse_access_logs.
ServiceResult<LogImportResult> run_log_import(OpenCrawl& crawl,
                                              const std::vector<std::filesystem::path>& paths,
                                              LogFormat format,
                                              const std::optional<std::string>& host,
                                              const LogProgress& progress, const LogCancel& cancel,
                                              core::Timestamp imported_at,
                                              const std::vector<std::filesystem::path>& sources = {},
                                              std::optional<std::uint64_t> max_unpacked_bytes = std::nullopt);

// The URL counts of the four log findings, 0 where a finding has none.
ServiceResult<std::map<std::string, std::uint64_t>> log_finding_readings(store::CrawlAccess& crawl);

}  // namespace quarnel::service
