/*
 * Builds the six summary tables along one of two paths that share the tally and the table layouts.
 * With a stored crawl file the findings are read as SQL rows and leave marks by URL id, then the
 * page rows are tallied against those marks; without one, the reader's findings and page records
 * are walked instead. Findings come first on both paths, because tally_page must know whether a
 * page has an error when it counts it. The health figures and the state of the analysis are read
 * last, and a failure there fails the report.
 */
#include "export/reports/crawl_summary.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "analysis/finding_catalogue.h"
#include "core/export_options/export_ids.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "export/export_helpers.h"
#include "store/crawl_file.h"
#include "store/finding_exclusions.h"
#include "store/page_blob.h"
#include "store/query_support.h"

namespace quarnel::exporting {

std::string mime_type_of(const core::PageRecord& record) {
  if (!record.fetch.content_type) return {};
  std::string_view type = *record.fetch.content_type;
  // Without a semicolon find returns npos and the whole text is kept. " TEXT/HTML ; charset=utf-8"
  // is cut to " TEXT/HTML " here and leaves as "text/html".
  type = type.substr(0, type.find(';'));
  return core::text::ascii_lower(core::text::trim_white_space(type));
}

namespace {

// Declared ahead because tally_crawl_summary calls it before its definition. Both unnamed
// namespace blocks are the same namespace, so this names the function defined below.
void tally_page(CrawlSummaryTally& tally, bool error_page, const core::PageRecord& record);

}  // namespace

bool tally_crawl_summary(CrawlSummaryTally& tally, const UrlSet& error_urls,
                         const core::PageRecord& record) {
  tally_page(tally, !error_urls.empty() && error_urls.contains(record.url), record);
  return true;
}

namespace {

// Both paths count their pages here. An external URL adds to the totals, the status counts and the
// robots count and then leaves, so everything after that return covers internal URLs alone. That
// is why the later tables are measured against internal_urls and the status table against
// urls_discovered.
void tally_page(CrawlSummaryTally& tally, bool error_page, const core::PageRecord& record) {
  ++tally.urls_discovered;
  // For a redirected page this is the first hop's status: one that ended at 200 after a 301 is
  // counted as 301.
  const std::uint16_t status = shown_status(record);
  ++tally.status_code_counts[status];
  ++tally.status_class_counts[std::string(status_class(status))];
  if (record.blocked_by_robots) ++tally.disallowed_by_robots;
  if (!record.is_internal) {
    ++tally.external_urls;
    return;
  }
  ++tally.internal_urls;
  // Depth 0 is a real level and gets its own count; a page with no depth goes to without_depth and
  // leaves deepest_level alone.
  if (record.depth) {
    tally.deepest_level = std::max(tally.deepest_level, *record.depth);
    ++tally.crawl_depth_counts[*record.depth];
  } else {
    ++tally.without_depth;
  }
  ++tally.resource_type_counts[std::string(resource_type_label(record.resource_type))];
  // A page without a content type adds to no group, so these counts can sum to less than
  // internal_urls.
  if (std::string mime = mime_type_of(record); !mime.empty()) ++tally.mime_type_counts[std::move(mime)];
  if (record.resource_type == core::ResourceType::html) {
    ++tally.html_pages;
    // Counted inside the HTML branch, so this number can't exceed html_pages and the unsigned
    // subtraction in summary_table can't wrap.
    if (error_page) ++tally.html_pages_with_errors;
  }
  // Whatever is not non_indexable counts as indexable, so the two totals add up to internal_urls.
  if (record.indexability == core::Indexability::non_indexable) {
    ++tally.non_indexable_pages;
    ++tally.indexability_counts[{"Non-indexable", indexability_reason_label(record.indexability_reason)}];
  } else {
    ++tally.indexable_pages;
    ++tally.indexability_counts[{"Indexable", ""}];
  }
  if (record.in_sitemap) ++tally.listed_in_sitemap;
  tally.internal_size += record.fetch.size_bytes;
  // A time of 0 is taken as not measured. Pages of 250 ms and 0 ms average 0.25 s, not 0.125 s.
  if (record.fetch.response_ms != 0) {
    tally.response_time_sum += record.fetch.response_ms;
    ++tally.response_time_count;
  }
}

std::uint8_t kind_number(analysis::FindingKind kind) { return static_cast<std::uint8_t>(kind); }
std::uint8_t priority_number(analysis::FindingPriority p) { return static_cast<std::uint8_t>(p); }

// Whether the analysis has run over what the crawl holds; a reader without
// a file takes its records as they come.
core::Result<bool, core::CoreError> analysis_ran(store::CrawlReader& reader) {
  store::CrawlFile* file = reader.stored_file();
  if (!file) return true;
  return file->analysis_done();
}

// The rows keep their names and order whether or not the analysis ran, but the pending form ends
// with one more row, "Analysis". An empty cell means that there is no value, which is different
// from a zero.
RowTable summary_table(const CrawlSummaryTally& t, std::uint64_t hits, std::uint64_t urls_with_findings,
                       const std::optional<std::uint8_t>& score,
                       const std::optional<std::pair<std::uint64_t, std::uint64_t>>& health, bool analysed) {
  RowTable table({"Metric", "Value"});
  table.push_pair("URLs discovered", count_cell(t.urls_discovered));
  table.push_pair("Internal URLs", count_cell(t.internal_urls));
  table.push_pair("External URLs", count_cell(t.external_urls));
  table.push_pair("HTML pages", count_cell(t.html_pages));
  table.push_pair("Indexable pages", count_cell(t.indexable_pages));
  table.push_pair("Non-indexable pages", count_cell(t.non_indexable_pages));
  table.push_pair("Disallowed by robots.txt", count_cell(t.disallowed_by_robots));
  table.push_pair("Listed in sitemap", count_cell(t.listed_in_sitemap));
  table.push_pair("Deepest level", count_cell(t.deepest_level));
  Cell average;
  if (t.response_time_count > 0) {
    // Rounded to whole milliseconds before the change to seconds: 250 and 255 ms average 252.5,
    // which rounds to 253 and shows as 0.253. The check on the count also keeps the division from
    // a zero divisor.
    const double ms = std::round(static_cast<double>(t.response_time_sum) / static_cast<double>(t.response_time_count));
    average = Cell::Float(ms / 1000.0);
  }
  table.push_pair("Average Response Time (s)", std::move(average));
  table.push_pair("Internal size (bytes)", count_cell(t.internal_size));
  if (!analysed) {
    // The totals and the score are the analysis's: no value before it ran.
    table.push_pair("Findings (total hits)", Cell());
    table.push_pair("URLs with findings", Cell());
    table.push_pair("Health Score", Cell());
    table.push_pair("HTML pages with errors", Cell());
    table.push_pair("Analysis", Cell::Text("pending"));
    return table;
  }
  table.push_pair("Findings (total hits)", count_cell(hits));
  table.push_pair("URLs with findings", count_cell(urls_with_findings));
  // The stored score and counts are taken as a pair. If either is missing, both rows come from
  // this walk, so the score and the error count beside it are drawn from one source.
  if (score && health) {
    table.push_pair("Health Score", count_cell(*score));
    table.push_pair("HTML pages with errors", count_cell(health->second));
  } else {
    Cell computed;
    if (t.html_pages > 0) {
      // The share of HTML pages without an error: 6 pages of which 1 has an error give 83.33,
      // shown as 83. A crawl with no HTML pages leaves the cell empty.
      const double share = static_cast<double>(t.html_pages - t.html_pages_with_errors) * 100.0 /
                           static_cast<double>(t.html_pages);
      computed = Cell::Int(static_cast<std::int64_t>(std::round(share)));
    }
    table.push_pair("Health Score", std::move(computed));
    table.push_pair("HTML pages with errors", count_cell(t.html_pages_with_errors));
  }
  return table;
}

// Puts each class row ahead of the rows of its codes. Both maps were filled from the same status,
// so a code always finds its class. A URL is counted once in a class row and once in a code row,
// so the counts add up to twice urls_discovered.
RowTable http_status_table(const CrawlSummaryTally& t) {
  std::vector<ShareGroup> groups;
  for (const auto& [cls, count] : t.status_class_counts) {
    groups.push_back({Row{Cell::Text(cls), Cell(), Cell()}, count});
    for (const auto& [code, code_count] : t.status_code_counts) {
      if (status_class(code) != cls) continue;
      groups.push_back({Row{Cell(), Cell::Int(code), status_text_cell(code)}, code_count});
    }
  }
  return share_table({"Response", "Status Code", "Status"}, std::move(groups), t.urls_discovered);
}

// Two groupings of the same internal URLs share this table, so a page with a content type is
// counted once under each.
RowTable content_types_table(const CrawlSummaryTally& t) {
  std::vector<ShareGroup> groups;
  for (const auto& [label, count] : t.resource_type_counts) {
    groups.push_back({Row{Cell::Text("Resource Type"), Cell::TextOrEmpty(label)}, count});
  }
  for (const auto& [mime, count] : t.mime_type_counts) {
    groups.push_back({Row{Cell::Text("Content Type"), Cell::TextOrEmpty(mime)}, count});
  }
  return share_table({"Group", "Value"}, std::move(groups), t.internal_urls);
}

RowTable indexability_table(const CrawlSummaryTally& t) {
  std::vector<ShareGroup> groups;
  for (const auto& [key, count] : t.indexability_counts) {
    groups.push_back({Row{Cell::TextOrEmpty(key.first), Cell::TextOrEmpty(key.second)}, count});
  }
  return share_table({"Indexability", "Reason"}, std::move(groups), t.internal_urls);
}

RowTable depth_table(const CrawlSummaryTally& t) {
  std::vector<ShareGroup> groups;
  for (const auto& [depth, count] : t.crawl_depth_counts) groups.push_back({Row{count_cell(depth)}, count});
  // Pages that no link from the start reaches (found in a sitemap) count
  // apart: they are no clicks away at all.
  if (t.without_depth > 0) groups.push_back({Row{Cell::Text(std::string(kNoDepthLabel))}, t.without_depth});
  return share_table({"Crawl depth"}, std::move(groups), t.internal_urls);
}

// Distinct URLs per finding id, viewing the texts of the findings read.
using UrlsById = std::map<std::string_view, std::unordered_set<std::string_view>>;

// Looks the id up in the built-in catalogue, then among the definitions the reader holds. An id
// known to neither still gets its row. Each branch must add exactly four cells, or the count would
// slip out of the "URLs" column.
Row finding_row(store::CrawlReader& reader, const std::string& text, std::uint64_t count) {
  Row row{Cell::TextOrEmpty(text)};
  if (const analysis::FilterDef* def = analysis::find_filter(text)) {
    row.push_back(Cell::Text(std::string(core::tab_label(def->tab))));
    row.push_back(Cell::TextOrEmpty(std::string(def->name)));
    row.push_back(Cell::Text(std::string(finding_kind_label(kind_number(def->kind)))));
    row.push_back(Cell::Text(std::string(finding_priority_label(priority_number(def->priority)))));
  } else if (auto plugin = reader.finding_definition(text)) {
    const std::string_view description = core::text::trim_white_space(plugin->description);
    row.push_back(Cell::Text("Plugins"));
    // A blank description gives way to the id, so the "Finding" cell still says something.
    row.push_back(Cell::Text(description.empty() ? text : std::string(description)));
    row.push_back(plugin_definition_label(plugin->kind));
    row.push_back(plugin_definition_label(plugin->priority));
  } else {
    row.insert(row.end(), 4, Cell());
  }
  row.push_back(count_cell(count));
  return row;
}

RowTable findings_table(store::CrawlReader& reader, const UrlsById& by_id) {
  std::vector<std::pair<const std::string_view*, std::size_t>> order;
  for (const auto& [id, urls] : by_id) order.emplace_back(&id, urls.size());
  // The map yields its ids in text order and the sort is stable, so ids with equal counts stay in
  // that order.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  RowTable table({"Finding ID", "Tab", "Finding", "Kind", "Impact", "URLs"});
  for (const auto& [id, count] : order) table.push(finding_row(reader, std::string(*id), count));
  return table;
}


// What the tables need of the findings: the hits, the URLs with any, the
// URLs of each finding and the URLs with an error.
struct FindingTally {
  // Counts kept rows, so two findings of one id on one URL add 2 here but 1 to urls_by_id.
  std::uint64_t hits = 0;
  std::uint64_t urls = 0;
  std::map<std::string, std::uint64_t> urls_by_id;
};

// Lays out the result of the file path, where the counts per id are already made.
// crawl_summary_report puts together the same six tables for its own path, so a change to their
// names or order belongs in both places.
ReportTables summary_tables(store::CrawlReader& reader, const CrawlSummaryTally& tally, const FindingTally& found,
                            const std::optional<std::uint8_t>& score,
                            const std::optional<std::pair<std::uint64_t, std::uint64_t>>& health, bool analysed) {
  RowTable findings({"Finding ID", "Tab", "Finding", "Kind", "Impact", "URLs"});
  std::vector<std::pair<const std::string*, std::uint64_t>> order;
  for (const auto& [id, count] : found.urls_by_id) order.emplace_back(&id, count);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [id, count] : order) findings.push(finding_row(reader, *id, count));
  ReportTables tables;
  tables.push_back(
      ReportTable::from_rows("Summary", summary_table(tally, found.hits, found.urls, score, health, analysed)));
  tables.push_back(ReportTable::from_rows("HTTP status", http_status_table(tally)));
  tables.push_back(ReportTable::from_rows("Content Types", content_types_table(tally)));
  tables.push_back(ReportTable::from_rows("Indexability", indexability_table(tally)));
  tables.push_back(ReportTable::from_rows("Crawl depth", depth_table(tally)));
  tables.push_back(ReportTable::from_rows("Findings", std::move(findings)));
  return tables;
}

// From the crawl file's tables: the findings as (id, URL id) rows, the
// pages from their rows, and only the records of redirected pages decoded
// (their shown status is their first hop's).
ReportResult crawl_summary_from_file(store::CrawlReader& reader, store::CrawlFile& file) {
  // The queries below read the tables, so writes still pending have to reach them first or they
  // would be missing from the counts.
  if (auto flushed = file.flush_pending(); !flushed) return core::fail(std::move(flushed).error());
  auto connection = file.read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  sqlite3* db = (*connection)->handle();
  const store::FindingExclusions* exclusions = reader.finding_exclusions();
  const bool excluding = exclusions && !exclusions->empty();

  // By URL id: 1 excluded, 2 with a kept finding, 4 with a kept error.
  std::vector<std::uint8_t> marks;
  // Grows the vector on demand, with new entries at 0. The reference it returns holds only until
  // the next call, since a resize may move the storage. It must not be given a negative id: the
  // exclusion loop skips those, and the finding loop folds them into slot 0.
  auto mark = [&](std::int64_t id) -> std::uint8_t& {
    if (static_cast<std::uint64_t>(id) >= marks.size()) marks.resize(static_cast<std::size_t>(id) + 1, 0);
    return marks[static_cast<std::size_t>(id)];
  };
  // Matching the exclusions once per URL here leaves the finding loop a single bit to test,
  // however many findings a URL has.
  if (excluding) {
    STORE_TRY(urls, store::Query::prepare(db, "SELECT id, url FROM urls"));
    for (;;) {
      STORE_TRY(row, urls.step());
      if (!row) break;
      const std::int64_t id = urls.integer(0);
      const bool excluded = exclusions->matches(urls.text_view(1));
      // Comes after the columns are read and before the mark is set, so a row that is passed over
      // marks nothing.
      STORE_CHECK_ROW_OR_PASS_OVER(urls, file, store::kDamagedUrl, store::RowPage{-1, 0});
      if (id >= 0 && excluded) mark(id) |= 1;
    }
  }
  FindingTally found;
  {
    // The counting rests on this order: rows of one id lie together, and within them rows of one
    // URL, so duplicates show by comparison with the row before. The EXISTS test drops findings
    // whose URL has no row in urls.
    STORE_TRY(rows, store::Query::prepare(db, "SELECT i.issue_id, i.url_id FROM issues i WHERE EXISTS(SELECT 1 FROM "
                                              "urls u WHERE u.id=i.url_id) ORDER BY i.issue_id, i.url_id"));
    std::string current;
    const analysis::FilterDef* def = nullptr;
    std::uint64_t* count = nullptr;
    // The URL of the id's last counted row: rows of one URL count once.
    bool counted_one = false;
    std::int64_t previous = 0;
    for (;;) {
      STORE_TRY(row, rows.step());
      if (!row) break;
      const std::int64_t url_id = rows.integer(1);
      const std::string_view id = rows.text_view(0);
      STORE_CHECK_ROW_OR_PASS_OVER(rows, file, store::kDamagedFinding, store::RowPage{-1, 1});
      if (!count || id != current) {
        current = std::string(id);
        def = analysis::find_filter(current);
        count = nullptr;
        counted_one = false;
        // A plain filter leaves count null, so its further rows enter this block again and are
        // skipped the same way. An id the catalogue does not know has no def and is kept as a
        // finding.
        if (def && !def->is_finding) continue;
        // Inserting into a std::map moves no existing entry, so this pointer stays good until the
        // next id replaces it. The entry starts at 0.
        count = &found.urls_by_id[current];
      }
      if (def && !def->is_finding) continue;
      std::uint8_t& m = mark(url_id < 0 ? 0 : url_id);
      if (m & 1) continue;
      ++found.hits;
      // Bit 2 is set with a URL's first kept finding, whatever its id, so the URL is counted once
      // across all ids.
      if (!(m & 2)) ++found.urls;
      m |= 2;
      if (def && def->kind == analysis::FindingKind::error) m |= 4;
      // Rows of one id for URLs 7, 7 and 9 make three hits but two URLs, as the second 7 equals
      // previous. counted_one covers the first row of an id, where previous still holds 0 or a URL
      // of the id before.
      if (!counted_one || previous != url_id) ++*count;
      counted_one = true;
      previous = url_id;
    }
    // An id whose every finding was excluded is no row of the table.
    std::erase_if(found.urls_by_id, [](const auto& entry) { return entry.second == 0; });
  }

  CrawlSummaryTally tally;
  {
    // The reads below go by column position, so this list and their numbers must change together.
    // The URL is not fetched: the error state is looked up by id, and tally_page does without the
    // text.
    STORE_TRY(rows, store::Query::prepare(
                        db, "SELECT id, status, blocked, is_internal, depth, resource_type, content_type, indexability, "
                            "indexability_reason, in_sitemap, size, response_ms, redirect_hops FROM pages ORDER BY id"));
    STORE_TRY(first_hop, store::Query::prepare(db, "SELECT data FROM page_blobs WHERE id=?1"));
    for (;;) {
      STORE_TRY(row, rows.step());
      if (!row) break;
      core::PageRecord r;
      const std::int64_t id = rows.integer(0);
      r.fetch.status = static_cast<std::uint16_t>(rows.integer(1));
      r.blocked_by_robots = rows.integer(2) != 0;
      r.is_internal = rows.integer(3) != 0;
      r.depth = store::depth_of_column(rows.integer(4));
      r.resource_type = core::resource_type_from_number(rows.integer(5));
      r.fetch.content_type = rows.opt_text(6);
      r.indexability = core::indexability_from_number(rows.integer(7));
      r.indexability_reason = rows.opt_text(8);
      r.in_sitemap = rows.integer(9) != 0;
      // A negative stored value becomes 0; cast to unsigned as it is, -1 would turn into the
      // largest 64-bit number and spoil the sum.
      r.fetch.size_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(rows.integer(10), 0));
      r.fetch.response_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(rows.integer(11), 0));
      const std::int64_t hops = rows.integer(12);
      STORE_CHECK_ROW_OR_PASS_OVER(rows, file, store::kDamagedPageRow, store::RowPage{-1, 0});
      // The row holds the number of hops but not their statuses, so these pages need their record.
      // One prepared statement serves them all and is reset before each use.
      if (hops > 0) {
        first_hop.reset();
        first_hop.bind_int(1, id);
        STORE_TRY(found_blob, first_hop.step());
        // A missing record is no error: the chain stays empty and the page is counted by the
        // status in its row.
        if (found_blob) {
          const std::string bytes = first_hop.blob(0);
          auto record = store::decode_page_record(
              std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
          // Asked after the decoding and able to overrule it: a column that held no blob makes the
          // record damaged, whatever the decoder made of the bytes.
          if (first_hop.take_damage(store::kDamagedRecord)) record = core::fail(store::storage_error(store::kNotABlob));
          if (record) {
            r.fetch.redirect_chain = std::move(record->fetch.redirect_chain);
          } else {
            file.report_damaged_record(id, {}, record.error());  // counted from its row alone
          }
        }
      }
      // marks reaches only as far as the highest id marked so far, so a page id beyond its end has
      // no error.
      const bool error_page = id >= 0 && static_cast<std::uint64_t>(id) < marks.size() && (marks[static_cast<std::size_t>(id)] & 4);
      tally_page(tally, error_page, r);
    }
  }
  auto score = reader.health_score();
  if (!score) return core::fail(std::move(score).error());
  auto health = reader.health_page_counts();
  if (!health) return core::fail(std::move(health).error());
  auto analysed = analysis_ran(reader);
  if (!analysed) return core::fail(std::move(analysed).error());
  // The outer results are unwrapped here, while the score and health inside may still be empty;
  // summary_table deals with that.
  return summary_tables(reader, tally, found, *score, *health, *analysed);
}

}  // namespace

