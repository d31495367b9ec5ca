// What the demo backend holds: the one state record behind the state lock,
// and the parts that have locks of their own (event subscribers, notices,
// finished jobs, scenarios and card decisions) or are plain atomics. No two
// of these locks are ever held together, and no thread sleeps while it holds
// one. The simulated activities (crawl runs, counts, downloads, schedule
// runs) each run on a short-lived thread that shares this core.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/backend.h"
#include "app/backend/demo/demo_clock.h"

namespace quarnel::app::demo {

inline constexpr std::string_view kDemoDataDir = "~/Library/Application Support/Quarnel";

// One stored crawl of the demo's history.
struct DemoCrawl {
  std::string id;
  std::string name;
  std::string start_url;
  std::string started;  // "%Y-%m-%d %H:%M"
  std::string path;
  std::uint64_t duration_secs = 0;
  std::uint64_t issues = 0;
  std::uint64_t pages = 0;
  std::uint64_t size_bytes = 0;
  std::uint8_t health = 100;
  bool resumable = false;
  core::CrawlMode mode = core::CrawlMode::site;
  CrawlState state = CrawlState::finished;
};

DemoCrawl make_demo_crawl(std::string id, std::string start_url, std::string started, std::uint64_t duration_secs,
                          std::uint64_t pages, std::uint64_t issues, std::uint64_t size_bytes, CrawlState state,
                          core::CrawlMode mode, bool resumable);

using RowList = std::shared_ptr<const std::vector<std::uint32_t>>;

struct RowCacheEntry {
  std::uint64_t page_count = 0;
  std::string filter;
  std::string search;  // lower-cased
  std::optional<std::pair<std::uint8_t, bool>> sort;  // column, ascending
  RowList rows;
};

// A run's change summary, as the scheduler screen shows it.
struct DemoScheduleChanges {
  std::vector<std::string> reasons;
  std::string baseline;
  std::uint64_t errors_before = 0, errors_after = 0, notices_before = 0, notices_after = 0,
                improvements_before = 0, improvements_after = 0, new_findings = 0, resolved_findings = 0,
                lost_indexable = 0, new_broken = 0;
  std::optional<std::uint8_t> health_before, health_after;
  bool regression = false;
};

struct DemoSchedule {
  service::ScheduleRow row;
  std::optional<DemoScheduleChanges> changes;
};

struct DemoLogImport {
  std::vector<store::BotHitRow> rows;  // robots_blocked set per canned row
  service::LogImportResult report;
};

template <class T>
struct PageCountCache {
  std::uint64_t stamp = 0;
  std::optional<T> value;
};

struct DemoState {
  core::CrawlConfig config;
  DesktopSettings settings;
  std::string start_url;
  std::vector<std::uint64_t> filter_counts;
  std::vector<RowCacheEntry> row_cache;  // oldest first, at most 6
  std::vector<DemoCrawl> crawls;         // newest first
  McpServerStatus mcp;
  std::vector<MirrorJobRow> mirrors;  // newest first
  // The run of each job that may count its files: a resumed job's earlier
  // run, still between two files, stops.
  std::map<std::string, std::uint64_t> mirror_runs;
  std::vector<DemoSchedule> schedules;
  std::vector<PluginRow> plugins;
  std::vector<ImportedSourceRow> imported_sources;
  std::optional<core::ImportRef> priority_column;
  std::optional<DemoLogImport> log_import;
  PageCountCache<std::vector<DirectoryNode>> directory_tree_cache;
  PageCountCache<std::vector<HistogramBar>> histogram_cache;
  BrowserStatus chromium = browser_status::NotInstalled{};
  std::optional<std::chrono::steady_clock::time_point> started_at;
  std::uint64_t page_count = 4800;
  CrawlProgress progress;
  std::uint64_t counted_pages = 0;
  std::optional<std::pair<std::uint64_t, std::shared_ptr<const std::vector<store::BrokenLinkRow>>>> broken_links_cache;
  CrawlState crawl_state = CrawlState::finished;
  // Paused with no run going on: stopped with pages left, or an opened
  // paused crawl. Resume goes on with `run_config`.
  bool stopped = false;
  // The configuration of the run going on or stopped last.
  core::CrawlConfig run_config;
};

struct ScenarioStore {
  std::vector<store::Scenario> scenarios;
  std::map<std::pair<std::string, std::string>, bool> decisions;  // (url, key) -> accepted
};

// Everything the backend and its threads share.
struct DemoCore {
  explicit DemoCore(std::shared_ptr<DemoClock> clock) : clock(std::move(clock)) {}

  std::shared_ptr<DemoClock> clock;

  std::mutex state_mutex;
  DemoState state;

  std::mutex subscribers_mutex;
  std::vector<CrawlEventSender> subscribers;

  std::atomic<bool> paused{false};
  std::atomic<bool> stop_requested{false};
  std::atomic<std::uint64_t> run_generation{0};
  // Set when the backend goes away: every simulated activity ends at its next step.
  std::atomic<bool> closing{false};

  std::mutex errors_mutex;
  std::vector<FinishedJob> errors;  // finished jobs, oldest first

  std::mutex notices_mutex;
  std::vector<Notice> notices;

  std::mutex scenarios_mutex;
  ScenarioStore scenario_store;

  std::atomic<std::uint64_t> next_id{1};
  std::atomic<bool> background_service_installed{false};

  void emit_event(const CrawlEvent& event);
  std::uint64_t take_id() { return next_id.fetch_add(1); }
  std::chrono::system_clock::time_point wall_now() { return clock->wall_now(); }
};

// Forgets what was derived from the loaded crawl: counts, row lists, the
// directory tree and the histogram (the broken links keep their stamp).
void reset_loaded_crawl(DemoState& state);

// As a real crawl's: outlinks are counted as the pages are stored, the
// other link figures come with the analysis at the end of a run that was
// not stopped.
LinkFigures demo_link_figures(const DemoState& state);

// A 32-digit lower-case hexadecimal token from a random source.
std::string make_demo_token();

// Milliseconds since the epoch, as the store's records keep time.
store::DateTime to_store_time(std::chrono::system_clock::time_point t);

}  // namespace quarnel::app::demo
