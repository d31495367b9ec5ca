// In-memory stand-ins for the crawl file and the seams, for the engine's tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <new>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/url_utils/url_utils.h"
#include "crawler/crawl_store.h"
#include "crawler/seams.h"
#include "crawler/sitemap_discovery.h"
#include "parse/robots_directives.h"
#include "store/crawl_reader.h"
#include "store/finding.h"

namespace quarnel::crawler::testing {

// A reader over nothing, for seams the engine only hands on.
class EmptyReader : public store::CrawlReader {
 public:
  // Shortens the signatures below. Each read succeeds, so a test that goes through this reader
  // sees an empty crawl, not a failed one.
  template <class T>
  using R = store::StoreResult<T>;
  R<std::uint64_t> page_count() override { return std::uint64_t{0}; }
  // The outer result is a success and the inner optional is empty: there is no such page, which
  // differs from a read that failed.
  R<std::optional<core::PageRecord>> page_record(const std::string&) override {
    return std::optional<core::PageRecord>{};
  }
  // Success without a single visitor call, as for the other visitor reads below.
  R<void> all_page_records(const store::Visitor<core::PageRecord>&) override { return {}; }
  R<void> all_links(const store::Visitor<core::Link>&) override { return {}; }
  R<std::vector<core::Link>> links_to(const std::string&) override {
    return std::vector<core::Link>{};
  }
  R<std::vector<core::Link>> links_from(const std::string&) override {
    return std::vector<core::Link>{};
  }
  R<std::vector<store::Finding>> all_findings() override { return std::vector<store::Finding>{}; }
  R<void> all_link_opportunities(const store::Visitor<store::LinkOpportunity>&) override {
    return {};
  }
  R<std::optional<core::SiteFacts>> site_facts() override {
    return std::optional<core::SiteFacts>{};
  }
  R<std::optional<std::uint8_t>> health_score() override { return std::optional<std::uint8_t>{}; }
  R<std::optional<std::pair<std::uint64_t, std::uint64_t>>> health_page_counts() override {
    return std::optional<std::pair<std::uint64_t, std::uint64_t>>{};
  }
  R<std::vector<store::ImportSource>> import_sources() override {
    return std::vector<store::ImportSource>{};
  }
  R<std::vector<store::ImportColumn>> import_columns(const std::string&) override {
    return std::vector<store::ImportColumn>{};
  }
  R<void> all_import_values(const store::Visitor<store::ImportValue>&) override { return {}; }
  R<std::optional<core::ImportRef>> import_priority() override {
    return std::optional<core::ImportRef>{};
  }
  R<std::optional<store::LogImportSummary>> log_import_summary() override {
    return std::optional<store::LogImportSummary>{};
  }
  R<void> all_bot_hits(const store::Visitor<store::BotHit>&) override { return {}; }
  R<void> all_bot_days(const store::Visitor<store::BotDay>&) override { return {}; }
  R<void> cards(const store::Visitor<store::CardRow>&) override { return {}; }
  R<std::vector<store::CardProperty>> card_properties(const std::string&) override {
    return std::vector<store::CardProperty>{};
  }
  R<void> all_card_properties(const store::Visitor<store::CardProperty>&) override { return {}; }
  R<std::vector<store::Scenario>> scenarios() override { return std::vector<store::Scenario>{}; }
  R<std::vector<store::TestRun>> runs() override { return std::vector<store::TestRun>{}; }
  core::CrawlConfig crawl_config() override { return {}; }
};

// Frontier rows and stored pages in memory, with the ordering and
// bookkeeping rules of the real crawl file.
class MemoryStore : public CrawlStore {
 public:
  // A row starts queued, goes in flight when claimed and is done once its page is written or
  // mark_done names it. Only reset_in_flight moves a row back to queued. Rows are not erased, so a
  // finished URL still blocks a second enqueue.
  struct Row {
    std::uint64_t id;
    std::uint32_t depth;
    int state;  // 0 queued, 1 in flight, 2 done
    bool linked = true;
    // Taken from the enqueued URL and handed back unchanged by claim_frontier; the store does not
    // count redirects itself.
    std::uint32_t redirects = 0;
  };