// Prefers the path over the file's tables. The rest of this function serves a reader without a
// file: it holds all findings in memory and ties them to pages by URL text instead of by id.
ReportResult crawl_summary_report(store::CrawlReader& reader) {
  if (store::CrawlFile* file = reader.stored_file()) return crawl_summary_from_file(reader, *file);
  auto findings = reader.all_findings();
  if (!findings) return core::fail(std::move(findings).error());
  // These pointers, like the views in by_id and all_urls below, refer into *findings, which must
  // stay unchanged until the last table is built.
  std::vector<const store::Finding*> kept;
  UrlSet error_urls;
  for (const store::Finding& f : *findings) {
    const analysis::FilterDef* def = analysis::find_filter(f.issue_id);
    if (def && !def->is_finding) continue;
    kept.push_back(&f);
    if (def && def->kind == analysis::FindingKind::error) error_urls.insert(f.url);
  }
  CrawlSummaryTally tally;
  auto walked = reader.all_page_records(
      [&](const core::PageRecord& record) { return tally_crawl_summary(tally, error_urls, record); });
  if (!walked) return core::fail(std::move(walked).error());
  UrlsById by_id;
  std::unordered_set<std::string_view> all_urls;
  for (const store::Finding* f : kept) {
    // The sets drop repeats, so a URL counts once per id, while the hits are taken from
    // kept.size() with repeats included.
    by_id[f->issue_id].insert(f->url);
    all_urls.insert(f->url);
  }
  auto score = reader.health_score();
  if (!score) return core::fail(std::move(score).error());
  auto health = reader.health_page_counts();
  if (!health) return core::fail(std::move(health).error());
  auto analysed = analysis_ran(reader);
  if (!analysed) return core::fail(std::move(analysed).error());

  ReportTables tables;
  tables.push_back(ReportTable::from_rows(
      "Summary", summary_table(tally, kept.size(), all_urls.size(), *score, *health, *analysed)));
  tables.push_back(ReportTable::from_rows("HTTP status", http_status_table(tally)));
  tables.push_back(ReportTable::from_rows("Content Types", content_types_table(tally)));
  tables.push_back(ReportTable::from_rows("Indexability", indexability_table(tally)));
  tables.push_back(ReportTable::from_rows("Crawl depth", depth_table(tally)));
  tables.push_back(ReportTable::from_rows("Findings", findings_table(reader, by_id)));
  return tables;
}

}  // namespace quarnel::exporting
