// The crawl screen's tab counts, URL grid pages, issues panel and health
// figures, read from the loaded crawl through the service.
#include <algorithm>
#include <array>

#include "app/backend/filter_order.h"
#include "app/backend/service/grid_query.h"
#include "app/backend/service/page_record_from_row.h"
#include "app/backend/service/service_backend_impl.h"
#include "core/text/unicode.h"
#include "service/data_dir/data_dir.h"

namespace quarnel::app {
namespace {

// Tabs whose grid shows columns that only the full stored record holds.
bool needs_stored_records(core::Tab tab) {
  using core::Tab;
  // A tab not listed here falls to the default and shows only what a grid row carries, so a tab
  // that gains a column from the full record must be added.
  switch (tab) {
    case Tab::security:
    case Tab::meta_keywords:
    case Tab::content:
    case Tab::hreflang:
    case Tab::amp:
    case Tab::structured_data:
    case Tab::social:
    case Tab::mobile:
    case Tab::accessibility:
    case Tab::validation:
    case Tab::custom_search:
    case Tab::custom_extraction:
    case Tab::custom_js:
    case Tab::performance:
      return true;
    default:
      return false;
  }
}

// Tries each value from 0 to logs, which relies on the enumerators having no gaps and on logs
// being the last; a tab declared after it would not be found. An unknown key gives none.
std::optional<core::Tab> tab_of_key(std::string_view key) {
  for (std::uint8_t i = 0; i <= static_cast<std::uint8_t>(core::Tab::logs); ++i) {
    const auto tab = static_cast<core::Tab>(i);
    if (core::tab_key(tab) == key) return tab;
  }
  return std::nullopt;
}

// Kind ascending, priority descending, count descending; stable.
void sort_issue_rows(std::vector<IssueRow>& rows) {
  // Two rows of the same kind and priority with counts 3 and 8 come out as 8, 3; rows equal in all
  // three keep the order they arrived in.
  std::stable_sort(rows.begin(), rows.end(), [](const IssueRow& a, const IssueRow& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.priority != b.priority) return a.priority > b.priority;
    return a.count > b.count;
  });
}

}  // namespace

std::optional<std::string_view> grid_sort_key(std::uint8_t column) {
  // The position is the column's ordinal and an empty string marks a column that cannot be sorted:
  // 23 gives inlinks, 15 gives none. Inserting or removing an entry shifts every later column to
  // another key.
  static constexpr std::array<std::string_view, 46> kKeys = {
      "address",        "content_type",  "status_code", "status_text",     "indexability",
      "indexability_reason", "title",    "title_len",   "title_px",        "meta_desc",
      "meta_desc_len",  "desc_px",       "h1",          "h1_len",          "h2",
      "",               "word_count",    "toc_links",   "tables",          "lists",
      "size",           "response_time", "depth",       "inlinks",         "unique_inlinks",
      "outlinks",       "external_outlinks", "link_score", "canonical",    "",
      "content_hash",   "redirect_url",  "redirect_hops", "lang",          "",
      "crawled_at",     "",              "readability", "near_duplicate_similarity", "near_duplicate_of",
      "",               "",              "",            "",                "",
      "in_sitemap",
  };
  // The size check comes first so that an ordinal past the end, such as 46, never indexes the
  // array.
  if (column >= kKeys.size() || kKeys[column].empty()) return std::nullopt;
  return kKeys[column];
}

service::UrlQuery url_query_from_grid(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) {
  service::UrlQuery out;
  out.filter = query.filter;
  // The view points into query.search, so the trimmed text is copied into the result. A search of
  // white space only leaves the field unset, not empty.
  const std::string_view search = core::text::trim_white_space(query.search);
  if (!search.empty()) out.search = std::string(search);
  if (query.sort) {
    if (auto key = grid_sort_key(query.sort->first)) {
      out.sort_by = std::string(*key);
      // The second member of the grid's sort is true for ascending, the reverse of what the
      // service takes.
      out.sort_desc = !query.sort->second;
    }
  }
  out.offset = offset;
  out.limit = limit;
  return out;
}

