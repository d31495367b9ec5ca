// The queries that browse an open crawl: the URL grid, the filter tree, the
// overview with its health score and the finding summary. Each looks the crawl
// up, then runs its store work as one closure on the blocking pool. Exclusion
// patterns apply at query time; accepted findings are kept apart by the store.
#include <algorithm>
#include <cmath>
#include <map>

#include "analysis/finding_catalogue.h"
#include "export/crawl_overview.h"
#include "export/finding_counts.h"
#include "service/runtime/blocking.h"
#include "service/crawls/crawl_handle.h"
#include "service/imports/tool_bodies.h"
#include "service/crawls/issue_exclude.h"
#include "service/service.h"
#include "store/filter_vocabulary.h"
#include "store/finding_priority.h"
#include "store/findings.h"
#include "store/imported_data.h"

namespace quarnel::service {

namespace {

// Indexed by the numeric value of core::Tab in tab_base_filter, so the entries have to stay in the
// enum's order: a tab inserted in the middle shifts the base filter of each tab after it. Fewer
// than 30 initialisers would still compile and leave empty strings at the end, which the range
// check there does not catch.
constexpr std::array<std::string_view, 30> kBaseFilters = {
    "internal.all", "external.all",  "internal.all",  "response_codes.all", "internal.all",
    "internal.html", "internal.html", "internal.html", "internal.html",     "internal.html",
    "internal.html", "internal.images", "internal.html", "internal.html",   "internal.html",
    "internal.html", "internal.html", "internal.html", "internal.html",     "internal.html",
    "sitemaps.in_sitemap", "internal.html", "internal.html", "internal.html", "internal.html",
    "internal.html", "internal.html", "internal.html", "internal.html",     "internal.html"};

constexpr std::string_view kLogsTabMessage =
    "the logs tab is the Bot hits table of the log import, not a list of crawled pages: read it with `logs "
    "summary` or export it with `export --tab logs` (MCP: export {tab: \"logs\"})";

// A limit of 0 becomes 1 and one above kMaxRowsPerQuery becomes that maximum, so a query neither
// asks for zero rows nor for an unbounded number.
std::uint64_t clamp_limit(std::uint64_t limit) { return std::clamp<std::uint64_t>(limit, 1, kMaxRowsPerQuery); }

// What a query needs copied before it leaves for the blocking pool.
struct QueryFrame {
  // Shared ownership keeps the crawl object alive while the closure runs, even if the service lets
  // go of it meanwhile.
  std::shared_ptr<OpenCrawl> crawl;
  std::vector<std::string> settings_patterns;
};

// Takes the service by reference across a suspension, so the caller has to await it while the
// service is alive. A failed lookup passes through with its own error and no frame is made.
Awaitable<ServiceResult<QueryFrame>> frame_of(const Service& service, std::string crawl_id) {
  auto crawl = co_await service.find_crawl(std::move(crawl_id));
  if (!crawl) co_return core::fail(std::move(crawl).error());
  co_return QueryFrame{std::move(*crawl), service.settings().issue_exclude_patterns};
}

// Joins the patterns of the settings, copied when the query began, with those of the crawl's own
// configuration, read at the time of the call. It fails when a pattern does not compile, so
// callers check it before they count or list anything.
ServiceResult<IssueExcludeFilter> patterns_of(const QueryFrame& frame) {
  return issue_exclude_filter(frame.settings_patterns, frame.crawl->file->shared_config()->issue_exclude_url_patterns);
}

// Run at the start of the query closures, so that plug-in values still held in memory are in the
// store before any count or row is read.
ServiceResult<std::monostate> flush_plugins(OpenCrawl& crawl) {
  if (auto flushed = crawl.plugin_data->flush_columns(); !flushed) {
    return core::fail(ServiceError::from_core(flushed.error()));
  }
  return std::monostate{};
}

// Turns a store error into a service error and moves the value out on success, so call sites need
// only one kind of check.
template <class T>
ServiceResult<T> from_store(store::StoreResult<T> result) {
  if (!result) return core::fail(ServiceError::from_core(result.error()));
  return std::move(*result);
}

// The URLs of one finding that the patterns exclude, cached per open crawl.
ServiceResult<std::vector<std::string>> excluded_urls(OpenCrawl& crawl, const std::string& filter,
                                                      const IssueExcludeFilter& matcher) {
  // Without patterns nothing can be excluded, so neither the store nor the cache is touched.
  if (matcher.empty()) return std::vector<std::string>{};
  store::CrawlAccess& access = crawl.io->access();
  // The row count and the generation are read before the URLs. If the crawl writes during the
  // scan, the entry is saved under the older generation and the next call does not match it; read
  // afterwards, they would label an outdated list as current.
  auto stored = from_store(store::finding_count(access, filter));
  if (!stored) return core::fail(std::move(stored).error());
  auto generation = from_store(exporting::crawl_data_generation(access));
  if (!generation) return core::fail(std::move(generation).error());
  {
    // The lock covers only the comparison and the copy of the list, not the scan below. Two
    // callers that miss together both scan, and the later one's entry stays.
    std::lock_guard lock(crawl.caches->excluded_mutex);
    const auto& entry = crawl.caches->excluded;
    // There is one entry per crawl, not one per finding: asking for another filter replaces it.
    // All four parts have to match, since a change of patterns alters the list even when the
    // crawl's data stands still.
    if (entry && entry->filter == filter && entry->stored_rows == *stored && entry->generation == *generation &&
        entry->patterns == matcher.patterns()) {
      return entry->urls;
    }
  }
  std::vector<std::string> urls;
  auto read = store::visit_finding_urls(access, filter, [&](std::string_view url) {
    if (matcher.matches(url)) urls.emplace_back(url);
  });
  if (!read) return core::fail(ServiceError::from_core(read.error()));
  std::lock_guard lock(crawl.caches->excluded_mutex);
  crawl.caches->excluded = ExcludedUrlsEntry{filter, *stored, *generation, matcher.patterns(), urls};
  return urls;
}

// The finding counts after the exclusions; `raw` is store::finding_counts
// read by the caller.
ServiceResult<std::map<std::string, std::int64_t>> adjusted_counts(OpenCrawl& crawl, const IssueExcludeFilter& matcher,
                                                                   store::FindingCounts raw) {
  // The adjusted counts have their own cache in the crawl, handed over here together with the raw
  // counts, which are moved and no longer usable by the caller.
  auto counts = from_store(exporting::finding_counts_after_exclusions(crawl.io->access(), matcher,
                                                                      crawl.caches->adjusted_counts, std::move(raw)));
  if (!counts) return core::fail(std::move(counts).error());
  return std::map<std::string, std::int64_t>(counts->begin(), counts->end());
}

// The same, the raw counts read with them.
ServiceResult<std::map<std::string, std::int64_t>> adjusted_counts(OpenCrawl& crawl, const IssueExcludeFilter& matcher) {
  auto counts =
      from_store(exporting::finding_counts_after_exclusions(crawl.io->access(), matcher, crawl.caches->adjusted_counts));
  if (!counts) return core::fail(std::move(counts).error());
  return std::map<std::string, std::int64_t>(counts->begin(), counts->end());
}

// What an overview is computed from, read after the pending writes of the
// file and of the plug-in store.
ServiceResult<OverviewEntry> overview_key(CrawlHandle& handle, const std::vector<std::string>& patterns) {
  QUARNEL_TRY_SERVICE(flush_plugins(handle.crawl()));
  store::CrawlAccess& access = handle.crawl().io->access();
  if (auto flushed = access.flush_pending(); !flushed) return core::fail(ServiceError::from_core(flushed.error()));
  auto generation = from_store(exporting::crawl_data_generation(access));
  if (!generation) return core::fail(std::move(generation).error());
  auto defs = from_store(handle.plugin_finding_definitions());
  if (!defs) return core::fail(std::move(defs).error());
  OverviewEntry key{*generation, patterns, {}, {}};
  for (const exporting::PluginFindingDef& def : *defs) {
    // Kind 0 is an error, as in the tally of issue_counts. The ids belong to the key because a
    // change in which plug-in findings are errors changes the overview without necessarily
    // changing the crawl's data.
    if (def.kind == 0) key.plugin_error_ids.push_back(def.id);
  }
  return key;
}

// The values an overview stores in the crawl file's meta table.
struct DerivedValues {
  std::optional<core::HealthRecord> health;
  std::optional<core::StartProblem> start_problem;
  // Stays false unless both values were read, which keeps a failed read apart from a value that is
  // merely absent.
  bool readable = false;
  // How many rows turning these values into `now` wrote (one a changed
  // value); none when either could not be read.
  std::optional<std::uint64_t> writes_to(const DerivedValues& now) const {
    if (!readable || !now.readable) return std::nullopt;
    return std::uint64_t{health != now.health ? 1u : 0u} + (start_problem != now.start_problem ? 1u : 0u);
  }
};

// A read failure is not reported to the caller: it only makes writes_to return nothing, and then
// the overview is cached only if the key did not move at all.
DerivedValues derived_values(store::CrawlFile& file) {
  DerivedValues values;
  auto health = file.health_score();
  auto problem = file.start_problem();
  if (!health || !problem) return values;
  values.health = std::move(*health);
  values.start_problem = std::move(*problem);
  values.readable = true;
  return values;
}

// Compares what an overview was computed from and leaves out the overview itself, so a key without
// a result can be checked against a cached entry. The plug-in ids compare in order.
bool same_source(const OverviewEntry& a, const OverviewEntry& b) {
  return a.generation == b.generation && a.patterns == b.patterns && a.plugin_error_ids == b.plugin_error_ids;
}

// Tabs in the order in which the catalogue first names them: filters of tabs A, B, A give A, B. A
// tab without a filter in the catalogue does not appear.
std::vector<core::Tab> catalogue_tab_order() {
  std::vector<core::Tab> order;
  for (const analysis::FilterDef& def : analysis::filter_catalogue()) {
    if (std::find(order.begin(), order.end(), def.tab) == order.end()) order.push_back(def.tab);
  }
  return order;
}

// Against the internal HTML pages: a finding that also covers other URLs
// (every http:// URL, say) can come out above 100.
double share_of(std::uint64_t urls, std::uint64_t html_pages) {
  // Without HTML pages the share is 0 instead of a division by zero. Otherwise it is a percentage
  // rounded to two decimals: 1 URL of 3 pages gives 33.333, then 3333 after scaling and rounding,
  // then 33.33. With 3 URLs on 2 pages it is 150.
  if (html_pages == 0) return 0;
  return std::round(double(urls) * 100 / double(html_pages) * 100) / 100;
}

}  // namespace

std::string_view service_tab_label(core::Tab tab) { return core::tab_label(tab); }

std::string_view tab_base_filter(core::Tab tab) {
  const auto i = static_cast<std::size_t>(tab);
  // A tab value beyond the table falls back to the full internal list instead of reading past its
  // end.
  return i < kBaseFilters.size() ? kBaseFilters[i] : std::string_view("internal.all");
}

Awaitable<ServiceResult<UrlPage>> Service::query_urls(std::string crawl_id, UrlQuery query) const {
  auto frame = co_await frame_of(*this, crawl_id);
  if (!frame) co_return core::fail(std::move(frame).error());
  // The closure owns the frame and a copy of the query, since it runs on another thread. It is
  // mutable because the query is normalised in place.
  auto run = [frame = std::move(*frame), query]() mutable -> ServiceResult<UrlPage> {
    OpenCrawl& crawl = *frame.crawl;
    QUARNEL_TRY_SERVICE(flush_plugins(crawl));
    const std::uint64_t limit = clamp_limit(query.limit);
    // Empty strings count as absent. This has to come before the checks below: an empty filter
    // would otherwise pass the logs check and suppress the default list.
    if (query.filter && query.filter->empty()) query.filter.reset();
    if (query.sort_by && query.sort_by->empty()) query.sort_by.reset();
    // Only the bare logs tab and its catch-all filter are refused; the logs tab with another
    // filter goes on as a normal query.
    if (query.tab == core::Tab::logs && (!query.filter || *query.filter == "logs.all")) {
      return core::fail(ServiceError::invalid_input(std::string(kLogsTabMessage)));
    }
    std::vector<std::string> excluded;
    if (query.filter) {
      const analysis::FilterDef* def = analysis::find_filter(*query.filter);
      // The catalogue decides for ids it knows. An id it does not know is taken for a finding only
      // when it starts with "plugin.", which is what the rfind at position 0 tests.
      const bool finding = def ? def->is_finding : query.filter->rfind("plugin.", 0) == 0;
      // Exclusion patterns act on findings alone. A plain filter such as internal.html still lists
      // each URL, including those the patterns match.
      if (finding) {
        auto matcher = patterns_of(frame);
        if (!matcher) return core::fail(std::move(matcher).error());
        auto urls = excluded_urls(crawl, *query.filter, *matcher);
        if (!urls) return core::fail(std::move(urls).error());
        excluded = std::move(*urls);
      }
    }
    store::UrlQuery q;
    if (query.tab) q.tab = std::string(core::tab_key(*query.tab));
    q.filter = query.filter;
    // Neither a tab nor a filter: the default URL list.
    if (!query.tab && !query.filter) q.filter = "internal.html";
    q.exclude_urls = std::move(excluded);
    q.search = query.search;
    q.sort_by = query.sort_by;
    q.sort_desc = query.sort_desc;
    q.offset = query.offset;
    q.limit = limit;
    // Before the rows: the analysis marks its figures done only once they
    // are all written.
    auto figures = from_store(crawl.file->link_figures());
    if (!figures) return core::fail(std::move(figures).error());
    auto page = from_store(crawl.caches->url_order.page(crawl.io->access(), q));
    if (!page) return core::fail(std::move(page).error());
    // The limit returned is the clamped one, so a caller that asked for 0 sees 1 and can compute
    // the next offset from it.
    return UrlPage{std::move(page->rows), page->total, query.offset, limit, *figures};
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

Awaitable<ServiceResult<std::vector<TabFilters>>> Service::list_filters(std::string crawl_id) const {
  auto frame = co_await frame_of(*this, crawl_id);
  if (!frame) co_return core::fail(std::move(frame).error());
  auto run = [frame = std::move(*frame)]() -> ServiceResult<std::vector<TabFilters>> {
    OpenCrawl& crawl = *frame.crawl;
    QUARNEL_TRY_SERVICE(flush_plugins(crawl));
    // One moment of a running crawl: a tab's count and its filters' agree.
    auto snapshot = from_store(store::filter_counts_snapshot(crawl.io->access()));
    if (!snapshot) return core::fail(std::move(snapshot).error());
    std::map<std::string, std::uint64_t> counts;
    // The vocabulary's own count comes first and stands.
    for (const store::FilterCount& f : snapshot->vocabulary) counts.emplace(f.id, f.count);
    for (const auto& [id, n] : snapshot->findings) {
      counts.emplace(id, static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0)));
    }
    auto matcher = patterns_of(frame);
    if (!matcher) return core::fail(std::move(matcher).error());
    // Moves the raw findings out of the snapshot, so the loop over them has to run before this.
    // Passing them on, instead of having them read again, keeps the adjusted counts at the same
    // moment as the rest.
    auto adjusted = adjusted_counts(crawl, *matcher, std::move(snapshot->findings));
    if (!adjusted) return core::fail(std::move(adjusted).error());
    for (const auto& [id, n] : *adjusted) counts[id] = static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
    // An id without a count is shown as 0, so filters with no URLs still appear in the tree.
    auto count_of = [&](std::string_view id) {
      auto found = counts.find(std::string(id));
      return found == counts.end() ? std::uint64_t{0} : found->second;
    };
    std::vector<TabFilters> out;
    for (core::Tab tab : catalogue_tab_order()) {
      // A tab's number is the count of its base filter, not the sum of its filters, because one
      // URL can fall under several of them.
      TabFilters group{std::string(core::tab_key(tab)), std::string(service_tab_label(tab)), {},
                       count_of(tab_base_filter(tab))};
      for (const analysis::FilterDef& def : analysis::filter_catalogue()) {
        if (def.tab != tab) continue;
        group.filters.push_back({std::string(def.id), std::string(def.name), count_of(def.id), def.is_finding});
      }
      out.push_back(std::move(group));
    }
    auto defs = crawl.plugin_data->select_issue_defs();
    if (!defs) return core::fail(ServiceError::from_core(defs.error()));
    // The plug-in group exists only when findings are defined. It has no base filter, so its
    // number is the sum of its findings' counts: two findings with 4 and 3 give 7, even where they
    // share URLs.
    if (!defs->empty()) {
      TabFilters plugins{"plugins", "Plugins", {}, 0};
      for (const auto& d : *defs) {
        plugins.filters.push_back({d.id, d.description, count_of(d.id), true});
        plugins.count += count_of(d.id);
      }
      out.push_back(std::move(plugins));
    }
    return out;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

namespace {

// The overview of the crawl, from the cache when its file is unchanged;
// blocking.
ServiceResult<CrawlOverview> overview_blocking(const Service& self, const QueryFrame& frame) {
  // A pattern that does not compile is bad input, reported as such.
  auto matcher = patterns_of(frame);
  if (!matcher) return core::fail(std::move(matcher).error());
  CrawlHandle handle(self, frame.crawl);
  OpenCrawl::QueryCaches& caches = *frame.crawl->caches;
  // Counting the pages with errors joins every error finding to its URL:
  // an unchanged file answers with the overview it last gave.
  std::lock_guard computing(caches.overview_compute_mutex);
  auto before = overview_key(handle, matcher->patterns());
  if (!before) return core::fail(std::move(before).error());
  {
    std::lock_guard lock(caches.overview_mutex);
    if (caches.overview && same_source(*caches.overview, *before)) return caches.overview->overview;
  }
  // Taken before the computation, which may overwrite these values; read later, the difference
  // would be lost and its own writes would look like foreign ones.
  const DerivedValues stored_before = derived_values(*frame.crawl->file);
  auto overview = exporting::compute_crawl_overview(handle);
  if (!overview) return core::fail(ServiceError::from_core(overview.error()));
  // The computation may store the health score and the start problem, one
  // row each: kept when nothing but those writes happened meanwhile, so
  // the next call finds the file as it was read.
  auto after = overview_key(handle, matcher->patterns());
  if (!after) return core::fail(std::move(after).error());
  const auto own_writes = stored_before.writes_to(derived_values(*frame.crawl->file));
  // Say own_changes was 40 and the computation changed the health score but not the start problem:
  // one write is expected, so 41 is accepted and cached under the new key. At 42 something else
  // wrote too, and the cache is left alone. The overview is returned in either case.
  if (same_source(*after, *before) ||
      (own_writes && after->generation.others == before->generation.others &&
       after->generation.own_changes == before->generation.own_changes + *own_writes &&
       after->patterns == before->patterns && after->plugin_error_ids == before->plugin_error_ids)) {
    after->overview = *overview;
    std::lock_guard lock(caches.overview_mutex);
    caches.overview = std::move(*after);
  }
  return std::move(*overview);
}

}  // namespace

// Runs on the calling thread and may wait for another computation and for the store, so it belongs
// on a thread that may block. It shares the cache and the locks of Service::crawl_overview.
ServiceResult<CrawlOverview> store_crawl_overview(const Service& service, std::shared_ptr<OpenCrawl> crawl) {
  return overview_blocking(service, QueryFrame{std::move(crawl), service.settings().issue_exclude_patterns});
}

Awaitable<ServiceResult<CrawlOverview>> Service::crawl_overview(std::string crawl_id) const {
  auto frame = co_await frame_of(*this, crawl_id);
  if (!frame) co_return core::fail(std::move(frame).error());
  // Copies the service into the closure, so the work does not depend on the object the coroutine
  // was called on.
  auto run = [self = *this, frame = std::move(*frame)]() -> ServiceResult<CrawlOverview> {
    return overview_blocking(self, frame);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

Awaitable<ServiceResult<IssueSummary>> Service::issue_counts(std::string crawl_id) const {
  auto frame = co_await frame_of(*this, crawl_id);
  if (!frame) co_return core::fail(std::move(frame).error());
  auto run = [frame = std::move(*frame)]() -> ServiceResult<IssueSummary> {
    OpenCrawl& crawl = *frame.crawl;
    store::CrawlAccess& access = crawl.io->access();
    QUARNEL_TRY_SERVICE(flush_plugins(crawl));
    auto matcher = patterns_of(frame);
    if (!matcher) return core::fail(std::move(matcher).error());
    auto adjusted = adjusted_counts(crawl, *matcher);
    if (!adjusted) return core::fail(std::move(adjusted).error());
    auto priority = from_store(store::import_priority(access));
    if (!priority) return core::fail(std::move(priority).error());
    auto vocabulary = from_store(store::vocabulary_counts(access));
    if (!vocabulary) return core::fail(std::move(vocabulary).error());
    IssueSummary summary;
    summary.total_urls = access.page_count();
    // The page count that the shares divide by comes from the vocabulary. If internal.html is not
    // in it, html_pages keeps its initial value.
    for (const store::FilterCount& f : *vocabulary) {
      if (f.id == "internal.html") {
        summary.html_pages = f.count;
        break;
      }
    }
    // Source and column are set only when an imported priority exists; list_issues relies on the
    // column to decide whether sorting by priority makes sense.
    if (*priority) {
      summary.priority_source = (*priority)->source;
      summary.priority_column = (*priority)->column;
    }
    // The matcher goes along so that excluded URLs do not add to the sum, in step with the counts.
    // One failing sum fails the whole summary.
    auto priority_sum = [&](const std::string& id) -> ServiceResult<std::optional<double>> {
      return from_store(store::finding_priority_sum(access, id, *priority, *matcher));
    };
    auto count_of = [&](const std::string& id) {
      auto found = adjusted->find(id);
      return found == adjusted->end() ? std::uint64_t{0} : static_cast<std::uint64_t>(std::max<std::int64_t>(found->second, 0));
    };
    for (const analysis::FilterDef& def : analysis::filter_catalogue()) {
      if (!def.is_finding) continue;
      const std::string id(def.id);
      const std::uint64_t urls = count_of(id);
      // Counts are already adjusted, so a finding whose URLs are all excluded disappears from the
      // summary, and no priority sum is read for it.
      if (urls == 0) continue;
      IssueEntry e;
      e.id = id;
      e.tab = std::string(core::tab_key(def.tab));
      e.tab_label = std::string(service_tab_label(def.tab));
      e.label = std::string(def.name);
      e.description = std::string(def.description);
      e.fix = std::string(def.fix);
      e.urls = urls;
      e.share = share_of(urls, summary.html_pages);
      e.kind = static_cast<std::uint8_t>(def.kind);
      e.priority = static_cast<std::uint8_t>(def.priority);
      auto sum = priority_sum(id);
      if (!sum) return core::fail(std::move(sum).error());
      e.priority_sum = *sum;
      summary.issues.push_back(std::move(e));
    }
    auto defs = crawl.plugin_data->select_issue_defs();
    if (!defs) return core::fail(ServiceError::from_core(defs.error()));
    // Plug-in findings follow the same rules as those of the catalogue. Their definition has no
    // separate name, so the description serves as the label too.
    for (const auto& d : *defs) {
      const std::uint64_t urls = count_of(d.id);
      if (urls == 0) continue;
      IssueEntry e;
      e.id = d.id;
      e.tab = "plugins";
      e.tab_label = "Plugins";
      e.label = d.description;
      e.description = d.description;
      e.fix = d.fix;
      e.plugin = d.plugin_id;
      e.urls = urls;
      e.share = share_of(urls, summary.html_pages);
      e.kind = d.kind;
      e.priority = d.priority;
      auto sum = priority_sum(d.id);
      if (!sum) return core::fail(std::move(sum).error());
      e.priority_sum = *sum;
      summary.issues.push_back(std::move(e));
    }
    // Errors come first, then notices, then the other kinds; within a kind the higher priority
    // number, then the larger URL count. The id settles what is left, so the order does not change
    // between calls with equal data.
    std::sort(summary.issues.begin(), summary.issues.end(), [](const IssueEntry& a, const IssueEntry& b) {
      if (a.kind != b.kind) return a.kind < b.kind;
      if (a.priority != b.priority) return a.priority > b.priority;
      if (a.urls != b.urls) return a.urls > b.urls;
      return a.id < b.id;
    });
    // Counts findings, not URLs: an error on 500 pages adds 1. Kinds other than 0 and 1 are
    // counted as improvements.
    for (const IssueEntry& e : summary.issues) {
      (e.kind == 0 ? summary.errors : e.kind == 1 ? summary.notices : summary.improvements) += 1;
    }
    return summary;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

Awaitable<ServiceResult<IssueSummary>> Service::list_issues(std::string crawl_id, bool by_priority) const {
  auto summary = co_await issue_counts(std::move(crawl_id));
  if (!summary) co_return summary;
  if (by_priority && summary->priority_column && summary->issues.size() >= 2) {
    // Stable, so findings with equal sums keep the order issue_counts gave them. Sums of 5, none
    // and 8 come out as 8, 5, none.
    std::stable_sort(summary->issues.begin(), summary->issues.end(), [](const IssueEntry& a, const IssueEntry& b) {
      // Total order on the sums; an absent sum counts as 0.
      const double x = a.priority_sum.value_or(0), y = b.priority_sum.value_or(0);
      // A plain comparison would treat NaN as equal to everything, which breaks the ordering that
      // sorting requires.
      return std::strong_order(x, y) > 0;
    });
  }
  co_return summary;
}

Awaitable<ServiceResult<IssueUrlsPage>> Service::issue_urls(std::string crawl_id, std::string issue_id,
                                                            std::uint64_t limit, std::uint64_t offset) const {
  auto frame = co_await frame_of(*this, crawl_id);
  if (!frame) co_return core::fail(std::move(frame).error());
  auto run = [frame = std::move(*frame), issue_id = std::move(issue_id), limit, offset]() {
    // The offset comes before the limit here, the reverse of this method's own parameters. Both
    // have the same type, so the compiler would not notice a swap.
    return finding_urls_page(*frame.crawl, frame.settings_patterns, issue_id, offset, limit);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(run));
}

}  // namespace quarnel::service
