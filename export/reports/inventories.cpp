/*
 * Builds both inventories the same way: one walk over the page records fills a tally in memory,
 * and the tables are made from it once the walk has succeeded. A failed walk returns its error and
 * no partial table. Counts are numbers of pages, not numbers of times a header or cookie was sent.
 */
#include "export/reports/inventories.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/url/url.h"
#include "export/reports/record_visitors.h"
#include "export/reports/set_cookie.h"

namespace quarnel::exporting {

ReportResult response_header_inventory(store::CrawlReader& reader) {
  ResponseHeaderTally tally;
  auto walked =
      reader.all_page_records([&](const core::PageRecord& record) { return tally_response_headers(tally, record); });
  if (!walked) return core::fail(std::move(walked).error());

  // Sorts pointers instead of copying the entries. They point into tally.names, which must not
  // change while the list is in use.
  std::vector<const std::pair<const std::string, std::pair<std::string, std::uint64_t>>*> by_count;
  for (const auto& entry : tally.names) by_count.push_back(&entry);
  // Ties keep the map's order, which is by lower-cased name.
  std::stable_sort(by_count.begin(), by_count.end(),
                   [](const auto* a, const auto* b) { return a->second.second > b->second.second; });
  RowTable headers({"Header Name", "URLs", "Share (%)", "Distinct Values"});
  for (const auto* entry : by_count) {
    const auto& [shown, pages] = entry->second;
    // With no page that had headers the share is left empty, which also avoids a division by zero.
    headers.push(Row{Cell::TextOrEmpty(shown), count_cell(pages),
                     tally.pages_with_headers == 0 ? Cell()
                                                   : Cell::Float(share_percent(pages, tally.pages_with_headers)),
                     count_cell(tally.values[entry->first].size())});
  }
  RowTable values({"Header Name", "Header Value", "URLs"});
  for (const auto& [key, entry] : tally.names) {
    std::vector<std::pair<const std::string*, std::uint64_t>> list;
    for (const auto& [value, count] : tally.values[key]) list.emplace_back(&value, count);
    // Compares the pointed-to strings on equal counts, so ties are ordered by the value's text and
    // not by its address.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : *a.first < *b.first;
    });
    // Cut after sorting, so the rarest values are dropped. A header with 60 distinct values gets
    // 50 rows here, while its "Distinct Values" cell still says 60.
    if (list.size() > kHeaderValuesShown) list.resize(kHeaderValuesShown);
    for (const auto& [value, count] : list) {
      values.push(Row{Cell::TextOrEmpty(entry.first), Cell::TextOrEmpty(*value), count_cell(count)});
    }
  }
  ReportTables tables;
  tables.push_back(ReportTable::from_rows("Headers", std::move(headers)));
  tables.push_back(ReportTable::from_rows("Values", std::move(values)));
  return tables;
}

namespace {

// The secure and http_only counts never exceed urls, and reaching it means that each page counted
// had the attribute. Path and samesite keep the first non-empty value met.
struct CookieTally {
  std::string path;
  std::string samesite;
  std::uint64_t urls = 0;
  std::uint64_t secure = 0;
  std::uint64_t http_only = 0;
};

// A URL that does not parse gives an empty host, so its cookies are still listed, with an empty
// domain.
std::string page_host(const std::string& url) {
  auto parsed = core::Url::parse(url);
  return parsed ? std::string(parsed->hostname()) : std::string();
}

}  // namespace

ReportResult cookie_inventory(store::CrawlReader& reader) {
  std::map<std::pair<std::string, std::string>, CookieTally> cookies;
  auto walked = reader.all_page_records([&](const core::PageRecord& record) {
    if (record.fetch.cookies.empty()) return true;
    // Keeps a page from counting twice for one cookie. If it sets the same name and domain again,
    // the later one is skipped along with its attributes.
    std::set<std::pair<std::string, std::string>> seen;
    std::optional<std::string> host;
    for (const std::string& text : record.fetch.cookies) {
      SetCookie cookie = parse_set_cookie(text);
      std::string domain = cookie.domain;
      if (domain.empty()) {
        // Parsed at most once per page, and only if a cookie names no domain of its own.
        if (!host) host = page_host(record.url);
        domain = *host;
      }
      std::pair<std::string, std::string> key{cookie.name, std::move(domain)};
      if (!seen.insert(key).second) continue;
      CookieTally& t = cookies[std::move(key)];
      ++t.urls;
      if (cookie.secure) ++t.secure;
      if (cookie.http_only) ++t.http_only;
      if (t.path.empty()) t.path = cookie.path;
      if (t.samesite.empty()) t.samesite = cookie.samesite;
    }
    return true;
  });
  if (!walked) return core::fail(std::move(walked).error());
  RowTable table({"Cookie Name", "Domain", "Path", "URLs", "Always Secure", "Always HttpOnly", "SameSite"});
  for (const auto& [key, t] : cookies) {
    // A cookie found on 3 pages and secure on 2 of them is not "Always Secure", since 2 differs
    // from 3.
    table.push(Row{Cell::TextOrEmpty(key.first), Cell::TextOrEmpty(key.second), Cell::TextOrEmpty(t.path),
                   count_cell(t.urls), Cell::Bool(t.secure == t.urls), Cell::Bool(t.http_only == t.urls),
                   Cell::TextOrEmpty(t.samesite)});
  }
  ReportTables tables;
  tables.push_back(ReportTable::from_rows("Cookie inventory", std::move(table)));
  return tables;
}

}  // namespace quarnel::exporting
