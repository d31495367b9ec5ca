// The entries of the listing tools: small JSON objects, members in the order
// the tools document, built from what the service returned.
#pragma once

#include <cstdint>
#include <vector>

#include "core/json/value.h"
#include "plugins/host.h"
#include "service/crawls/crawl_records.h"
#include "service/mirror/mirror_jobs.h"
#include "store/damaged_records.h"
#include "store/finding.h"

namespace quarnel::mcp {

// The first `limit` crawls, each trimmed at 300 characters (a file that is
// not open has no `crawl_id`).
core::json::Array crawl_entries(const std::vector<service::CrawlSummary>& crawls, std::uint64_t limit);
core::json::Value plugin_entry(const plugins::PluginInfo& plugin);
// The answer of get_inlinks / get_outlinks: one page of links, trimmed at
// 200 characters, `next_offset` null on the last page and on a page that
// returned nothing.
core::json::Value links_answer(const std::string& crawl_id, const std::string& url, std::string_view direction,
                               const service::LinkPage& page);
// One mirror job: its state, counters and times, its error, its report
// (lists capped at 10) when asked for and present, a hint while it runs;
// texts cut at 300 characters.
core::json::Value mirror_job_answer(const service::MirrorJob& job, bool include_report);
// {paths, rows}: the files an export wrote and its row count.
core::json::Value file_answer(const std::vector<std::filesystem::path>& files, std::uint64_t rows);
// With the stored values an export passed over as damaged: {paths, rows,
// warning, left_out}, where `warning` counts them as the console does and
// `left_out` names the first kMaxLeftOutListed ({url, what, error}; url
// null when not known). Without any, the file answer alone.
inline constexpr std::size_t kMaxLeftOutListed = 100;
core::json::Value file_answer(const std::vector<std::filesystem::path>& files, std::uint64_t rows,
                              const std::vector<store::DamagedRecord>& left_out);
// {url, detail}; detail null when the finding recorded none.
core::json::Array issue_url_entries(const std::vector<store::Finding>& rows);

}  // namespace quarnel::mcp
