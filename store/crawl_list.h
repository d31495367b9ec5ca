// The crawl files of a folder with a summary of each, newest first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/records/crawl_facts.h"
#include "core/records/page_render.h"
#include "store/meta.h"
#include "store/store_error.h"

namespace quarnel::store {

struct CrawlSummary {
  std::filesystem::path path;
  std::string start_url;
  UtcTime created_at;  // 1970-01-01T00:00:00Z when absent or unreadable
  CrawlState state = CrawlState::idle;
  std::uint64_t page_count = 0;
  std::uint64_t size_bytes = 0;
  std::optional<std::uint64_t> elapsed_secs;
  std::optional<std::uint8_t> health_score;
  std::optional<core::StartProblem> start_problem;  // a crawl that reached no page
  // Frontier rows still queued or in flight, and the configured URL limit:
  // what tells a stopped crawl from a complete one.
  std::uint64_t frontier_pending = 0;
  std::optional<std::uint64_t> max_urls;
  // The file's analysis marker (link_figures.h reads it), its pages with an
  // error status or no answer, and what the browser made of its pages.
  std::optional<std::string> analysis_marker;
  std::uint64_t error_pages = 0;
  std::optional<core::RenderTally> render;
  // Why its last run failed (CrawlFile::run_error).
  std::optional<std::string> run_error;
};

// A missing folder gives an empty list; a file that cannot be read is
// skipped with a warning; files of other schema versions are listed.
StoreResult<std::vector<CrawlSummary>> list_crawl_files(const std::filesystem::path& folder);

}  // namespace quarnel::store