// Returns the file of the crawl shown, or null when there is none or it cannot be opened. The two
// mutexes are taken one after the other and never held together here. The caller's shared pointer
// keeps the file alive even if open_store is replaced meanwhile.
std::shared_ptr<store::CrawlFile> ServiceBackend::Impl::current_store() {
  std::optional<std::string> id;
  std::optional<std::filesystem::path> path;
  std::optional<store::FileIdentity> shown;
  {
    // The three fields are copied under one lock so that they describe the same crawl; the slow
    // work below then runs without holding crawl_mutex.
    std::lock_guard lock(crawl_mutex);
    id = crawl.crawl_id;
    path = crawl.crawl_path;
    shown = crawl.crawl_file;
  }
  if (!path) return nullptr;
  // Held while the file opens, so two callers never open it twice.
  std::lock_guard lock(store_mutex);
  // The cached entry may be null, which means an earlier attempt failed for this path. Null is
  // then returned at once, without another attempt or a second notice.
  if (open_store && service::same_path(open_store->first, *path)) return open_store->second;
  // The service's own handle of the open crawl: no second writer on the file,
  // and reads see what its write buffer holds. Of the crawl shown only: a
  // file opened since under its name and id is another crawl.
  std::shared_ptr<store::CrawlFile> file;
  if (id) {
    if (auto open = service.get_crawl(*id); open && service::same_path((*open)->file->path(), *path) &&
                                            (!shown || (*open)->file->identity() == shown)) {
      file = (*open)->file;
    }
  }
  // Otherwise the file only read: the service is its one writer. It is the
  // crawl shown or nothing: a file put under its name since (renamed over
  // it, a link) is another crawl, whose pages would pass for this one's.
  if (!file) {
    auto opened = store::CrawlFile::open_read_only(*path, shown);
    if (!opened) {
      // Only a path that still exists but no longer names the file shown is remembered as a
      // failure and reported. Other failures are not cached, so the next call tries to open the
      // file again.
      if (shown && !store::names_file(*path, *shown) && std::filesystem::exists(*path)) {
        open_store = std::pair{*path, nullptr};
        push_notice(true, error_text(service::ServiceError::from_core(opened.error())));
      }
      return nullptr;
    }
    file = std::move(*opened);
  }
  open_store = std::pair{*path, file};
  return file;
}

FilterCounts ServiceBackend::list_filters() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  auto tabs = impl_->run(impl_->service.list_filters(*id));
  if (!tabs) {
    impl_->push_notice(true, impl_->error_text(tabs.error()));
    return {};
  }
  FilterCounts counts;
  for (const service::TabFilters& tab : *tabs) {
    // A tab "links" with count 12 is stored as "links.all" = 12. Its filters go in afterwards
    // under their own ids, and an id already present is overwritten.
    counts.insert_or_assign(tab.tab + ".all", tab.count);
    for (const service::FilterCount& filter : tab.filters) counts.insert_or_assign(filter.id, filter.count);
  }
  return counts;
}

std::uint64_t ServiceBackend::count_urls(const GridQuery& query) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return 0;
  // Only the total is used, so a single row is asked for.
  auto page = impl_->run(impl_->service.query_urls(*id, url_query_from_grid(query, 0, 1)));
  if (!page) {
    impl_->push_notice(true, impl_->error_text(page.error()));
    return 0;
  }
  return page->total;
}

