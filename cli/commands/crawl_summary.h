// The crawl command's progress line and the summary it prints when the
// crawl is over: aligned text lines, or one JSON record with --json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands/cli_error.h"
#include "core/records/crawl_facts.h"
#include "core/records/page_render.h"
#include "crawler/crawl_state.h"
#include "service/crawls/told_state.h"

namespace quarnel::cli {

// "Running", "Finished", ... as text output names the states.
std::string_view state_name(crawler::CrawlState state);
// "running", "finished", ... as JSON names them.
std::string_view state_json_name(crawler::CrawlState state);

// "[crawling] 120 crawled, 48 queued, 2 errors, 7.5 URLs/s, 1m05s"; the
// label is "paused", "analysing {analysis}" or "crawling" by the state.
std::string progress_line(crawler::CrawlState state, const crawler::CrawlProgress& progress,
                          std::string_view analysis_label);

struct IssueTotals {
  std::uint64_t total_urls = 0;
  std::uint64_t errors = 0;
  std::uint64_t notices = 0;
  std::uint64_t improvements = 0;
  std::optional<std::uint8_t> health_score;
  // A crawl without internal HTML pages: why its start URL gave none.
  std::optional<core::StartProblem> start_problem;
};

struct ImportOutcome {
  std::string source;
  std::filesystem::path file;
  std::uint64_t rows_read = 0;
  std::uint64_t rows_matched = 0;
  std::uint64_t rows_not_in_crawl = 0;
  std::uint64_t rows_skipped = 0;
  std::uint64_t url_column = 0;
  std::string url_column_name;
  std::optional<std::uint64_t> priority_column;
  std::optional<std::string> priority_column_name;
};

struct CrawlSummary {
  std::string id;
  std::filesystem::path file;
  // How the engine ended the run.
  crawler::CrawlState state = crawler::CrawlState::idle;
  // What is told of the crawl, as every program tells it (told_state.h):
  // the text's and the JSON's state, its pages and errors, and whether the
  // finding totals are known.
  service::ToldState told;
  bool interrupted = false;
  // The crawl's file left its name under it (moved away, deleted, replaced):
  // nothing resumes it there.
  bool file_lost = false;
  crawler::CrawlProgress stats;
  // A crawl that renders its pages: what the browser made of them.
  std::optional<core::RenderTally> render;
  std::optional<IssueTotals> issues;
  std::vector<std::filesystem::path> exports;
  std::optional<ImportOutcome> import;
  std::optional<std::filesystem::path> saved;
  std::optional<std::string> error;
};

std::vector<std::string> summary_lines(const CrawlSummary& summary);
// Fails with "path contains invalid UTF-8 characters" for such a path.
core::Result<std::string, CliError> summary_json(const CrawlSummary& summary);

Done print_summary(const CrawlSummary& summary, bool json);

}  // namespace quarnel::cli
