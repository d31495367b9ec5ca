// The records of crawl runs and queries that the service hands its front
// ends: a crawl's job snapshot, the rows of the crawl list, the pages of the
// URL grid, the filter tree, URL details, the analysis readings and the
// finding summary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/export_options/export_ids.h"
#include "core/json/json.h"
#include "core/json/value.h"
#include "core/records/crawl_facts.h"
#include "core/records/page_record.h"
#include "core/records/page_render.h"
#include "core/records/timestamp.h"
#include "crawler/crawl_state.h"
#include "export/crawl_overview.h"
#include "service/crawls/told_state.h"
#include "store/bot_hits.h"
#include "store/finding.h"
#include "store/link_figures.h"
#include "store/links_read.h"
#include "store/url_grid.h"

namespace quarnel::service {

using crawler::CrawlProgress;
using crawler::CrawlState;

// --- Job control -----------------------------------------------------------

inline constexpr std::size_t kSummaryStartUrls = 20;

struct CrawlConfigSummary {
  std::optional<std::uint64_t> max_urls;
  std::vector<std::string> start_urls;  // the first 20
  std::optional<std::uint32_t> max_depth;
  std::uint64_t threads = 0;
  core::CrawlMode mode = core::CrawlMode::site;
  core::RenderMode render = core::RenderMode::text_only;
  friend bool operator==(const CrawlConfigSummary&, const CrawlConfigSummary&) = default;
};

struct CrawlStatus {
  CrawlConfigSummary config;
  std::string crawl_id;
  std::string name;
  std::filesystem::path file;
  std::filesystem::path plugin_data_file;
  std::optional<std::string> error;
  // Why `error` failed the crawl, as a code a front end words.
  crawler::Failure failure;
  CrawlProgress progress;
  // For a crawl that renders its pages, from the first page stored: how
  // many the browser rendered and how many it failed, with the first error.
  std::optional<core::RenderTally> render;
  std::uint64_t frontier_pending = 0;
  std::optional<core::Timestamp> created;
  bool resumable = false;
  bool interrupted = false;
  bool needs_analysis = false;
  // Another process runs the crawl (it holds the run lock): `state` is the
  // one it stored, and nothing here may resume, pause, stop or delete it.
  bool running_elsewhere = false;
  CrawlState state = CrawlState::idle;
  // What every program tells of the crawl (told_state.h): read this, not
  // the fields above.
  ToldState told;
};

// The state shown to a person: a run stopped with URLs left ends finished
// in the engine, but reads as paused, like a run the program left off, so
// that it offers Resume rather than passing for a complete crawl.
inline CrawlState shown_state(CrawlState state, bool resumable) {
  return state == CrawlState::finished && resumable ? CrawlState::paused : state;
}
inline CrawlState shown_state(const CrawlStatus& status) { return shown_state(status.state, status.resumable); }
// A crawl no job runs for that can go on: a run stopped with URLs left, or
// one the program left off while it ran or was paused. It shows as paused
// (Resume goes on with it), but nothing is running: no live figures, and
// nothing to stop or to ask about before quitting.
inline bool stopped_short(const CrawlStatus& status) {
  return (status.state == CrawlState::finished && status.resumable) ||
         (status.state == CrawlState::paused && status.interrupted);
}
// The figures shown: a crawl stopped short has no rate and no workers,
// whatever its last run left in them.
inline CrawlProgress shown_progress(const CrawlStatus& status) {
  CrawlProgress progress = status.progress;
  if (stopped_short(status)) {
    progress.urls_per_sec = 0;
    progress.active_threads = 0;
  }
  return progress;
}

// --- Crawl files -------------------------------------------------------------

struct CrawlId {
  std::string id;
};
struct CrawlPath {
  std::filesystem::path path;
};
using CrawlTarget = std::variant<CrawlId, CrawlPath>;

struct CrawlSummary {
  std::optional<std::string> crawl_id;
  std::string name;
  bool open = false;
  CrawlState state = CrawlState::idle;
  std::uint64_t pages = 0;
  std::string start_url;
  core::Timestamp created{};  // the Unix epoch when unknown
  std::filesystem::path path;
  std::uint64_t size_bytes = 0;
  std::optional<std::uint64_t> elapsed_secs;
  std::optional<std::uint8_t> health_score;
  // Why a crawl without internal HTML pages reached none.
  std::optional<core::StartProblem> start_problem;
  // Paused with no job running for it (crawl_outcome.h).
  bool stopped = false;
  // What every program tells of the crawl (told_state.h); the record's JSON
  // names its state by it.
  ToldState told;
};

// --- URL and filter queries --------------------------------------------------

inline constexpr std::uint64_t kMaxRowsPerQuery = 10000;

struct UrlQuery {
  // None: the filter alone decides, and with no filter either the internal
  // HTML pages are listed.
  std::optional<core::Tab> tab;
  std::optional<std::string> filter;
  std::optional<std::string> search;
  std::optional<std::string> sort_by;
  bool sort_desc = false;
  std::uint64_t offset = 0;
  std::uint64_t limit = 100;  // 0 is read as 1, above 10000 as 10000
};

struct UrlPage {
  std::vector<store::PageRow> rows;
  std::uint64_t total = 0;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
  // The rows' link figures that hold a value; the others are not computed
  // yet, whatever the rows say.
  store::LinkFigures link_figures = store::LinkFigures::all;
};

struct FilterCount {
  std::string id;
  std::string label;
  std::uint64_t count = 0;
  bool is_finding = false;
  friend bool operator==(const FilterCount&, const FilterCount&) = default;
};

struct TabFilters {
  std::string tab;  // the tab key, or "plugins"
  std::string label;
  std::vector<FilterCount> filters;
  std::uint64_t count = 0;
};

// The grid label and base filter of each tab, in Tab order.
std::string_view service_tab_label(core::Tab tab);
std::string_view tab_base_filter(core::Tab tab);

// --- URL details ---------------------------------------------------------------

struct LinkPage {
  std::vector<core::Link> rows;
  std::uint64_t total = 0;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
};

struct PluginColumnValue {
  std::string plugin;
  std::string key;
  std::string label;
  core::json::Value value;
};

struct ImportedValueRow {
  std::string source;
  std::string column;
  std::string value;
  std::optional<double> number;
  friend bool operator==(const ImportedValueRow&, const ImportedValueRow&) = default;
};

struct UrlDetails {
  core::PageRecord page;
  std::optional<store::PageRow> row;
  std::vector<store::Finding> findings;
  LinkPage inlinks;
  LinkPage outlinks;
  std::vector<PluginColumnValue> plugin_columns;
  std::vector<ImportedValueRow> imported;
  std::vector<store::BotHit> bot_hits;
  // As in UrlPage: of `page` and `row`, and of the inlink count.
  store::LinkFigures link_figures = store::LinkFigures::all;
};

struct UrlFinding {
  std::string id;
  std::string label;
  std::string description;
  std::string fix;
  std::optional<std::string> detail;
  std::uint8_t kind = 0;      // Error 0, Notice 1, Improvement 2
  std::uint8_t priority = 0;  // Low 0, Medium 1, High 2
  friend bool operator==(const UrlFinding&, const UrlFinding&) = default;
};

// --- Analysis readings -----------------------------------------------------------

struct DirectoryNode {
  std::string path;
  std::string name;
  std::uint64_t pages = 0;
  std::uint64_t indexable = 0;
  std::uint64_t depth = 0;
  std::uint16_t worst_status = 200;  // the worst status of a URL inside it
  std::uint64_t urls = 0;             // every internal URL inside it, pages or not
  friend bool operator==(const DirectoryNode&, const DirectoryNode&) = default;
};

struct TimeBucket {
  std::optional<std::uint64_t> upper;
  std::uint64_t lower = 0;
  std::uint64_t count = 0;
  friend bool operator==(const TimeBucket&, const TimeBucket&) = default;
};

// --- Overview and finding summary ---------------------------------------------------

using exporting::CrawlOverview;
using exporting::HealthLevel;

struct IssueEntry {
  std::optional<double> priority_sum;
  std::string id;
  std::string tab;
  std::string tab_label;
  std::string label;
  std::string description;
  std::string fix;
  std::optional<std::string> plugin;
  std::uint64_t urls = 0;
  double share = 0;
  std::uint8_t kind = 0;
  std::uint8_t priority = 0;
};

struct IssueSummary {
  std::vector<IssueEntry> issues;
  std::optional<std::string> priority_source;
  std::optional<std::string> priority_column;
  std::uint64_t html_pages = 0;
  std::uint64_t total_urls = 0;  // every URL of the crawl: the base of the console's shares
  std::uint64_t errors = 0;
  std::uint64_t notices = 0;
  std::uint64_t improvements = 0;
};

// One page of the URLs of one finding. A URL with two details gives two
// rows but counts once in `total`.
struct IssueUrlsPage {
  std::string issue_id;
  std::vector<store::Finding> rows;
  std::uint64_t total = 0;  // distinct URLs after the exclusions
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
};

inline constexpr std::uint64_t kMaxIssueUrlsPage = 10000;

}  // namespace quarnel::service