// Without a loaded crawl the page is empty and carries no error; a failed query sets the error and
// also pushes a notice. In both cases the offset is the one asked for.
GridPage ServiceBackend::query_urls(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) {
  GridPage out;
  out.offset = offset;
  auto id = impl_->loaded_crawl_id();
  if (!id) return out;
  auto page = impl_->run(impl_->service.query_urls(*id, url_query_from_grid(query, offset, limit)));
  if (!page) {
    impl_->push_notice(true, impl_->error_text(page.error()));
    out.error = impl_->error_text(page.error());
    return out;
  }
  const std::shared_ptr<store::CrawlFile> store = impl_->current_store();
  // By the crawl file, as every export reads it: none while the crawl runs,
  // pauses or analyses, nor after a stop, which skips the analysis.
  out.link_figures = page->link_figures;
  std::shared_ptr<store::CrawlFile> file;
  // The file stays null for a filter that is not known or whose tab needs no stored record, and
  // every row is then built from the query's own row.
  if (const auto* def = find_filter_in_tab_order(query.filter); def && needs_stored_records(def->tab)) {
    file = store;
  }
  out.rows.reserve(page->rows.size());
  for (const store::PageRow& row : page->rows) {
    if (file) {
      auto stored = file->page_record(row.url);
      // A record that fails to load or is absent falls back to the plain row below, so the page
      // keeps one entry for each row the query returned.
      if (stored && *stored) {
        core::PageRecord record = std::move(**stored);
        // The crawl time comes from the row and travels in the record as one more request header,
        // which code that lists the headers must reckon with.
        record.fetch.request_headers.emplace_back(std::string(kCrawledAtHeader), format_crawled_at(row.crawled_at));
        // The row's title width wins when it has one; otherwise the record keeps its own.
        if (row.title_px) record.title_px = row.title_px;
        out.rows.push_back(std::move(record));
        continue;
      }
    }
    out.rows.push_back(page_record_from_row(row));
  }
  out.total = page->total;
  out.offset = page->offset;
  return out;
}

// Failures push no notice. The issues and the accepted findings are read by separate calls, so
// either part can be filled while the other is empty.
IssueList ServiceBackend::list_issues() {
  IssueList out;
  auto id = impl_->loaded_crawl_id();
  if (!id) return out;
  auto summary = impl_->run(impl_->service.list_issues(*id, true));
  if (summary) {
    for (const service::IssueEntry& entry : summary->issues) {
      auto tab = tab_of_key(entry.tab);
      // An issue whose tab key is unknown is dropped unless a plugin reported it; a plugin's issue
      // is then filed under the internal tab.
      if (!tab && !entry.plugin) continue;
      out.issues.push_back({entry.priority_sum, entry.id, entry.label, entry.description, entry.fix, entry.urls,
                            entry.plugin.has_value(), entry.kind, entry.priority, tab.value_or(core::Tab::internal)});
    }
    // With both a priority source and a column, the service's order is kept and the pair is named
    // as the list's context. Without them the rows are sorted here.
    if (summary->priority_source && summary->priority_column) {
      out.context = std::pair{*summary->priority_source, *summary->priority_column};
    } else {
      sort_issue_rows(out.issues);
    }
  }
  auto accepted = impl_->run(impl_->service.list_accepted(*id));
  if (accepted) out.accepted = std::move(*accepted);
  return out;
}

// The failure goes back to the caller, so no notice is pushed. The missing crawl's error is passed
// on as it is; the service's error is first turned into text.
Failable<void> ServiceBackend::accept_finding(const std::string& finding_id, const std::optional<std::string>& url,
                                              const std::string& note) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  auto done = impl_->run(impl_->service.accept_finding(*id, finding_id, url, note));
  if (!done) return core::fail(service_error_text(done.error()));
  return {};
}

Failable<void> ServiceBackend::unaccept_finding(const std::string& finding_id,
                                                const std::optional<std::string>& url) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  auto done = impl_->run(impl_->service.unaccept_finding(*id, finding_id, url));
  if (!done) return core::fail(service_error_text(done.error()));
  return {};
}

std::optional<CrawlHealth> ServiceBackend::crawl_overview() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return std::nullopt;
  auto overview = impl_->run(impl_->service.crawl_overview(*id));
  if (!overview) return std::nullopt;
  CrawlHealth health{overview->html_pages, overview->pages_with_errors, overview->score};
  // The status is an extra: if it cannot be read, the health figures are still returned and render
  // keeps its default.
  if (auto status = impl_->run(impl_->service.crawl_status(*id))) health.render = std::move(status->render);
  return health;
}

// Answers true when no crawl is loaded or its configuration cannot be read; only a configuration
// that was read and has another render mode gives false.
bool ServiceBackend::crawl_uses_rendering() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return true;
  auto config = impl_->run(impl_->service.crawl_config(*id));
  if (!config) return true;
  return config->render == core::RenderMode::java_script;
}

}  // namespace quarnel::app
