// One stored crawl as the history list shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/crawl_facts.h"
#include "crawler/crawl_state.h"
#include "service/crawls/told_state.h"

namespace quarnel::app {

struct StoredCrawlRow {
  std::optional<std::int64_t> elapsed_secs;
  std::uint64_t elapsed_extra = 0;
  std::string path_text;
  std::string name;
  std::string start_url;
  std::string created_text;  // local time, "%Y-%m-%d %H:%M"
  std::string file_text;
  std::uint64_t pages = 0;
  std::uint64_t size_bytes = 0;
  std::optional<std::uint8_t> health_score;
  // A crawl without internal HTML pages: why its start URL gave none.
  std::optional<core::StartProblem> start_problem;
  bool resumable = false;
  // Paused with no job running for it: stopped with URLs left, or left off
  // when the program quit. Resume goes on with it.
  bool stopped = false;
  bool is_loaded = false;
  std::uint8_t selection = 2;
  crawler::CrawlState state = crawler::CrawlState::idle;
  // What the service tells of the crawl (told_state.h); none from a backend
  // without crawl files, whose rows are told by their state alone.
  std::optional<service::ToldState> told;
  friend bool operator==(const StoredCrawlRow&, const StoredCrawlRow&) = default;
};

}  // namespace quarnel::app
