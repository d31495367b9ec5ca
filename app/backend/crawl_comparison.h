// Two stored crawls compared: the changed, new and removed URLs with the
// summary counts the compare screen shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::app {

// One change of a changed URL with the value before and after, as texts.
struct ComparisonValue {
  std::string kind;  // "title_changed", ...
  std::string before;
  std::string after;
  friend bool operator==(const ComparisonValue&, const ComparisonValue&) = default;
};

struct ComparisonRow {
  std::string url;
  // The URL's change kinds joined by "," ("title_changed,h1_changed"), "New" or "Removed".
  std::string change;
  // Of a changed URL, its changes in the same order; empty for a new or removed one.
  std::vector<ComparisonValue> values;
  friend bool operator==(const ComparisonRow&, const ComparisonRow&) = default;
};

struct CrawlComparison {
  std::vector<ComparisonRow> rows;  // changed, then new, then removed
  std::uint64_t baseline_urls = 0;
  std::uint64_t current_urls = 0;
  std::uint64_t new_urls = 0;
  std::uint64_t removed_urls = 0;
  std::uint64_t titles_changed = 0;
  std::uint64_t content_changed = 0;
  std::uint64_t status_changed = 0;
  std::uint64_t issues_fixed = 0;
  std::uint64_t issues_new = 0;
  std::uint64_t total_changes = 0;
  // Findings of imported server logs are left out of fixed and new because
  // only one of the two crawls has the import.
  bool imported_findings_left_out = false;
  // A crawl of the pair that has not finished (running, paused, stopped,
  // analysing or failed) has not had its analysis: what only the analysis
  // computes (link counts, the site's findings) is not compared, and an
  // address it has not reached is not counted as removed (current) or new
  // (baseline). Those figures are 0 here and not shown as changes.
  bool baseline_unfinished = false;
  bool current_unfinished = false;
  bool partial() const { return baseline_unfinished || current_unfinished; }
  friend bool operator==(const CrawlComparison&, const CrawlComparison&) = default;
};

}  // namespace quarnel::app