  StoreCall<void> write_page(core::PageRecord record) override {
    std::lock_guard lock(mutex_);
    // Checked before anything changes: a failed write leaves the row in its state and the page
    // absent. The other write methods do not look at this flag.
    if (fail_writes) return core::fail(core::CoreError::storage("disk full"));
    // A page may be written for a URL that has no row; it is stored all the same, and no row is
    // made for it.
    if (auto row = rows_.find(record.url); row != rows_.end()) row->second.state = 2;
    // A URL written twice stands here twice, while the map below keeps only the last record.
    page_order.push_back(record.url);
    pages[record.url] = std::move(record);
    return {};
  }
  StoreCall<void> write_links(std::vector<core::Link> new_links) override {
    std::lock_guard lock(mutex_);
    ++write_links_calls;
    // Records the size of each call, so a test can see how links were grouped: calls with 3 and 2
    // links give {3, 2} here and 5 entries in `links`.
    link_batches.push_back(new_links.size());
    for (auto& link : new_links) links.push_back(std::move(link));
    return {};
  }
  StoreCall<void> write_findings(std::vector<store::Finding> new_findings) override {
    std::lock_guard lock(mutex_);
    for (auto& f : new_findings) findings.push_back(std::move(f));
    return {};
  }
  StoreCall<void> write_site_facts(const core::SiteFacts& facts) override {
    std::lock_guard lock(mutex_);
    site_facts = facts;
    return {};
  }
  StoreCall<std::uint64_t> page_count() override {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint64_t>(pages.size());
  }
  // This reader is empty whatever the store holds: written pages and links are seen through the
  // public fields, not through it.
  store::CrawlReader& as_reader() override { return reader_; }

  // Returns how many URLs were new, not how many were given: {a, b, a} on an empty store returns
  // 2.
  StoreCall<std::uint64_t> enqueue(const std::vector<FrontierUrl>& urls) override {
    std::uint64_t added = 0;
    {
      std::lock_guard lock(mutex_);
      ++enqueue_calls;
      for (const auto& u : urls) {
        // The first row for a URL wins. A later enqueue with a smaller depth or another `linked`
        // value changes nothing, and a URL with a stored page but no row is skipped as well.
        if (rows_.count(u.url) || pages.count(u.url)) continue;
        rows_[u.url] = Row{next_id_++, u.depth, 0, u.linked, u.redirects};
        ++added;
      }
    }
    // The inner scope has released the mutex by now. It is not recursive, so a callback that asks
    // the store for anything, such as frontier_rows, would otherwise lock it twice.
    if (on_enqueue) on_enqueue();
    return added;
  }
  // Counts rows in any state, done ones included; queued_count is the one for waiting rows.
  std::size_t frontier_rows() {
    std::lock_guard lock(mutex_);
    return rows_.size();
  }
  // Collects the queued rows, sorts them by key and marks up to `n` as in flight under one lock,
  // so two callers cannot claim the same row. With nothing queued, or `n` at 0, the list is empty.
  StoreCall<std::vector<FrontierUrl>> claim_frontier(std::uint64_t n) override {
    std::lock_guard lock(mutex_);
    // Linked rows first, as the crawl file's frontier queues them.
    std::vector<std::pair<std::tuple<bool, std::uint32_t, std::uint64_t>, std::string>> queued;
    for (const auto& [url, row] : rows_) {
      // False sorts before true, hence the negated flag. A linked row at depth 3 with id 9 has the
      // key (false, 3, 9) and comes before an unlinked one at depth 0 with id 1, (true, 0, 1).
      // Among equals the smaller depth goes first, then the earlier id.
      if (row.state == 0) queued.push_back({{!row.linked, row.depth, row.id}, url});
    }
    std::sort(queued.begin(), queued.end());
    std::vector<FrontierUrl> out;
    for (std::size_t i = 0; i < queued.size() && out.size() < n; ++i) {
      rows_[queued[i].second].state = 1;
      const auto& [unlinked, depth, id] = queued[i].first;
      // The key holds the negated flag, so it is negated again to give back `linked`.
      out.push_back({queued[i].second, depth, !unlinked, rows_[queued[i].second].redirects});
      claims.push_back(queued[i].second);
    }
    return out;
  }
  // Gives claimed but unfinished rows back to the queue. One whose page is already stored becomes
  // done instead, so it is not claimed again.
  StoreCall<void> reset_in_flight() override {
    std::lock_guard lock(mutex_);
    ++resets;
    for (auto& [url, row] : rows_) {
      if (row.state == 1) row.state = pages.count(url) ? 2 : 0;
    }
    return {};
  }
  StoreCall<std::uint64_t> queued_count() override {
    // Runs before the lock is taken, so the callback may use the store, and rows it enqueues are
    // in the count returned.
    if (on_queued_count) on_queued_count();
    std::lock_guard lock(mutex_);
    std::uint64_t n = 0;
    // The comparison adds 1 for a queued row and 0 for one in flight or done.
    for (const auto& [url, row] : rows_) n += row.state == 0;
    return n;
  }
  // Known means a row in any state or a stored page, the same test by which enqueue skips a URL.
  StoreCall<bool> is_known_url(const std::string& url) override {
    std::lock_guard lock(mutex_);
    return rows_.count(url) || pages.count(url);
  }
  StoreCall<void> mark_done(const std::vector<std::string>& urls) override {
    std::lock_guard lock(mutex_);
    for (const auto& url : urls) {
      // URLs without a row are passed over, and the call still succeeds.
      if (auto row = rows_.find(url); row != rows_.end()) row->second.state = 2;
    }
    return {};
  }
  std::uint64_t file_size() override { return 4096; }
  StoreCall<void> store_sitemap_urls(const std::vector<SitemapUrl>& urls) override {
    std::lock_guard lock(mutex_);
    // Replaces the list of an earlier call, where links and findings are appended.
    sitemap_urls = urls;
    return {};
  }
  StoreCall<void> flush() override {
    std::lock_guard lock(mutex_);
    ++flushes;
    return {};
  }
  StoreCall<void> optimize() override {
    std::lock_guard lock(mutex_);
    ++optimizes;
    return {};
  }
  StoreCall<void> save_state(CrawlState state) override {
    std::lock_guard lock(mutex_);
    states.push_back(state);
    return {};
  }

