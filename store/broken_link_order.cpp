#include "store/broken_link_order.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include "store/query_support.h"

namespace quarnel::store {

namespace {

constexpr std::uint32_t kNoRank = std::numeric_limits<std::uint32_t>::max();

// Each id's place in the order of its URL as the table shows it (the stored
// text breaking a tie), so URL comparisons during the sort are of integers.
class UrlRanks {
 public:
  static StoreResult<UrlRanks> of(sqlite3* db, const char* table) {
    UrlRanks ranks;
    STORE_TRY(bounds, Query::prepare(db, std::string("SELECT COALESCE(MAX(id), 0), COUNT(*) FROM ") + table));
    STORE_TRY(row, bounds.step());
    const std::int64_t max_id = row ? bounds.integer(0) : 0;
    const std::int64_t count = row ? bounds.integer(1) : 0;
    STORE_CHECK_ROW(bounds);
    // Ids are dense in practice; a sparse table keeps a map instead.
    ranks.dense_ = max_id >= 0 && max_id <= 4 * count + 4096;
    if (ranks.dense_) ranks.by_id_.assign(static_cast<std::size_t>(max_id) + 1, kNoRank);
    STORE_TRY(q, Query::prepare(db, std::string("SELECT id FROM ") + table + " ORDER BY " +
                                                 shown_url_order("url") + ", url"));
    std::uint32_t next = 0;
    for (;;) {
      STORE_TRY(more, q.step());
      if (!more) break;
      const std::int64_t id = q.integer(0);
      STORE_CHECK_ROW(q);
      if (ranks.dense_ && id >= 0 && static_cast<std::uint64_t>(id) < ranks.by_id_.size()) {
        ranks.by_id_[static_cast<std::size_t>(id)] = next++;
      } else {
        ranks.sparse_[id] = next++;
      }
    }
    return ranks;
  }

  std::uint32_t operator[](std::int64_t id) const {
    if (dense_ && id >= 0 && static_cast<std::uint64_t>(id) < by_id_.size()) {
      if (by_id_[static_cast<std::size_t>(id)] != kNoRank) return by_id_[static_cast<std::size_t>(id)];
    }
    const auto found = sparse_.find(id);
    return found == sparse_.end() ? kNoRank : found->second;
  }

 private:
  bool dense_ = false;
  std::vector<std::uint32_t> by_id_;
  std::unordered_map<std::int64_t, std::uint32_t> sparse_;
};

struct Entry {
  std::int64_t link_id;
  std::int64_t key;  // the sort column's number, or the index of its text
  std::uint32_t to_rank;
  std::uint32_t from_rank;
};

// The column of the first sort key, when it is neither of the URLs.
const char* key_column(const std::optional<std::pair<BrokenLinkSort, bool>>& sort) {
  if (!sort) return "p.status";
  switch (sort->first) {
    case BrokenLinkSort::source:
    case BrokenLinkSort::destination: return nullptr;
    case BrokenLinkSort::status: return "p.status";
    case BrokenLinkSort::anchor: return "l.anchor";
    case BrokenLinkSort::kind: return "l.kind";
    case BrokenLinkSort::position: return "l.position";
    case BrokenLinkSort::scope: return "p.is_internal";
    case BrokenLinkSort::follow: return "l.nofollow";
  }
  return nullptr;
}

}  // namespace

StoreResult<std::vector<std::int64_t>> broken_link_ids_in_order(CrawlAccess& crawl, sqlite3* db,
                                                               const BrokenLinkQuery& query) {
  STORE_TRY(to_ranks, UrlRanks::of(db, "pages"));
  STORE_TRY(from_ranks, UrlRanks::of(db, "urls"));
  const char* column = key_column(query.sort);
  const bool text_key = query.sort && query.sort->first == BrokenLinkSort::anchor;
  auto [where, params] = broken_link_conditions(query);
  // SQLite's own plan scans every link and looks up its target; driven from
  // the pages instead (their status columns are in a covering index), the
  // cost follows the broken links, each looked up in `links`. The second is
  // far cheaper where few links are broken, the first where most are; the
  // count needs only the indexes.
  const std::string from_pages = " FROM pages p CROSS JOIN links l ON l.to_id=p.id WHERE " + where;
  STORE_TRY(count, Query::prepare(db, "SELECT COUNT(*)" + from_pages));
  if (!params.empty()) count.bind_text(1, params[0]);
  STORE_TRY(broken, count.single_int());
  STORE_TRY(last, Query::prepare(db, "SELECT COALESCE(MAX(rowid), 0) FROM links"));
  STORE_TRY(links, last.single_int());
  const bool most_broken = broken * 2 > links;
  STORE_TRY(rows, Query::prepare(db, std::string("SELECT l.rowid, l.from_id, l.to_id, ") + (column ? column : "0") +
                                         (most_broken ? " FROM pages p JOIN links l ON l.to_id=p.id WHERE " + where
                                                      : from_pages)));
  if (!params.empty()) rows.bind_text(1, params[0]);

  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(std::max<std::int64_t>(broken, 0)));
  // Anchors by entry; none stands for NULL, which SQLite orders first.
  std::vector<std::optional<std::string>> texts;
  for (;;) {
    STORE_TRY(more, rows.step());
    if (!more) break;
    Entry e{rows.integer(0), 0, to_ranks[rows.integer(2)], from_ranks[rows.integer(1)]};
    if (text_key) {
      e.key = static_cast<std::int64_t>(texts.size());
      texts.push_back(rows.opt_text(3));
    } else if (column) {
      e.key = rows.opt_integer(3).value_or(std::numeric_limits<std::int64_t>::min());
    }
    STORE_CHECK_ROW_OR_PASS_OVER(rows, crawl, kDamagedLink, RowPage{-1, 1});
    // A source without its URL row is not in the table (its join drops it).
    if (e.from_rank == kNoRank) continue;
    entries.push_back(e);
  }

