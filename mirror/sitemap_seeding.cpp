// Seeding a run from its start sites' sitemaps: the Sitemap lines of each
// origin's robots.txt and its /sitemap.xml, indexes followed to the crawl's
// bounds (core/config/sitemap_bounds.h), so a mirror queues what a crawl of
// the same site finds. The step runs before the first download and never
// fails; whatever it leaves is said: a sitemap it could read only in part
// (a body past 64 MiB, one that unpacks past it or to nothing, or whose
// packed stream stops short) gives the URLs of that part, an index nested
// past the bound is not read, and the URLs past the bound are not queued.
// A sitemap that could not be read at all (an error status other than 404,
// no answer, a body that is no sitemap) is said the same way.
// Each is announced as skipped with the reason, and the report's
// `links_cut` keeps it, so the console, --json and the window name it too.
// A stop ends the step at once, the request under way given up: what was
// found so far is queued, and the run stops as any run stops.
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>

#include <deque>
#include <unordered_set>

#include "core/config/sitemap_bounds.h"
#include "core/text/unicode.h"
#include "mirror/run_state.h"
#include "mirror/sitemap.h"

namespace quarnel::mirror {

namespace {

constexpr std::uint64_t kSitemapLimit = kMaxSitemapBytes;
constexpr std::uint32_t kSitemapRedirects = 3;

// Said once: the event as it happens, the report's entry at the end.
void say_left(RunState& run, const std::string& sitemap, std::string what) {
  run.sink.emit(event::Skipped{sitemap, what});
  std::lock_guard lock(run.lock);
  run.state.links_cut.push_back({sitemap, std::move(what)});
}

// `step`, given up when the run is stopped first: none then. A step that
// throws throws here.
template <typename T>
core::async::Awaitable<std::optional<T>> unless_stopped(RunState& run, core::async::Awaitable<T> step) {
  namespace asio = boost::asio;
  const auto executor = co_await asio::this_coro::executor;
  auto [order, step_error, result, stop_error] =
      co_await asio::experimental::make_parallel_group(asio::co_spawn(executor, std::move(step), asio::deferred),
                                                       asio::co_spawn(executor, run.cancel->wait_cancelled(),
                                                                      asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::deferred);
  (void)stop_error;
  if (order[0] == 1) co_return std::nullopt;
  if (step_error) std::rethrow_exception(step_error);
  co_return std::optional<T>(std::move(result));
}

}  // namespace

core::async::Awaitable<void> seed_from_sitemaps(RunState& run) {
  std::vector<const core::Url*> origins;
  std::unordered_set<std::string> origin_keys;
  for (const core::Url& seed : run.engine.seeds) {
    if (origin_keys.insert(robots_key(seed)).second) origins.push_back(&seed);
  }
  std::vector<std::string> candidates;
  for (const core::Url* origin : origins) {
    // Read for the Sitemap lines it adds to the run's list.
    if (!co_await unless_stopped(run, robots_entry(run, *origin))) co_return;
    if (auto sitemap = core::Url::parse("/sitemap.xml", *origin)) {
      candidates.emplace_back(sitemap->href());
    }
  }
  {
    std::lock_guard lock(run.sitemap_lock);
    for (const std::string& text : run.sitemap_list) {
      if (auto url = core::Url::parse(text)) candidates.emplace_back(url->href());
    }
  }
  std::deque<std::pair<std::string, std::uint32_t>> work;
  for (std::string& text : candidates) work.emplace_back(std::move(text), 0);
  std::unordered_set<std::string> visited;
  std::vector<core::Url> pages;
  bool full = false;
  while (!work.empty() && !full && !run.cancel->is_cancelled()) {
    auto [text, depth] = std::move(work.front());
    work.pop_front();
    if (!visited.insert(text).second) continue;
    auto url = core::Url::parse(text);
    if (!url) continue;
    auto fetched = co_await unless_stopped(run, fetch_limited(run, *url, kSitemapLimit, kSitemapRedirects));
    if (!fetched) break;
    std::optional<LimitedBody>& body = fetched->body;
    if (!body) {
      // A missing sitemap is the usual answer at the guessed address.
      if (fetched->status != 404) say_left(run, text, "sitemap not read: " + fetched->failure);
      continue;
    }
    SitemapLocs locs = extract_sitemap_locs(body->bytes);
    // A sitemap read in part is said, as a skipped file and as a document
    // whose links were read to a limit are.
    std::optional<std::string> part;
    if (body->cut) part = "sitemap " + sitemap_cut_message(kSitemapLimit, body->size);
    else if (locs.problem) part = "sitemap " + *locs.problem;
    // Said as the crawl says a body it cannot read as a sitemap; what loc
    // elements it holds are still taken.
    else if (core::text::trim_white_space(body->bytes).empty()) part = "sitemap xml: it is empty";
    else if (!locs.is_sitemap) part = "sitemap xml: neither <urlset> nor <sitemapindex> in it";
    if (part) say_left(run, text, std::move(*part));
    if (locs.is_index && depth >= core::kMaxSitemapNesting && !locs.locations.empty()) {
      say_left(run, text, "sitemap index nested deeper than " + std::to_string(core::kMaxSitemapNesting) +
                              " levels: the " + std::to_string(locs.locations.size()) +
                              " sitemap(s) it lists were not read");
      continue;
    }
    for (std::size_t i = 0; i < locs.locations.size(); ++i) {
      auto parsed = core::Url::parse(locs.locations[i]);
      if (!parsed) continue;
      if (locs.is_index) {
        work.emplace_back(std::string(parsed->href()), depth + 1);
        continue;
      }
      if (pages.size() >= run.engine.sitemap_url_cap) {
        say_left(run, text, "sitemap URL cap of " + std::to_string(run.engine.sitemap_url_cap) + " reached: " +
                                std::to_string(locs.locations.size() - i) +
                                " URL(s) of this sitemap and the sitemaps after it were not queued");
        full = true;
        break;
      }
      pages.push_back(std::move(*parsed));
    }
  }
  for (const core::Url& page : pages) {
    const std::string key = url_key(page);
    std::lock_guard lock(run.lock);
    EngineState& s = run.state;
    if (s.seen.contains(key)) continue;
    const LinkDecision verdict = run.engine.filter.check_link(page, false, false, false);
    if (verdict.kind == LinkDecision::Kind::skip) continue;
    s.insert_seen(key);
    Item item;
    item.url = std::string(page.href());
    item.depth = 1;
    item.traversal_only = verdict.kind == LinkDecision::Kind::traversal_only;
    s.push_back(std::move(item));
  }
}

}  // namespace quarnel::mirror
