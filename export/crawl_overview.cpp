/*
 * Counts a crawl's internal HTML pages and those with error findings, and turns the two figures
 * into the health score. The error finding ids are grouped into tabs, from the catalogue and from
 * the plug-ins, and one pass over the findings yields the total and each tab's count together. The
 * computation also settles why a start URL gave no page, and writes the health record back to the
 * crawl file when it has changed and the file may be written.
 */
#include "export/crawl_overview.h"

#include <algorithm>
#include <unordered_map>

#include "analysis/finding_catalogue.h"
#include "export/start_problem.h"
#include "core/records/crawl_facts.h"
#include "store/crawl_file_access.h"
#include "store/filter_vocabulary.h"
#include "store/query_support.h"
#include "store/url_grid.h"

namespace quarnel::exporting {

std::string_view health_level_text(HealthLevel level) {
  switch (level) {
    case HealthLevel::good: return "good";
    case HealthLevel::fair: return "fair";
    case HealthLevel::poor: return "poor";
  }
  return "poor";
}

// Tested from the top down, so each bound belongs to the better level: 80 is good, 79 and 50 are
// fair, 49 is poor.
HealthLevel health_level(std::uint8_t score) {
  if (score >= 80) return HealthLevel::good;
  if (score >= 50) return HealthLevel::fair;
  return HealthLevel::poor;
}

std::vector<ErrorTab> catalogue_error_tabs() {
  std::vector<ErrorTab> tabs;
  // Grows in step with `tabs`, so a tab's position here is also its index there.
  std::vector<core::Tab> order;
  for (const analysis::FilterDef& def : analysis::filter_catalogue()) {
    auto at = std::find(order.begin(), order.end(), def.tab);
    if (at == order.end()) {
      order.push_back(def.tab);
      tabs.push_back({std::string(core::tab_key(def.tab)), {}});
      // push_back may have moved the elements and invalidated the iterator, so it is set anew to
      // the entry just added.
      at = order.end() - 1;
    }
    if (def.is_finding && def.kind == analysis::FindingKind::error) {
      tabs[static_cast<std::size_t>(at - order.begin())].ids.emplace_back(def.id);
    }
  }
  // Tabs without error findings go only now; removing them inside the loop would break the match
  // of positions with `order`.
  std::erase_if(tabs, [](const ErrorTab& tab) { return tab.ids.empty(); });
  return tabs;
}

core::Result<CrawlOverview, core::CoreError> compute_crawl_overview(ExportCrawl& crawl) {
  // Built on the first call and shared by later ones, since the catalogue does not depend on the
  // crawl.
  static const std::vector<ErrorTab> tabs = catalogue_error_tabs();
  return compute_crawl_overview(crawl, tabs);
}

store::StoreResult<std::uint64_t> count_urls_with_findings(store::CrawlAccess& crawl,
                                                           const std::vector<std::string>& ids,
                                                           const ExclusionMatcher& matcher) {
  // Without patterns the store can count by itself; with them each URL has to be fetched and
  // matched here.
  if (matcher.empty()) return store::count_pages_with_findings(crawl, ids);
  STORE_TRY(urls, store::pages_with_findings(crawl, ids));
  std::uint64_t count = 0;
  for (const std::string& url : urls) count += matcher.matches(url) ? 0 : 1;
  return count;
}

namespace {

struct ErrorPageCounts {
  // A page with errors in several tabs counts once here but once in each of those tabs, so the tab
  // counts can add up to more than this.
  std::uint64_t all = 0;
  std::vector<std::uint64_t> by_tab;
};

// The pages with an error finding, of all tabs and of each, from one pass
// over the error findings' rows: each page's URL is matched once, and its
// tabs are bits.
store::StoreResult<ErrorPageCounts> count_error_pages(store::CrawlAccess& crawl, const std::vector<ErrorTab>& tabs,
                                                      const ExclusionMatcher& matcher) {
  ErrorPageCounts counts;
  counts.by_tab.assign(tabs.size(), 0);
  std::vector<std::string> all_ids;
  for (const ErrorTab& tab : tabs) all_ids.insert(all_ids.end(), tab.ids.begin(), tab.ids.end());
  // Bit 63 is reserved for the exclusion mark, which leaves bits 0 to 62 for at most 63 tabs.
  if (tabs.size() >= 64) {
    // More tabs than bits: one count each.
    STORE_TRY(all, count_urls_with_findings(crawl, all_ids, matcher));
    counts.all = all;
    for (std::size_t t = 0; t < tabs.size(); ++t) {
      STORE_TRY(n, count_urls_with_findings(crawl, tabs[t].ids, matcher));
      counts.by_tab[t] = n;
    }
    return counts;
  }
  std::unordered_map<std::string, std::uint64_t> tab_bits;
  for (std::size_t t = 0; t < tabs.size(); ++t) {
    // Bits are combined and not assigned, so an id listed in two tabs marks its pages for both.
    for (const std::string& id : tabs[t].ids) tab_bits[id] |= std::uint64_t{1} << t;
  }
  // Per page: its tabs, or the top bit when the patterns exclude it.
  constexpr std::uint64_t kExcluded = std::uint64_t{1} << 63;
  std::unordered_map<std::int64_t, std::uint64_t> pages;
  std::string key;
  STORE_CHECK(store::for_each_page_finding(crawl, all_ids,
                                           [&](std::int64_t url_id, std::string_view id, std::string_view url) {
                                             // A page comes up once per finding, but is fresh only
                                             // on its first row; the patterns therefore run once
                                             // per page, and the outcome stays in its bits.
                                             auto [page, fresh] = pages.try_emplace(url_id, 0);
                                             if (fresh && matcher.matches(url)) page->second = kExcluded;
                                             if (page->second & kExcluded) return true;
                                             // The map is keyed by std::string, so the view is
                                             // copied into one buffer reused for all rows instead
                                             // of a new string for each.
                                             key.assign(id);
                                             if (auto bits = tab_bits.find(key); bits != tab_bits.end()) {
                                               page->second |= bits->second;
                                             }
                                             return true;
                                           }));
  for (const auto& [url_id, bits] : pages) {
    if (bits & kExcluded || bits == 0) continue;
    ++counts.all;
    // A page with bits 0 and 2 set (binary 101) adds one to the first and third tab and nothing to
    // the others.
    for (std::size_t t = 0; t < tabs.size(); ++t) counts.by_tab[t] += (bits >> t) & 1;
  }
  return counts;
}

}  // namespace

core::Result<CrawlOverview, core::CoreError> compute_crawl_overview(
    ExportCrawl& crawl, const std::vector<ErrorTab>& catalogue_tabs) {
  // Comes before any count is read, so that whatever it writes is in place by then.
  STORE_CHECK(crawl.flush_plugin_columns());
  STORE_TRY(matcher, crawl_exclusion_matcher(crawl));
  const std::shared_ptr<store::CrawlFile> file = crawl.file();
  store::CrawlFileAccess access(file);

  CrawlOverview overview;
  // Only the pages' own filters: the finding counts are not needed here.
  STORE_TRY(filters, store::vocabulary_counts(access));
  for (const store::FilterCount& f : filters) {
    if (f.id == "internal.html") {
      overview.html_pages = f.count;
      break;
    }
  }

  // A copy, because the plug-in tab is added below and the caller's list, which may be the shared
  // static one, must stay as it is.
  std::vector<ErrorTab> tabs = catalogue_tabs;
  STORE_TRY(plugin_defs, crawl.plugin_finding_definitions());
  ErrorTab plugins{"plugins", {}};
  for (const PluginFindingDef& def : plugin_defs) {
    if (def.kind == 0) plugins.ids.push_back(def.id);
  }
  // Added last, which keeps it behind the catalogue tabs in the result, and only when it has ids.
  if (!plugins.ids.empty()) tabs.push_back(std::move(plugins));

  STORE_TRY(counts, count_error_pages(access, tabs, matcher));
  // The two figures come from separate counts, and the HTML count does not pass through the
  // patterns. The cap keeps the share of pages with errors at or below one: 7 against 5 HTML pages
  // becomes 5.
  overview.pages_with_errors = std::min(counts.all, overview.html_pages);
  for (std::size_t t = 0; t < tabs.size(); ++t) {
    if (counts.by_tab[t] > 0) overview.pages_with_errors_by_tab.emplace_back(tabs[t].key, counts.by_tab[t]);
  }

  const core::HealthRecord record =
      core::make_health_record(overview.html_pages, overview.pages_with_errors);
  overview.score = record.score;
  overview.level = health_level(record.score);

  // Has to run before the early return below, since a crawl without HTML pages is the very case
  // that needs the reason.
  STORE_TRY(problem, settle_start_problem(crawl, access));
  overview.start_problem = std::move(problem);
  // A crawl without one fetched HTML page has nothing to score: its 100 is
  // no verdict, so no score is kept for the lists to show.
  if (overview.html_pages == 0) return overview;
  STORE_TRY(stored, file->health_score());
  // A file opened for reading only keeps what it holds: the score is computed all the same.
  if ((!stored || *stored != record) && !file->read_only()) STORE_CHECK(file->set_health_score(record));
  return overview;
}

}  // namespace quarnel::exporting