  // For reads while a crawl runs.
  int flush_count() {
    std::lock_guard lock(mutex_);
    return flushes;
  }
  std::size_t stored_pages() {
    std::lock_guard lock(mutex_);
    return pages.size();
  }

  // URL ids in the order they were given.
  std::vector<std::string> urls_by_id() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::uint64_t, std::string>> ids;
    for (const auto& [url, row] : rows_) ids.push_back({row.id, url});
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> out;
    for (auto& [id, url] : ids) out.push_back(std::move(url));
    return out;
  }

  // Gives -1 for a URL without a row, even if a page is stored for it; otherwise the state as
  // numbered in Row.
  int row_state(const std::string& url) {
    std::lock_guard lock(mutex_);
    auto row = rows_.find(url);
    return row == rows_.end() ? -1 : row->second.state;
  }

  // Read after the crawl has ended.
  std::map<std::string, core::PageRecord> pages;
  std::vector<std::string> page_order;
  std::vector<core::Link> links;
  std::vector<std::size_t> link_batches;
  std::vector<store::Finding> findings;
  std::vector<SitemapUrl> sitemap_urls;
  std::vector<std::string> claims;
  std::vector<CrawlState> states;
  std::optional<core::SiteFacts> site_facts;
  // Plain ints changed under the mutex. During a crawl, `flushes` is read through flush_count,
  // which takes that lock.
  int write_links_calls = 0, flushes = 0, optimizes = 0, resets = 0;
  // Atomic, so a test can poll it while the crawl runs, without the lock.
  std::atomic<int> enqueue_calls{0};
  std::atomic<bool> fail_writes{false};
  // From now on check_path fails with `reason`: the file's path names it no longer.
  void lose_path(std::string reason) {
    std::lock_guard lock(mutex_);
    lost_path_ = std::move(reason);
  }
  StoreCall<void> check_path() override {
    std::lock_guard lock(mutex_);
    // Once a reason is set nothing clears it, so each later check fails with the same text.
    if (lost_path_) return core::fail(core::CoreError::io(*lost_path_));
    return {};
  }
  // Called after each enqueue, outside the store's lock; set before the crawl.
  std::function<void()> on_enqueue;
  // Called as the queued rows are counted (first at the start of a run,
  // before any seeding), outside the store's lock; set before the crawl.
  std::function<void()> on_queued_count;

