// Reads over `links`: the inlinks or outlinks of one URL a page at a time,
// every link, and the broken-links table with its filters, search, sort and
// counts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/link.h"
#include "store/rows_by_source.h"
#include "store/crawl_access.h"

namespace quarnel::store {

using Link = core::Link;

class Query;

// The columns of a link row after its two URLs (kind to rendered-only, in
// the order of the links table), read into `l`.
void read_link_fields(Query& q, Link& l);

struct LinkPage {
  std::vector<Link> rows;
  std::uint64_t total = 0;
};

// Links whose target (`outgoing` false) or source (true) is `url`, in link
// order; an unknown URL gives no rows and total 0.
StoreResult<LinkPage> link_rows_of_url(CrawlAccess& crawl, const std::string& url, bool outgoing,
                                       std::uint64_t offset, std::uint64_t limit);
// The links to `url` that its inlinks figure counts (the analysis's rule):
// of a kind core::counts_as_link counts, from another page, an internal one.
// A page's own canonical or hreflang tag is none of them.
StoreResult<LinkPage> counted_inlink_rows_of_url(CrawlAccess& crawl, const std::string& url, std::uint64_t offset,
                                                 std::uint64_t limit);
StoreResult<void> all_links(CrawlAccess& crawl, const std::function<bool(const Link&)>& visitor);
// The links of `kinds` whose target begins with `to_prefix` (any target for
// an empty one), in storage order: the few links of some kinds in a large
// crawl, filtered in the table rather than read one by one.
StoreResult<void> links_of_kinds(CrawlAccess& crawl, std::span<const core::LinkKind> kinds,
                                 std::string_view to_prefix, const std::function<bool(const Link&)>& visitor);

// Every link in the order of its source's URL id, then of storage: read
// beside a walk of the pages by id, it gives each page its links in one pass
// over the table rather than a query per page. The caller flushes first.
class LinksBySource {
 public:
  static StoreResult<LinksBySource> open(CrawlAccess& crawl);
  // The links whose source has the URL id `id`. Ids are asked in ascending
  // order; the links of sources passed over are skipped.
  StoreResult<std::vector<Link>> take(std::int64_t id);

 private:
  LinksBySource(CrawlAccess& crawl, ConnectionLease lease, Query query, int from_column)
      : crawl_(crawl), lease_(std::move(lease)), rows_(std::move(query), from_column) {}
  CrawlAccess& crawl_;     // where a link that does not read is reported
  ConnectionLease lease_;  // declared first: the statement ends before the lease does
  RowsBySource rows_;
};

enum class BrokenLinkFilter { all, internal, external, client_error, server_error, no_response };
enum class BrokenLinkSort { source, destination, status, anchor, kind, position, scope, follow };

struct BrokenLinkQuery {
  BrokenLinkFilter filter = BrokenLinkFilter::all;
  std::string search;
  std::optional<std::pair<BrokenLinkSort, bool>> sort;  // column, descending
};

struct BrokenLinkRow {
  std::string source;
  std::string destination;
  std::uint16_t status = 0;
  std::optional<std::string> status_text;
  std::optional<std::string> error_kind;
  core::LinkKind kind = core::LinkKind::hyperlink;
  std::string anchor;
  std::optional<std::string> alt;
  bool nofollow = false;
  core::LinkPosition position = core::LinkPosition::unknown;
  bool is_internal = false;
  friend bool operator==(const BrokenLinkRow&, const BrokenLinkRow&) = default;
};

struct BrokenLinkPage {
  std::vector<BrokenLinkRow> rows;
  std::uint64_t total = 0;
};

struct BrokenLinkCounts {
  std::uint64_t all = 0, internal = 0, external = 0, client_error = 0, server_error = 0,
                no_response = 0;
  friend bool operator==(const BrokenLinkCounts&, const BrokenLinkCounts&) = default;
};

inline constexpr std::uint64_t MAX_BROKEN_LINK_ROWS = 100000;

// The text after WHERE and its parameters (none, or the search pattern).
std::pair<std::string, std::vector<std::string>> broken_link_conditions(const BrokenLinkQuery& q);

StoreResult<BrokenLinkPage> broken_link_rows(CrawlAccess& crawl, const BrokenLinkQuery& query,
                                             std::uint64_t offset, std::uint64_t limit);
StoreResult<BrokenLinkCounts> broken_link_counts(CrawlAccess& crawl);
// One row of the columns source URL, target URL, status, status text, error
// kind, kind, anchor, alt, nofollow, position and scope, in that order.
BrokenLinkRow broken_link_row_from(Query& rows);

// The statement of the counts, for comparisons with other tools.
const char* broken_link_counts_sql();

}  // namespace quarnel::store