  const bool descending = query.sort && query.sort->second;
  const BrokenLinkSort first = query.sort ? query.sort->first : BrokenLinkSort::status;
  // -1, 0 or 1 for the first sort key alone.
  const auto first_key = [&](const Entry& a, const Entry& b) -> int {
    switch (first) {
      case BrokenLinkSort::source: return a.from_rank < b.from_rank ? -1 : a.from_rank > b.from_rank ? 1 : 0;
      case BrokenLinkSort::destination: return a.to_rank < b.to_rank ? -1 : a.to_rank > b.to_rank ? 1 : 0;
      case BrokenLinkSort::anchor: {
        const auto& x = texts[static_cast<std::size_t>(a.key)];
        const auto& y = texts[static_cast<std::size_t>(b.key)];
        if (!x || !y) return x ? 1 : y ? -1 : 0;
        const int c = std::string_view(*x).compare(*y);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
      }
      default: return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
    }
  };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (const int c = first_key(a, b); c != 0) return descending ? c > 0 : c < 0;
    if (a.to_rank != b.to_rank) return a.to_rank < b.to_rank;
    if (a.from_rank != b.from_rank) return a.from_rank < b.from_rank;
    return a.link_id < b.link_id;
  });
  std::vector<std::int64_t> ids;
  ids.reserve(entries.size());
  for (const Entry& e : entries) ids.push_back(e.link_id);
  return ids;
}

StoreResult<BrokenLinkPage> BrokenLinkOrder::page(CrawlAccess& crawl, const BrokenLinkQuery& query,
                                                  std::uint64_t offset, std::uint64_t limit) {
  STORE_CHECK(crawl.flush_pending());
  // Read before the connection's snapshot starts, so the kept order is never
  // older than the version it is kept with.
  const std::optional<ContentVersion> version = crawl.content_version();
  STORE_TRY(lease, crawl.read_connection());
  sqlite3* db = lease.db();

  std::lock_guard lock(mutex_);
  const bool same = kept_ && version && kept_->version == *version && kept_->filter == query.filter &&
                    kept_->search == query.search && kept_->sort == query.sort;
  if (!same) {
    kept_.reset();
    STORE_TRY(ids, broken_link_ids_in_order(crawl, db, query));
    kept_ = Kept{version.value_or(ContentVersion{}), query.filter, query.search, query.sort, std::move(ids)};
  }
  const std::vector<std::int64_t>& ids = kept_->link_ids;
  BrokenLinkPage page;
  page.total = ids.size();
  const std::uint64_t count = std::min(limit, MAX_BROKEN_LINK_ROWS);
  const std::uint64_t end = offset < ids.size() ? std::min<std::uint64_t>(ids.size(), offset + count) : offset;
  if (offset < end) {
    STORE_TRY(row, Query::prepare(db,
                                  "SELECT f.url, p.url, p.status, p.status_text, p.error_kind, l.kind, l.anchor, "
                                  "l.alt, l.nofollow, l.position, p.is_internal FROM links l JOIN pages p ON "
                                  "p.id=l.to_id JOIN urls f ON f.id=l.from_id WHERE l.rowid=?1"));
    page.rows.reserve(end - offset);
    for (std::uint64_t i = offset; i < end; ++i) {
      row.reset().bind_int(1, ids[i]);
      STORE_TRY(found, row.step());
      if (!found) continue;
      BrokenLinkRow r = broken_link_row_from(row);
      STORE_CHECK_ROW_OR_PASS_OVER(row, crawl, kDamagedLink, RowPage{0, -1});
      page.rows.push_back(std::move(r));
    }
  }
  // An access that cannot tell its version keeps nothing for the next page.
  if (!version) kept_.reset();
  return page;
}

}  // namespace quarnel::store