 private:
  EmptyReader reader_;
  std::mutex mutex_;
  std::optional<std::string> lost_path_;
  // Ordered by URL, which says nothing about the claim order; that comes from the sort in
  // claim_frontier.
  std::map<std::string, Row> rows_;
  std::uint64_t next_id_ = 1;
};

// A site as a map from URL to (status, links): HTML pages whose links the
// fake parser returns; robots.txt as a set of disallowed URLs.
struct FakeSite {
  struct Page {
    // The defaults and the implicit conversion let a test write a page as a bare status or as
    // {200, {links}}.
    Page(std::uint16_t status_ = 200, std::vector<std::string> links_ = {})
        : status(status_), links(std::move(links_)) {}
    std::uint16_t status = 200;
    std::vector<std::string> links;
    std::string content_type = "text/html";
    // Sent as a Location header only. It does not change the status, so a redirect needs its 3xx
    // status set too.
    std::optional<std::string> location;
    std::chrono::milliseconds delay{0};
  };
  std::map<std::string, Page> pages;
  std::set<std::string> disallowed;
};

// Answers from the FakeSite map by exact URL and notes what was asked for. Pages become small HTML
// bodies that FakeParser reads back, so a test describes a site by its links alone.
class FakeFetch : public FetchSeam {
 public:
  explicit FakeFetch(std::shared_ptr<FakeSite> site) : site_(std::move(site)) {}

  Awaitable<core::FetchResult> fetch_url(std::string url) override {
    ++fetches;
    const std::string origin = core::url_utils::url_origin(url).value_or("");
    {
      std::lock_guard lock(mutex);
      fetched.push_back(url);
      auto& [now, most] = concurrency[origin];
      // Raises the running count first, then the peak: with 1 running and a peak of 1, a second
      // fetch for the origin makes both 2.
      most = std::max(most, ++now);
    }
    // Lowers the count however the coroutine ends: the early 404 return, the normal return or an
    // exception from the timer wait.
    struct Leave {
      FakeFetch* self;
      std::string origin;
      ~Leave() {
        std::lock_guard lock(self->mutex);
        --self->concurrency[origin].first;
      }
    } leave{this, origin};
    core::FetchResult result;
    result.url = url;
    result.final_url = url;
    auto page = site_->pages.find(url);
    // A URL outside the map is a 404 without a body, not a fetch error, and it returns without
    // delay.
    if (page == site_->pages.end()) {
      result.status = 404;
      co_return result;
    }
    if (page->second.delay.count() > 0) {
      // The wait suspends this coroutine and not its thread, so other fetches run meanwhile and
      // show up in `concurrency`.
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                      page->second.delay);
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
    result.status = page->second.status;
    result.content_type = page->second.content_type;
    // The redirect is reported, not followed: `final_url` stays the requested URL.
    if (page->second.location) result.headers.push_back({"Location", *page->second.location});
    std::string body = "<html>";
    // Links are written unescaped in just the form FakeParser searches for, so a quote inside a
    // link would end it early.
    for (const auto& link : page->second.links) body += "<a href=\"" + link + "\"></a>";
    result.body.assign(body.begin(), body.end());
    co_return result;
  }
  // The fake's bodies are small: a cap never cuts them.
  Awaitable<core::FetchResult> fetch_capped(std::string url, std::uint64_t) override {
    // Goes through fetch_url, so capped fetches count in `fetches`, `fetched` and `concurrency`
    // too.
    co_return co_await fetch_url(std::move(url));
  }
  Awaitable<fetch::RobotsVerdict> robots_allowed(std::string url) override {
    ++robots_checks;
    // Disallowed URLs are matched whole, not by prefix: listing /a does not block /a/b.
    co_return fetch::RobotsVerdict{site_->disallowed.count(url) == 0, std::nullopt};
  }
  // Fills in the origin alone and does not add to `fetches`.
  Awaitable<core::SiteFacts> fetch_site_facts(std::string origin) override {
    core::SiteFacts facts;
    facts.origin = origin;
    co_return facts;
  }

