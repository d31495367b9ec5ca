/*
 * Answers three questions from the crawl's database: how pages spread over folders, how response
 * times are distributed, and which internal pages carry given findings. Each query first gets its
 * lease from flushed_read() and keeps it while it steps through the rows. Folder totals are built
 * in memory, since one URL adds to every folder above it, while the histogram leaves its grouping
 * to SQL.
 */
#include "store/aggregates.h"

#include <algorithm>
#include <unordered_map>

namespace quarnel::store {

std::vector<std::string> directory_prefixes(std::string_view url) {
  std::vector<std::string> out;
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return out;
  const auto slash = url.find('/', scheme_end + 3);
  const std::string_view origin = slash == std::string_view::npos ? url : url.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  if (auto end = path.find_first_of("?#"); end != std::string_view::npos)
    path = path.substr(0, end);

  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto next = path.find('/', start);
    if (next == std::string_view::npos) next = path.size();
    // Empty segments are dropped, so `/a//b/` yields the same folders as `/a/b/`.
    if (next > start) segments.push_back(path.substr(start, next - start));
    start = next + 1;
  }
  if (!path.ends_with('/') && !segments.empty()) segments.pop_back();

  std::string prefix = std::string(origin) + "/";
  out.push_back(prefix);
  for (std::string_view s : segments) {
    prefix.append(s).push_back('/');
    out.push_back(prefix);
  }
  return out;
}

namespace {

int status_severity(std::uint16_t status) {
  if (status >= 200 && status < 300) return 0;
  if (status >= 300 && status < 400) return 1;
  if (status == 0) return 2;
  return 3;
}

}  // namespace

// Severity decides and the larger number only breaks ties: 0 beats 301, 404 beats 0, and 500 beats
// 404. The result does not depend on the order of the arguments.
std::uint16_t worse_status(std::uint16_t a, std::uint16_t b) {
  const int sa = status_severity(a);
  const int sb = status_severity(b);
  if (sa != sb) return sa > sb ? a : b;
  return std::max(a, b);
}

StoreResult<std::vector<DirectoryCount>> directory_counts(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  // Every internal URL makes its folders and counts in `urls`; the HTML
  // pages alone count as pages. HTML comes first, so a folder's first
  // status is a page's when it has one.
  STORE_TRY(q, Query::prepare(lease.db(),
                              "SELECT url, indexability, status, resource_type=0 FROM pages WHERE is_internal=1 "
                              "ORDER BY resource_type<>0"));
  std::unordered_map<std::string, DirectoryCount> totals;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) break;
    std::string url = q.text(0);
    const bool indexable = q.integer(1) == 0;
    // Clamped before the cast, or an out-of-range value would wrap: 65736 would read as 200.
    const auto status = static_cast<std::uint16_t>(std::clamp<std::int64_t>(q.integer(2), 0, 65535));
    const bool html = q.integer(3) != 0;
    // Stands after the last column read and before the first total changes, so a row passed over
    // leaves nothing half counted.
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedPageRow, RowPage{0, -1});
    for (std::string& prefix : directory_prefixes(url)) {
      auto [it, fresh] = totals.try_emplace(prefix);
      if (fresh) {
        // The map made its own copy of the key, so the string can be moved from here.
        it->second.prefix = std::move(prefix);
        it->second.worst_status = status;
      } else {
        it->second.worst_status = worse_status(it->second.worst_status, status);
      }
      ++it->second.urls;
      if (!html) continue;
      ++it->second.pages;
      if (indexable) ++it->second.indexable;
    }
  }
  std::vector<DirectoryCount> out;
  out.reserve(totals.size());
  for (auto& [prefix, count] : totals) out.push_back(std::move(count));
  // The map has no useful order; sorted by prefix, a folder comes before the folders inside it.
  std::sort(out.begin(), out.end(),
            [](const DirectoryCount& a, const DirectoryCount& b) { return a.prefix < b.prefix; });
  return out;
}

StoreResult<std::vector<ResponseTimeBucket>> response_time_histogram(
    CrawlAccess& crawl, const std::vector<std::uint64_t>& bounds) {
  STORE_TRY(lease, flushed_read(crawl));
  const std::size_t n = bounds.size();
  std::string expression = "CASE";
  // The first matching WHEN wins, so the bounds must ascend. With 100 and 500, a time of 99 falls
  // in bucket 0, 100 in bucket 1 and 500 in bucket 2, which has no upper end.
  for (std::size_t i = 0; i < n; ++i)
    expression += " WHEN response_ms < " + std::to_string(bounds[i]) + " THEN " + std::to_string(i);
  expression += " ELSE " + std::to_string(n) + " END";
  STORE_TRY(q,
            Query::prepare(lease.db(), "SELECT " + expression +
                                           " AS b, COUNT(*) FROM pages WHERE status>0 GROUP BY b"));
  // GROUP BY returns no row for a bucket without pages, so the zeros set here stand for those.
  std::vector<std::uint64_t> counts(n + 1, 0);
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) break;
    const std::int64_t b = q.integer(0);
    const std::int64_t c = q.integer(1);
    STORE_CHECK_ROW(q);
    if (b >= 0 && static_cast<std::size_t>(b) <= n)
      counts[static_cast<std::size_t>(b)] = non_negative(c);
  }
  std::vector<ResponseTimeBucket> out;
  for (std::size_t i = 0; i <= n; ++i) {
    ResponseTimeBucket bucket;
    bucket.from_ms = i == 0 ? 0 : bounds[i - 1];
    if (i < n) bucket.to_ms = bounds[i];
    bucket.count = counts[i];
    out.push_back(bucket);
  }
  return out;
}

// The visitor runs while the lease is held and the query is open, once per distinct URL, in no set
// order.
StoreResult<void> for_each_url_with_findings(
    CrawlAccess& crawl, const std::vector<std::string>& ids,
    const std::function<void(const std::string&)>& visitor) {
  if (ids.empty()) return {};
  STORE_TRY(lease, flushed_read(crawl));
  std::string placeholders;
  // Three ids give `?,?,?`, bound below at positions 1 to 3, so the id text never becomes part of
  // the SQL.
  for (std::size_t i = 0; i < ids.size(); ++i) placeholders += i ? ",?" : "?";
  STORE_TRY(q, Query::prepare(lease.db(),
                              "SELECT DISTINCT u.url FROM issues i JOIN pages p ON p.id=i.url_id "
                              "JOIN urls u ON u.id=i.url_id\nWHERE p.is_internal=1 AND "
                              "p.resource_type=0 AND i.issue_id IN (" +
                                  placeholders + ")"));
  for (std::size_t i = 0; i < ids.size(); ++i) q.bind_text(static_cast<int>(i + 1), ids[i]);
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return {};
    std::string url = q.text(0);
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedFinding);
    visitor(url);
  }
}

}  // namespace quarnel::store
