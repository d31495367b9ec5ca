// The readings of a crawl's imported data and of its log import, and the
// few writes beside them (priority column, source deletion, clearing the log
// import). Each is one closure on the blocking pool over the crawl store's
// own query; checks come before any write.
#include <algorithm>

#include "analysis/logs/log_findings.h"
#include "service/imports/crawl_work.h"

namespace quarnel::service {

namespace {

// set_import_priority and delete_import_source both take their NotFound text from here, so an
// unknown source is refused in the same words by either.
std::string no_source_named(const std::string& name) {
  return "no imported source is named '" + name + "'";
}

}  // namespace

// --- Imported data ------------------------------------------------------------

Awaitable<ServiceResult<std::vector<ImportSource>>> Service::list_import_sources(
    std::string crawl_id) const {
  // The crawl id is a by-value parameter on purpose: a coroutine keeps such parameters in its
  // frame, so the string outlives the suspension at co_await.
  auto work = [](OpenCrawl& crawl) {
    return from_store_result(store::import_sources(crawl.io->access()));
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

// A source that was never imported gives an empty list, not an error. set_import_priority relies
// on that to recognise an unknown source.
Awaitable<ServiceResult<std::vector<ImportColumn>>> Service::import_columns(
    std::string crawl_id, std::string source) const {
  auto work = [source = std::move(source)](OpenCrawl& crawl) {
    return from_store_result(store::import_columns(crawl.io->access(), source));
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

Awaitable<ServiceResult<ImportCounts>> Service::import_counts(std::string crawl_id) const {
  auto work = [](OpenCrawl& crawl) {
    return from_store_result(store::import_counts(crawl.io->access()));
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

Awaitable<ServiceResult<ImportedRowsPage>> Service::imported_rows(std::string crawl_id,
                                                                  ImportedRowsQuery query) const {
  // The limit is forced into 1 to 10000 before the query moves into the closure: 0 becomes 1,
  // 25000 becomes 10000. The offset is left alone; past the end it gives an empty page with the
  // full total.
  query.limit = std::clamp<std::uint64_t>(query.limit, 1, kMaxImportedRowsPage);
  auto work = [query = std::move(query)](OpenCrawl& crawl) {
    return from_store_result(store::imported_rows(crawl.io->access(), query.source, query.filter,
                                                  query.sort, query.descending, query.offset,
                                                  query.limit));
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

Awaitable<ServiceResult<std::optional<core::ImportRef>>> Service::import_priority(
    std::string crawl_id) const {
  auto work = [](OpenCrawl& crawl) {
    return from_store_result(store::import_priority(crawl.io->access()));
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

// An empty `column` clears the priority; a pair names source and column. The checks run from
// source to column to numeric flag, so the caller hears the first one that fails, and the stored
// priority changes only after all have passed.
Awaitable<ServiceResult<void>> Service::set_import_priority(
    std::string crawl_id, std::optional<std::pair<std::string, std::string>> column) const {
  auto work = [column = std::move(column)](OpenCrawl& crawl) -> ServiceResult<void> {
    store::CrawlAccess& access = crawl.io->access();
    // Clearing needs no checks, so it succeeds even in a crawl with no sources left.
    if (!column) return from_store_result(store::set_import_priority(access, std::nullopt));
    const auto& [source, name] = *column;
    auto columns = from_store_result(store::import_columns(access, source));
    if (!columns) return core::fail(std::move(columns).error());
    // The scan refuses a file without columns, so an empty list here means that the source name is
    // unknown.
    if (columns->empty()) return core::fail(ServiceError::not_found(no_source_named(source)));
    auto found = std::find_if(columns->begin(), columns->end(),
                              [&](const ImportColumn& c) { return c.name == name; });
    if (found == columns->end()) {
      return core::fail(ServiceError::invalid_input("the source '" + source + "' has no column '" +
                                                    name +
                                                    "': choose one of its imported columns"));
    }
    // The flag comes with the stored column; nothing is counted here. The 95% in the text mirrors
    // kNumericShare in import_scan.cpp and must change with it.
    if (!found->numeric) {
      return core::fail(
          ServiceError::invalid_input("the column '" + name +
                                      "' is not numeric: at least 95% of its non-empty cells must "
                                      "be a number; choose a numeric column as the "
                                      "priority column"));
    }
    return from_store_result(store::set_import_priority(access, core::ImportRef{source, name}));
  };
  co_return co_await run_on_open_crawl_void(*this, crawl_id, std::move(work));
}

// The name is looked up first so that an unknown source is reported as NotFound; deleting the same
// source twice therefore fails the second time. If the deleted source held the priority column, no
// priority is set afterwards.
Awaitable<ServiceResult<void>> Service::delete_import_source(std::string crawl_id,
                                                             std::string name) const {
  auto work = [name = std::move(name)](OpenCrawl& crawl) -> ServiceResult<void> {
    store::CrawlAccess& access = crawl.io->access();
    auto sources = from_store_result(store::import_sources(access));
    if (!sources) return core::fail(std::move(sources).error());
    if (std::none_of(sources->begin(), sources->end(),
                     [&](const ImportSource& s) { return s.name == name; })) {
      return core::fail(ServiceError::not_found(no_source_named(name)));
    }
    return from_store_result(store::delete_import_source(access, name));
  };
  co_return co_await run_on_open_crawl_void(*this, crawl_id, std::move(work));
}

// Answers keep the order of `urls` and carry each URL as the caller wrote it, not its key. URLs
// without imported values are left out, so callers must match the result by URL, not by position.
Awaitable<ServiceResult<std::vector<std::pair<std::string, std::vector<UrlImportedValue>>>>>
Service::imported_values_of_urls(std::string crawl_id, std::vector<std::string> urls) const {
  using Out = std::vector<std::pair<std::string, std::vector<UrlImportedValue>>>;
  auto work = [urls = std::move(urls)](OpenCrawl& crawl) -> ServiceResult<Out> {
    Out out;
    for (const std::string& url : urls) {
      auto key = crawl.url_key(url);
      // One URL that yields no key fails the whole call, and the values gathered so far are
      // dropped.
      if (!key) return core::fail(std::move(key).error());
      auto values = from_store_result(store::imported_values(crawl.io->access(), *key));
      if (!values) return core::fail(std::move(values).error());
      if (!values->empty()) out.emplace_back(url, std::move(*values));
    }
    return out;
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

// --- Log import -----------------------------------------------------------------

Awaitable<ServiceResult<void>> Service::clear_log_import(std::string crawl_id) const {
  // Clearing comes first because the findings are recomputed from what the store then holds; in
  // the other order they would still reflect the cleared hits. If clearing fails, the findings are
  // not touched.
  auto work = [](OpenCrawl& crawl) -> ServiceResult<void> {
    auto cleared = from_store_result(store::clear_log_import(crawl.io->access()));
    if (!cleared) return cleared;
    return from_store_result(analysis::log_findings(*crawl.io, *crawl.io));
  };
  co_return co_await run_on_open_crawl_void(*this, crawl_id, std::move(work));
}

Awaitable<ServiceResult<BotHitPage>> Service::bot_hit_rows(std::string crawl_id,
                                                           BotHitsQuery query) const {
  // There is no clamp here, unlike in imported_rows: the limit goes down as given and is capped
  // below this method, so a request for 250000 comes back with a limit of 100000.
  auto work = [query = std::move(query)](OpenCrawl& crawl) {
    return from_store_result(store::bot_hit_rows(crawl.io->access(), query.filter, query.bot,
                                                 query.sort, query.descending, query.offset,
                                                 query.limit));
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

Awaitable<ServiceResult<BotHitCounts>> Service::bot_hit_counts(std::string crawl_id) const {
  auto work = [](OpenCrawl& crawl) {
    return from_store_result(store::bot_hit_counts(crawl.io->access()));
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

Awaitable<ServiceResult<std::vector<BotTotal>>> Service::list_bots(std::string crawl_id) const {
  auto work = [](OpenCrawl& crawl) {
    return from_store_result(store::bot_totals(crawl.io->access()));
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

Awaitable<ServiceResult<std::optional<LogImportSummary>>> Service::log_import_summary(
    std::string crawl_id) const {
  // The optional is empty when the crawl holds no log import, which is a successful reading and
  // not an error.
  auto work = [](OpenCrawl& crawl) {
    return from_store_result(store::log_import_summary(crawl.io->access()));
  };
  co_return co_await run_on_open_crawl(*this, crawl_id, std::move(work));
}

}  // namespace quarnel::service
