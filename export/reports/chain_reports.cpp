/*
 * Builds the one table a report id asks for, from one of two sources. The check of canonical
 * targets walks the records, gathers pairs of page and canonical, and looks the targets up. The
 * other ids build a chain index and collect chains in the mode that suits the id; the redirect map
 * then turns each chain into a row, while the rest filter the chains and share one table layout. A
 * failed walk or index build ends the report with its error.
 */
#include "export/reports/chain_reports.h"

#include <unordered_map>

#include "export/chains/chains.h"
#include "export/export_helpers.h"
#include "export/reports/hreflang_reports.h"
#include "export/reports/record_visitors.h"

namespace quarnel::exporting {

namespace {

using chains::Chain;
using chains::ChainMode;
using chains::HopKind;
using core::ReportId;

bool has_kind(const Chain& chain, HopKind kind) {
  for (const auto& hop : chain.hops) {
    if (hop.kind == kind) return true;
  }
  return false;
}

// A to B to C passes with two hops; a single hop passes only when the chain is marked as a loop.
bool long_or_loop(const Chain& c) { return c.hops.size() >= 2 || c.is_loop; }

// Shows each chain by its first hop and its end. Each chain must have at least one hop, because
// front() has no meaning on an empty list.
RowTable redirect_map(const std::vector<Chain>& list) {
  RowTable table({"URL", "Status Code", "Status", "Redirect Type", "Redirect URL", "Destination Status Code",
                  "Redirect hops", "Redirect Loop", "Final URL", "Final Status Code"});
  for (const Chain& c : list) {
    const auto& first = c.hops.front();
    Cell destination;
    // The destination is where the first hop leads. With one hop that is the chain's end, so its
    // status is the final one, or blank if unknown. With more, the second hop carries it: for A
    // 301 to B 302 to C 200, this cell shows 302 and the final status 200.
    if (c.hops.size() == 1) {
      if (c.final_status) destination = Cell::Int(*c.final_status);
    } else {
      destination = Cell::Int(c.hops[1].status);
    }
    table.push(Row{Cell::TextOrEmpty(c.start_url), Cell::Int(c.start_status), status_text_cell(c.start_status),
                   Cell::Text(std::string(chains::hop_kind_name(first.kind))), Cell::TextOrEmpty(first.url),
                   std::move(destination), count_cell(c.hops.size()), Cell::Bool(c.is_loop),
                   Cell::TextOrEmpty(c.final_url), c.final_status ? Cell::Int(*c.final_status) : Cell()});
  }
  return table;
}

// The issue of a canonical target, or none when it can be indexed.
std::optional<std::string_view> canonical_target_issue(const core::PageRecord& target, std::uint16_t status) {
  // The order decides which issue is named when several apply: a robots.txt block wins over any
  // status, and noindex over a canonical that points elsewhere.
  if (target.blocked_by_robots) return "Disallowed in robots.txt";
  if (status >= 200 && status <= 299) {
    if (page_is_noindex(target)) return "noindex";
    if (canonical_points_elsewhere(target)) return "Canonical points elsewhere";
    return std::nullopt;
  }
  if (status >= 300 && status <= 399) return "Redirects";
  if (status >= 400 && status <= 499) return "4xx error";
  if (status >= 500 && status <= 599) return "5xx error";
  // Reached by statuses outside 200 to 599, such as 0.
  return "Unreachable";
}

core::Result<RowTable, core::CoreError> canonicals_to_non_indexable(store::CrawlReader& reader) {
  CanonicalPairs pairs;
  auto walked =
      reader.all_page_records([&](const core::PageRecord& record) { return collect_canonical_pairs(pairs, record); });
  if (!walked) return core::fail(std::move(walked).error());
  // Many pages can name the same canonical, so each target is read once. One that is not in the
  // crawl is kept as nullopt, and its pairs give no row.
  std::unordered_map<std::string, std::optional<core::PageRecord>> cache;
  RowTable table({"URL", "Canonical URL", "Canonical Status Code", "Canonical Indexability Reason", "Issue"});
  for (const auto& [page, canonical] : pairs) {
    auto it = cache.find(canonical);
    if (it == cache.end()) {
      auto read = reader.page_record(canonical);
      it = cache.emplace(canonical, read ? std::move(*read) : std::nullopt).first;
    }
    if (!it->second) continue;
    const core::PageRecord& target = *it->second;
    const std::uint16_t status = shown_status(target);
    const auto issue = canonical_target_issue(target, status);
    if (!issue) continue;
    table.push(Row{Cell::TextOrEmpty(page), Cell::TextOrEmpty(canonical), Cell::Int(status),
                   Cell::TextOrEmpty(indexability_reason_label(target.indexability_reason)),
                   Cell::Text(std::string(*issue))});
  }
  return table;
}

}  // namespace

ReportResult chain_report(store::CrawlReader& reader, core::ReportId id) {
  const std::string name(core::report_label(id));
  ReportTables tables;
  // Handled before the chain index is built, since this report works from the records alone.
  if (id == ReportId::canonicals_to_non_indexable) {
    auto table = canonicals_to_non_indexable(reader);
    if (!table) return core::fail(std::move(table).error());
    tables.push_back(ReportTable::from_rows(name, std::move(*table)));
    return tables;
  }
  auto index = chains::build_chain_index(reader);
  if (!index) return core::fail(std::move(index).error());
  // The redirect map, redirect hops and redirects ending in errors all take the last branch.
  const ChainMode mode = id == ReportId::redirect_canonical_paths ? ChainMode::all
                         : id == ReportId::canonical_hops         ? ChainMode::canonicals
                                                                  : ChainMode::redirects;
  std::vector<Chain> all = chains::collect_chains(*index, mode);
  // The map takes the chains unfiltered, single hops included.
  if (id == ReportId::redirect_map) {
    tables.push_back(ReportTable::from_rows(name, redirect_map(all)));
    return tables;
  }
  std::vector<Chain> kept;
  for (Chain& c : all) {
    bool keep = false;
    switch (id) {
      case ReportId::redirect_hops:
      case ReportId::canonical_hops: keep = long_or_loop(c); break;
      case ReportId::redirect_canonical_paths:
        // has_kind looks for presence, not position. One redirect followed by one canonical makes
        // two hops and is kept; two redirects without a canonical are not.
        keep = !c.hops.empty() && long_or_loop(c) && has_kind(c, HopKind::canonical) &&
               (has_kind(c, HopKind::http_redirect) || has_kind(c, HopKind::meta_refresh));
        break;
      case ReportId::redirects_ending_in_errors:
        // A loop is kept whatever its final status. Otherwise a chain ending in 404 or 0 is kept,
        // one ending in 200 is not, and one with an unknown end is left out.
        keep = c.is_loop || (c.final_status && (*c.final_status == 0 || *c.final_status >= 400));
        break;
      default: break;
    }
    if (keep) kept.push_back(std::move(c));
  }
  tables.push_back(ReportTable::from_rows(name, chains::chain_table(kept)));
  return tables;
}

}  // namespace quarnel::exporting
