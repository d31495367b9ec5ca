/*
 * Turns stored bot hits into export rows in two shapes. bot_hit_row writes one row for one hit
 * record, looking its URL up in a map the caller has filled; logs_tab_rows walks the reader twice,
 * summing hits per URL and then fetching the crawl's view of those URLs, before it writes a row.
 * Cells are placed by position, so a change to a header function needs the same change in its row
 * builder.
 */
#include "export/bot_hit_rows.h"

#include <map>

#include "export/export_helpers.h"
#include "store/meta.h"

namespace quarnel::exporting {

namespace {

// Rounds down to whole seconds, so that the fraction is never negative for times before 1970: -1
// ms gives second -1 and 999000000 ns, where plain division would give second 0 and a negative
// rest.
std::string utc_text(store::DateTime t) {
  const auto ms = t.time_since_epoch().count();
  const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  const auto nanos = static_cast<std::uint32_t>((ms - seconds * 1000) * 1000000);
  return store::rfc3339_utc(seconds, nanos);
}

Cell status_cell(std::uint16_t status) {
  return status == 0 ? Cell::Text("No Response") : Cell::TextOrEmpty(std::string(http_status_reason(status)));
}

Cell indexability_cell(core::Indexability i) {
  return Cell::Text(i == core::Indexability::indexable ? "Indexable" : "Non-indexable");
}

Cell count(std::uint64_t n) { return Cell::Int(static_cast<std::int64_t>(n)); }

}  // namespace

const std::vector<std::string>& bot_hit_row_header() {
  static const std::vector<std::string> header = {"URL", "Matched", "Status", "Indexability", "Bot",
                                                  "Family", "Hits", "First", "Last", "2xx",
                                                  "3xx", "4xx", "5xx", "Bytes", "Robots blocked"};
  return header;
}

const std::vector<std::string>& logs_tab_header() {
  static const std::vector<std::string> header = {"URL", "In crawl", "Status", "Indexability", "Hits",
                                                  "Googlebot", "Other search bots", "AI bots",
                                                  "Last hit", "Errors"};
  return header;
}

WriteStatus bot_hit_row(const store::BotHit& hit, const CrawledUrls& crawled, const RowSink& sink) {
  auto it = crawled.find(hit.url);
  const bool matched = it != crawled.end();
  Row row;
  row.reserve(15);
  row.push_back(Cell::TextOrEmpty(hit.url));
  row.push_back(Cell::Text(matched ? "yes" : "no"));
  // An unmatched URL gets blank cells; a default CrawledUrl has status 0 and would read "No
  // Response".
  row.push_back(matched ? status_cell(it->second.status) : Cell());
  row.push_back(matched ? indexability_cell(it->second.indexability) : Cell());
  row.push_back(Cell::TextOrEmpty(hit.bot_id));
  row.push_back(Cell::Text(hit.family == store::BotFamily::search ? "search" : "ai"));
  row.push_back(count(hit.hits));
  row.push_back(Cell::Text(utc_text(hit.first)));
  row.push_back(Cell::Text(utc_text(hit.last)));
  row.push_back(count(hit.s2xx));
  row.push_back(count(hit.s3xx));
  row.push_back(count(hit.s4xx));
  row.push_back(count(hit.s5xx));
  row.push_back(count(hit.bytes));
  row.push_back(Cell::Text(hit.robots_blocked ? "yes" : "no"));
  return sink(std::move(row));
}

WriteStatus logs_tab_rows(store::CrawlReader& reader, const RowSink& sink) {
  struct Aggregate {
    std::uint64_t hits = 0, googlebot = 0, other_search = 0, ai = 0, errors = 0;
    std::optional<store::DateTime> last;
  };
  std::map<std::string, Aggregate> by_url;  // byte order
  auto hits = reader.all_bot_hits([&](const store::BotHit& h) {
    Aggregate& a = by_url[h.url];
    a.hits += h.hits;
    // Tested before the family, so Googlebot stays out of the other search bots and the three
    // counters add up to hits: 5 from Googlebot, 3 from another search bot and 2 from an AI bot
    // make 10.
    if (h.bot_id == "googlebot") {
      a.googlebot += h.hits;
    } else if (h.family == store::BotFamily::search) {
      a.other_search += h.hits;
    } else {
      a.ai += h.hits;
    }
    a.errors += h.s4xx + h.s5xx;
    if (!a.last || h.last > *a.last) a.last = h.last;
    return true;
  });
  if (!hits) return core::fail(std::move(hits).error());
  CrawledUrls crawled;
  auto pages = reader.all_page_records([&](const core::PageRecord& r) {
    // Keeps just the pages that bots hit, so this map grows with the hit URLs and not with the
    // crawl; by_url must be complete by now.
    if (by_url.count(r.url)) crawled[r.url] = CrawledUrl{shown_status(r), r.indexability};
    return true;
  });
  if (!pages) return core::fail(std::move(pages).error());
  // Rows start after both walks have succeeded, so a failed read leaves the sink untouched.
  for (const auto& [url, a] : by_url) {
    auto it = crawled.find(url);
    const bool in_crawl = it != crawled.end();
    Row row{Cell::TextOrEmpty(url),
            Cell::Text(in_crawl ? "yes" : "no"),
            in_crawl ? status_cell(it->second.status) : Cell(),
            in_crawl ? indexability_cell(it->second.indexability) : Cell(),
            count(a.hits),
            count(a.googlebot),
            count(a.other_search),
            count(a.ai),
            a.last ? Cell::Text(utc_text(*a.last)) : Cell(),
            count(a.errors)};
    if (auto s = sink(std::move(row)); !s) return s;
  }
  return {};
}

}  // namespace quarnel::exporting
