// Two crawls of one site compared URL by URL (new, removed and changed URLs
// with ten page facts before and after), and the change summary of a
// scheduled crawl against its baseline: health, finding counts by kind,
// new, resolved and worsened findings, and the reasons for a regression.
// Both crawls are read through their readers only; one small snapshot per
// URL is held, never the page records.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/page_snapshot.h"
#include "store/crawl_reader.h"
#include "store/link_figures.h"

namespace quarnel::analysis {

enum class ChangeKind : std::uint8_t {
  status_code_changed,
  indexability_changed,
  title_changed,
  meta_description_changed,
  h1_changed,
  word_count_changed,
  crawl_depth_changed,
  inlinks_changed,
  outlinks_changed,
  structured_data_changed,
};
inline constexpr std::size_t kChangeKinds = 10;
std::string_view change_kind_name(ChangeKind kind);
// Whether the old and new values of a change of the kind of that name are
// whole numbers in decimal ("" standing for none): status codes, word
// counts, depths and link counts.
bool change_values_are_numbers(std::string_view kind_name);

struct FieldChange {
  ChangeKind kind = ChangeKind::status_code_changed;
  std::string old_value;
  std::string new_value;
  friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

struct UrlChange {
  std::string url;
  std::vector<FieldChange> changes;  // in check order
  friend bool operator==(const UrlChange&, const UrlChange&) = default;
};

struct CrawlDiff {
  std::vector<std::string> new_urls;      // sorted by bytes
  std::vector<std::string> removed_urls;  // sorted by bytes
  std::vector<UrlChange> changed;         // sorted by URL
  std::uint64_t unchanged = 0;
  // The kinds left out because a crawl of the pair has not computed their
  // figure yet (its analysis has not run): inlinks, or outlinks in a file
  // that did not count them as its pages were stored.
  std::vector<ChangeKind> not_compared;
};

// A kind that was not compared has no count.
using ChangeCounts = std::vector<std::pair<std::string, std::optional<std::uint64_t>>>;

// The baseline first, then the current crawl.
store::StoreResult<CrawlDiff> diff_crawls(store::CrawlReader& baseline, store::CrawlReader& current);
// Always 12 pairs: "new_urls", "removed_urls", then one per change kind.
ChangeCounts diff_counts(const CrawlDiff& diff);
// The changes between two snapshots of one URL, in check order.
std::vector<FieldChange> snapshot_changes(const PageSnapshot& before, const PageSnapshot& after);

struct FindingRef {
  std::string url;
  std::string issue_id;
  friend bool operator==(const FindingRef&, const FindingRef&) = default;
};

struct WorsenedFinding {
  std::string issue_id;
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  friend bool operator==(const WorsenedFinding&, const WorsenedFinding&) = default;
};

struct ChangeSummary {
  std::optional<std::uint8_t> health_before;
  std::optional<std::uint8_t> health_after;
  std::uint64_t urls_with_errors_before = 0;
  std::uint64_t urls_with_errors_after = 0;
  std::uint64_t urls_with_notices_before = 0;
  std::uint64_t urls_with_notices_after = 0;
  std::uint64_t urls_with_improvements_before = 0;
  std::uint64_t urls_with_improvements_after = 0;
  std::vector<FindingRef> new_findings;
  std::vector<WorsenedFinding> worsened_findings;  // at most 20
  std::vector<FindingRef> resolved_findings;
  ChangeCounts counts;
  std::uint64_t lost_indexable = 0;
  std::uint64_t new_broken = 0;
  bool regression = false;
  std::vector<std::string> reasons;  // "health_drop", "new_error_type", "lost_indexable", "new_broken"
  std::optional<std::string> baseline;  // filled by the caller
  // The URLs broken now (no response, 4xx, 5xx) that were not before,
  // whatever their status was (a redirect, a 1xx) or new to this crawl:
  // new_broken counts the changed ones that were 2xx, the regression's
  // rule; the verdict tells these.
  std::uint64_t newly_broken = 0;
  // The new broken pages the window and the console show: a summary
  // written before newly_broken was kept has only new_broken.
  std::uint64_t shown_broken() const { return std::max(new_broken, newly_broken); }
  friend bool operator==(const ChangeSummary&, const ChangeSummary&) = default;
};

// How the summary's verdict reads beside its counts: a regression by its
// reasons; no regression while pages broke that the regression's rule lets
// pass (none answered 2xx before), or while the URLs with errors rose; or
// no regression. The window and the console tell this one verdict.
enum class ChangeVerdict : std::uint8_t { regression, new_broken, more_errors, no_regression };
ChangeVerdict change_verdict(const ChangeSummary& summary);

// The baseline first, then the current crawl. Every finding figure of the
// summary (by kind, worsened, new error types) reads the findings that
// compare_findings compares.
store::StoreResult<ChangeSummary> build_change_summary(store::CrawlReader& baseline,
                                                       store::CrawlReader& current);

// The findings that appeared and went away between two crawls, one finding
// being one finding id on one URL (plain filters are none): the change
// summary's new and resolved findings and the Compare screen's new and fixed
// ones are these. A finding only a log import gives is compared only when
// both crawls have imported logs; with the import on one side alone it would
// read as new or fixed.
struct FindingChanges {
  std::vector<FindingRef> new_findings;       // by finding id, then URL
  std::vector<FindingRef> resolved_findings;  // by finding id, then URL
  bool log_findings_left_out = false;
  friend bool operator==(const FindingChanges&, const FindingChanges&) = default;
};

// The baseline first, then the current crawl.
store::StoreResult<FindingChanges> compare_findings(store::CrawlReader& baseline, store::CrawlReader& current);

}  // namespace quarnel::analysis
