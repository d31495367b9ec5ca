/*
 * Walks a site's sitemaps breadth first and gathers the URLs they list. The robots.txt of each
 * distinct origin is read first, and its Sitemap lines fill a queue together with the conventional
 * address; the loop then takes documents from the front, puts the children of an index at the back
 * and turns urlset entries into results. Fetches run one after another, so results and warnings
 * follow queue order. Scope is not applied while collecting; the seed function filters the
 * finished list.
 */
#include "crawler/sitemap_discovery.h"

#include <deque>
#include <set>
#include <unordered_set>
#include <utility>

#include "core/encoding/utf8.h"
#include "core/records/page_cut.h"
#include "core/text/ascii.h"
#include "core/text/bounded_number.h"
#include "core/text/unicode.h"
#include "core/robots/robots_answer.h"
#include "core/robots/robots_txt.h"
#include "core/url_utils/url_utils.h"
#include "crawler/process.h"
#include "crawler/sitemap.h"

namespace quarnel::crawler {

namespace {

std::string_view body_text(const core::FetchResult& result) {
  // The view borrows the result's bytes, so it must not outlive them; the loop below resets the
  // result only after parsing.
  return {reinterpret_cast<const char*>(result.body.data()), result.body.size()};
}

std::optional<std::string> resolve(const PageContext& context, std::string_view base, std::string_view url) {
  auto resolved = context.url_seam->normalize_url(base, url, *context.config);
  // A failed call and an empty answer both drop the URL, without a warning.
  if (!resolved || !*resolved) return std::nullopt;
  return std::move(**resolved);
}

// The whole size of a body the server announced as sent: its
// Content-Length, unless a content coding makes that another size.
std::optional<std::uint64_t> announced_size(const core::FetchResult& result) {
  std::optional<std::uint64_t> size;
  for (const auto& [name, value] : result.headers) {
    // Returns at once, so the order of the two headers does not matter.
    if (core::text::ascii_iequals(name, "content-encoding")) return std::nullopt;
    if (core::text::ascii_iequals(name, "content-length")) {
      auto read = core::text::read_bounded_whole(core::text::trim_white_space(value), 0, UINT64_MAX);
      // A later Content-Length replaces an earlier one, and an unreadable one clears it.
      size = read ? std::optional<std::uint64_t>(*read) : std::nullopt;
    }
  }
  return size;
}

}  // namespace

Awaitable<SitemapDiscovery> discover_sitemaps(FetchSeam& fetch, const PageContext& context,
                                              const std::vector<std::string>& start_urls,
                                              std::size_t max_urls, std::uint64_t read_cap) {
  SitemapDiscovery out;
  std::deque<std::pair<std::string, std::uint32_t>> queue;
  std::unordered_set<std::string> visited;
  // Keyed by URL and sitemap: a repeat within one document is dropped, the same URL from another
  // document is kept.
  std::set<std::pair<std::string, std::string>> collected;

  std::vector<std::string> origins;
  std::unordered_set<std::string> seen_origins;
  for (const std::string& start : start_urls) {
    std::optional<std::string> origin = core::url_utils::url_origin(start);
    if (origin && seen_origins.insert(*origin).second) origins.push_back(std::move(*origin));
  }

  for (const std::string& origin : origins) {
    core::FetchResult robots = co_await fetch.fetch_url(origin + "/robots.txt");
    // Its Sitemap lines as the robots rules read the file: the same answers
    // count as a file, and the same read cap and line rules apply.
    const bool broken_off = robots.error && robots.error->first != core::FetchErrorKind::too_large;
    // A robots.txt cut for size still counts; another fetch error marks it as broken off.
    if (core::robots::robots_standing({robots.status, broken_off}) == core::robots::RobotsStanding::file) {
      for (const std::string& line : core::robots::parse_robots_txt(body_text(robots)).sitemaps) {
        std::string value;
        core::append_utf8_with_replacement(line, value);
        if (auto url = resolve(context, origin, value)) queue.emplace_back(std::move(*url), 0);
      }
    }
    queue.emplace_back(origin + "/sitemap.xml", 0);
  }

  while (!queue.empty()) {
    auto [sitemap, nesting] = std::move(queue.front());
    queue.pop_front();
    // Marked before the fetch, so an index that lists itself ends here, as does an address named
    // both by robots.txt and by convention.
    if (!visited.insert(sitemap).second) continue;
    core::FetchResult result = co_await fetch.fetch_capped(sitemap, read_cap);
    if (!is_2xx_status(result.status)) {
      if (result.status != 0 && result.status != 404) {
        out.warnings.push_back("sitemap " + sitemap + ": HTTP " + std::to_string(result.status));
      }
      continue;
    }
    std::optional<std::string> cut;
    // Built while the headers are still there, since the result is reset below.
    if (core::cut_for_size(result)) cut = sitemap_cut_message(read_cap, announced_size(result));
    auto doc = parse_sitemap_xml(body_text(result), kMaxGunzipBytes, std::move(cut));
    result = core::FetchResult();  // the body is no longer needed
    if (!doc) {
      out.warnings.push_back("sitemap " + sitemap + ": " + doc.error());
      continue;
    }
    if (doc->cut) out.warnings.push_back("sitemap " + sitemap + ": " + *doc->cut);
    if (doc->kind == SitemapKind::sitemapindex) {
      // With a limit of 10, an index at nesting 9 still queues its children at 10; a urlset there
      // is read, an index is not expanded.
      if (nesting >= kMaxSitemapNesting) {
        out.warnings.push_back("sitemap " + sitemap + ": nesting deeper than " +
                               std::to_string(kMaxSitemapNesting) + ", skipped");
        continue;
      }
      for (const SitemapEntry& entry : doc->entries) {
        if (auto url = resolve(context, sitemap, entry.loc)) queue.emplace_back(std::move(*url), nesting + 1);
      }
      continue;
    }
    for (SitemapEntry& entry : doc->entries) {
      // Checked before the entry is resolved, so a full list meets the warning at the next entry,
      // even a duplicate; the rest of the queue is left unfetched.
      if (out.urls.size() >= max_urls) {
        out.warnings.push_back("sitemap URL cap reached");
        co_return out;
      }
      std::optional<std::string> loc = resolve(context, sitemap, entry.loc);
      if (!loc || !collected.emplace(*loc, sitemap).second) continue;
      out.urls.push_back(SitemapUrl{std::move(*loc), sitemap, std::move(entry.lastmod),
                                    std::move(entry.changefreq), entry.priority});
    }
  }
  co_return out;
}

std::vector<std::string> sitemap_seed_urls(const PageContext& context, const std::vector<SitemapUrl>& urls) {
  std::vector<std::string> out;
  for (const SitemapUrl& url : urls) {
    if (scope_decision(context, url.loc) == ScopeDecision::crawl) out.push_back(url.loc);
  }
  return out;
}

}  // namespace quarnel::crawler