namespace quarnel::service {

struct UrlChangeRow {
  std::string kind;  // one of the ten change kinds
  std::string before;
  std::string after;
  friend bool operator==(const UrlChangeRow&, const UrlChangeRow&) = default;
};

struct ChangedUrl {
  std::string url;
  std::vector<UrlChangeRow> changes;
  friend bool operator==(const ChangedUrl&, const ChangedUrl&) = default;
};

struct CrawlComparison {
  std::vector<std::string> new_urls;
  std::vector<std::string> removed_urls;
  std::vector<ChangedUrl> changed;
  // Always 12 entries; no count for a kind a crawl of the pair has not
  // computed the figure of.
  std::vector<std::pair<std::string, std::optional<std::uint64_t>>> counts;
  std::uint64_t unchanged = 0;
  // A crawl of the pair that did not go well (ToldState::ok: stopped short,
  // failed, never run) has partial figures: an address only the other has
  // may be one it had not reached. The URLs that would count as new (older
  // crawl partial) or removed (newer crawl partial) are then not known:
  // their lists are empty and their counts none.
  bool older_partial = false;
  bool newer_partial = false;
  // The URLs of each crawl, whole or partial.
  std::uint64_t older_urls = 0;
  std::uint64_t newer_urls = 0;
};

// "The baseline crawl has not run to its end: ..." for a comparison with a
// partial crawl, the note the window shows too; empty for a whole one.
std::string partial_comparison_note(const CrawlComparison& comparison);

}  // namespace quarnel::service

namespace quarnel::core::json {

// The console calls it StoredCrawl.
template <>
struct JsonRecord<service::CrawlSummary> {
  static RecordDesc<service::CrawlSummary> describe();
};

template <>
struct JsonRecord<service::UrlPage> {
  static RecordDesc<service::UrlPage> describe();
};

}  // namespace quarnel::core::json
