// Seeding a run from its start sites' sitemaps: the Sitemap lines of each
// origin's robots.txt and its /sitemap.xml, indexes followed to the crawl's
// bounds (core/config/sitemap_bounds.h), so a mirror queues what a crawl of
// the same site finds. The step runs before the first download and never
// fails; whatever it leaves is said: a sitemap it could read only in part
// (a body past 64 MiB, one that unpacks past it or to nothing, or whose
// packed stream stops short) gives the URLs of that part, an index nested
// past the bound is not read, and the URLs past the bound are not queued.
// Each is announced as skipped with the reason, and the report's
// `links_cut` keeps it, so the console, --json and the window name it too.
#include <deque>
#include <unordered_set>

#include <spdlog/spdlog.h>

#include "core/config/sitemap_bounds.h"
#include "mirror/run_state.h"
#include "mirror/sitemap.h"

namespace quarnel::mirror {

namespace {

constexpr std::uint64_t kSitemapLimit = kMaxSitemapBytes;
constexpr std::uint32_t kSitemapRedirects = 3;

void say_left(RunState& run, const std::string& sitemap, std::string what) {
  spdlog::warn("{}: {}", sitemap, what);
  run.sink.emit(event::Skipped{sitemap, what});
  std::lock_guard lock(run.lock);
  run.state.links_cut.push_back({sitemap, std::move(what)});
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
    co_await robots_entry(run, *origin);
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
  while (!work.empty() && !full) {
    auto [text, depth] = std::move(work.front());
    work.pop_front();
    if (!visited.insert(text).second) continue;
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
      if (pages.size() >= core::kMaxSitemapUrls) {
        say_left(run, text, "sitemap URL cap of " + std::to_string(core::kMaxSitemapUrls) + " reached: " +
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