  std::atomic<int> fetches{0};
  std::atomic<int> robots_checks{0};
  std::mutex mutex;
  std::vector<std::string> fetched;
  // Per origin: fetches running now, and the most ever at once.
  std::map<std::string, std::pair<int, int>> concurrency;

 private:
  std::shared_ptr<FakeSite> site_;
};

// Reads the links back out of the fake fetcher's bodies.
class FakeParser : public ParserSeam {
 public:
  parse::ParsedPage parse_page(const core::FetchResult& fetch,
                               const core::CrawlConfig& config) const override {
    parse::ParsedPage parsed;
    core::PageData& data = parsed.data;
    data.word_count = 100;
    // Directives come from the response headers, not from the body.
    data.directives = parse::x_robots_directives(fetch.headers, config.robots_user_agent);
    const std::string body(fetch.body.begin(), fetch.body.end());
    std::size_t at = 0;
    while ((at = body.find("href=\"", at)) != std::string::npos) {
      // Steps over the six characters of href=" to the start of the value. In <html><a
      // href="/a"></a> the match is at 9, the value starts at 15 and its closing quote is at 17,
      // where the next search begins.
      at += 6;
      const std::size_t end = body.find('"', at);
      core::Link link;
      link.from = fetch.url;
      auto resolved =
          core::url_utils::normalize_url(fetch.final_url, body.substr(at, end - at), config);
      // Two layers are tested: the normalizing may fail, or succeed without a URL. Either way the
      // link is dropped and the loop goes on.
      if (resolved && *resolved) {
        link.to = **resolved;
        data.links.push_back(std::move(link));
      }
      at = end;
    }
    return parsed;
  }
};

// Counts and times the page rules, and can be told to be slow, run out of memory or fail the final
// analysis.
class FakeHooks : public PageHookSeam {
 public:
  std::vector<store::Finding> on_page(const core::PageRecord& record,
                                      const core::CrawlConfig&) override {
    ++pages_seen;
    const int now = ++running;
    // Lifts the peak to `now` unless another thread has set it as high. A failed exchange reloads
    // `most`: with `now` at 3 and a peak just raised to 4, the loop ends and 4 stays.
    for (int most = most_running.load(); now > most && !most_running.compare_exchange_weak(most, now);) {
    }
    // Also runs when the bad_alloc below is thrown, so a failing hook does not stay counted as
    // running.
    struct Leave {
      std::atomic<int>& running;
      ~Leave() { --running; }
    } leave{running};
    if (on_page_call) on_page_call(record);
    // Blocks the calling thread, unlike the timer in FakeFetch, so a slow page holds its worker.
    if (auto delay = delays.find(record.url); delay != delays.end()) std::this_thread::sleep_for(delay->second);
    // Only a record without a fetch error throws; one for the same URL that carries an error gets
    // through.
    if (record.url == out_of_memory_at && !record.fetch.error) throw std::bad_alloc();
    // The one finding this fake gives; other statuses, 500 included, yield none.
    if (record.fetch.status == 404) return {store::Finding{"response.4xx", record.url, {}}};
    return {};
  }
  core::Result<void, core::CoreError> on_crawl_complete(store::CrawlReader&, CrawlStore&,
                                                        const core::CrawlConfig&,
                                                        const AnalysisProgressFn& progress,
                                                        std::stop_token) override {
    ++completions;
    if (at_completion) at_completion();
    progress("duplicates", 50);
    // The failure comes after the callback and the progress report, so a test of a broken analysis
    // still sees both.
    if (fail_analysis) return core::fail(core::CoreError::other("analysis broke"));
    return {};
  }
  std::atomic<int> pages_seen{0};
  std::atomic<int> completions{0};
  // Hooks running now, and the most ever at once.
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  // Time the hook takes for a page, as a slow rule would.
  std::map<std::string, std::chrono::milliseconds> delays;
  std::function<void(const core::PageRecord&)> on_page_call;
  bool fail_analysis = false;
  std::function<void()> at_completion;  // run first by on_crawl_complete
  std::string out_of_memory_at;  // the page whose rules run out of memory
};

}  // namespace quarnel::crawler::testing
