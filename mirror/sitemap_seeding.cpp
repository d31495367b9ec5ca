// Seeding a run from its start sites' sitemaps: the Sitemap lines of each
// origin's robots.txt and its /sitemap.xml, indexes followed three levels
// down, at most 200 sitemaps fetched and about 100,000 page URLs kept. The
// step runs before the first download and never fails; a sitemap it could
// read only in part (a body past 64 MiB, one that unpacks past it or whose
// packed stream stops short) gives the URLs of that part and is said: it is
// announced as skipped with the reason, and the report's `links_cut` keeps
// it, so the console names it too.
#include <deque>
#include <unordered_set>

#include <spdlog/spdlog.h>

#include "mirror/run_state.h"
#include "mirror/sitemap.h"

namespace quarnel::mirror {

namespace {

constexpr std::size_t kMaxSitemaps = 200;
constexpr std::size_t kMaxPageUrls = 100000;
constexpr int kMaxNesting = 3;
constexpr std::uint64_t kSitemapLimit = kMaxSitemapBytes;
constexpr std::uint32_t kSitemapRedirects = 3;

}  // namespace

core::async::Awaitable<void> seed_from_sitemaps(RunState& run) {
  std::vector<const core::Url*> origins;
  std::unordered_set<std::string> origin_keys;
  for (const core::Url& seed : run.engine.seeds) {
    if (origin_keys.insert(robots_key(seed)).second) origins.push_back(&seed);
  }
  std::vector<std::string> candidates;
  for (const core::Url* origin : origins) {
    {
      const std::string key = robots_key(*origin);
      auto guard = co_await run.robots_lock.lock();
      if (!run.robots.contains(key)) co_await fill_robots_entry(run, *origin, key);
    }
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
  std::deque<std::pair<std::string, int>> work;
  for (std::string& text : candidates) work.emplace_back(std::move(text), 0);
  std::unordered_set<std::string> visited;
  std::vector<core::Url> pages;
  while (!work.empty()) {
    auto [text, depth] = std::move(work.front());
    work.pop_front();
    if (!visited.insert(text).second) continue;
    if (visited.size() > kMaxSitemaps || pages.size() > kMaxPageUrls) continue;
    auto url = core::Url::parse(text);
    if (!url) continue;
    auto body = co_await fetch_limited(run, *url, kSitemapLimit, kSitemapRedirects);
    if (!body) continue;
    SitemapLocs locs = extract_sitemap_locs(body->bytes);
    // A sitemap read in part is said, as a skipped file and as a document
    // whose links were read to a limit are.
    std::optional<std::string> part;
    if (body->cut) part = "sitemap " + sitemap_cut_message(kSitemapLimit, body->size);
    else if (locs.problem) part = "sitemap " + *locs.problem;
    if (part) {
      spdlog::warn("{}: {}", text, *part);
      run.sink.emit(event::Skipped{text, *part});
      std::lock_guard lock(run.lock);
      run.state.links_cut.push_back({text, *part});
    }
    for (const std::string& loc : locs.locations) {
      auto parsed = core::Url::parse(loc);
      if (!parsed) continue;
      if (!locs.is_index) {
        pages.push_back(std::move(*parsed));
      } else if (depth < kMaxNesting) {
        work.emplace_back(std::string(parsed->href()), depth + 1);
      }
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
