/*
 * Builds reports from page content, in two ways. The streamed ones hold a producer that walks the
 * store when it is run and passes rows to a sink, so they do not gather the table first.
 * Structured data is tallied in full before its tables are made, because sorting and totals need
 * the complete counts. The producers refer to the reader, which must therefore outlive the
 * returned tables.
 */
#include "export/reports/page_content_reports.h"

#include <algorithm>

#include "export/link_rows.h"
#include "export/reports/record_visitors.h"
#include "store/link_figures.h"

namespace quarnel::exporting {

namespace {

// Turns a per-record visitor into a producer. The visitor is copied into the closure, the reader
// is held by reference, and each run starts with a fresh RowVisit. The visitor's return value
// tells the walk whether to go on.
template <class Visitor>
StreamedRows::Producer page_producer(store::CrawlReader& reader, Visitor visitor) {
  return [&reader, visitor](const RowSink& sink) -> WriteStatus {
    RowVisit visit{sink, {}};
    auto walked = reader.all_page_records([&](const core::PageRecord& record) { return visitor(visit, record); });
    return visit_result(visit, std::move(walked));
  };
}

// These are resources that a page loads into itself. A plain hyperlink to an http address is not
// mixed content, so that kind is left out.
bool mixed_content_kind(core::LinkKind kind) {
  return kind == core::LinkKind::image || kind == core::LinkKind::css || kind == core::LinkKind::js ||
         kind == core::LinkKind::media || kind == core::LinkKind::iframe;
}

}  // namespace

ReportTable mixed_content_report(store::CrawlReader& reader) {
  return ReportTable::streamed(
      "Mixed content", {"URL", "Insecure URL", "Type", "Anchor / Alt"}, [&reader](const RowSink& sink) -> WriteStatus {
        RowVisit visit{sink, {}};
        auto links = reader.all_links([&](const core::Link& link) {
          // Needs a secure page and an insecure target. Returning true for the rest moves on to
          // the next link without writing a row.
          if (!link.from.starts_with("https://") || !link.to.starts_with("http://") || !mixed_content_kind(link.kind)) {
            return true;
          }
          return visit.write(Row{Cell::TextOrEmpty(link.from), Cell::TextOrEmpty(link.to),
                                 Cell::Text(std::string(link_kind_label(link.kind))), optional_text_cell(link.alt)});
        });
        if (!visit.error || !links) return visit_result(visit, std::move(links));
        // Form actions are read from the page data in a second walk, so their rows follow those of
        // the links. They have no anchor or alt text, which leaves the last cell empty.
        auto pages = reader.all_page_records([&](const core::PageRecord& record) {
          if (!record.url.starts_with("https://") || !record.data) return true;
          for (const core::FormInfo& form : record.data->forms) {
            if (!form.action || !form.action->starts_with("http://")) continue;
            if (!visit.write(
                    Row{Cell::TextOrEmpty(record.url), Cell::Text(*form.action), Cell::Text("Form Action"), Cell()})) {
              // Ends the whole walk, not just this page's forms, once a row could not be written.
              return false;
            }
          }
          return true;
        });
        return visit_result(visit, std::move(pages));
      });
}

ReportTable snippet_lengths_report(store::CrawlReader& reader, const core::Thresholds& limits) {
  return ReportTable::streamed(
      "Snippet lengths",
      {"URL", "Title", "Title Length", "Title width (px)", "Title Status", "Meta Description",
       "Meta Description Length", "Description width (px)", "Meta Description Status", "H1"},
      page_producer(reader, [limits](RowVisit& visit, const core::PageRecord& record) {
        return snippet_length_rows(visit, limits, record);
      }));
}

ReportTable orphan_pages_report(store::CrawlReader& reader) {
  return ReportTable::streamed("Orphan Pages",
                               {"URL", "Status Code", "Indexability", "Source", "Crawl Depth", "Inlinks"},
                               [&reader](const RowSink& sink) -> WriteStatus {
                                 // Until the analysis has counted the inlinks every page has none:
                                 // which pages are orphans is not known yet.
                                 auto figures = store::link_figures(reader);
                                 if (!figures) return core::fail(std::move(figures).error());
                                 // Succeeds with the header row's columns and no data rows, so the
                                 // report is empty instead of listing each page as an orphan.
                                 if (!store::has_figure(*figures, store::LinkFigure::inlinks)) return {};
                                 const std::set<std::string> start = start_page_urls(reader.crawl_config());
                                 // Capturing the start URLs by reference works only because the
                                 // producer is run at once, with the sink at the end of this
                                 // statement, while the set is still alive.
                                 return page_producer(reader, [&start](RowVisit& visit, const core::PageRecord& r) {
                                   return orphan_page_rows(visit, start, r);
                                 })(sink);
                               });
}

ReportTable browser_console_report(store::CrawlReader& reader) {
  return ReportTable::streamed("Browser console messages", {"URL", "Level", "Message"},
                               page_producer(reader, console_message_rows));
}

ReportResult structured_data_report(store::CrawlReader& reader) {
  StructuredDataTally tally;
  auto walked =
      reader.all_page_records([&](const core::PageRecord& record) { return tally_structured_data(tally, record); });
  if (!walked) return core::fail(std::move(walked).error());
  // Holds pointers into tally.types, so the tally has to stay unchanged until the type rows are
  // written. Types with equal URL counts keep the order in which the tally lists them.
  std::vector<std::pair<const std::string*, const StructuredTypeCounts*>> order;
  for (const auto& [type, counts] : tally.types) order.emplace_back(&type, &counts);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.second->urls > b.second->urls; });
  RowTable types({"Type", "URLs", "JSON-LD URLs", "Microdata URLs", "RDFa URLs"});
  for (const auto& [type, counts] : order) {
    types.push(Row{Cell::TextOrEmpty(*type), count_cell(counts->urls), count_cell(counts->json_ld_urls),
                   count_cell(counts->microdata_urls), count_cell(counts->rdfa_urls)});
  }
  // The row counts are taken before the tables are moved into the result below; a table that was
  // moved from could no longer be counted. There is one row per type, so the number of rows is the
  // number of distinct types.
  RowTable summary({"Metric", "Value"});
  summary.push_pair("URLs with Structured Data", count_cell(tally.pages_with_types));
  summary.push_pair("Distinct Types", count_cell(types.rows.size()));
  summary.push_pair("Parse Errors", count_cell(tally.errors.rows.size()));
  ReportTables tables;
  tables.push_back(ReportTable::from_rows("Summary", std::move(summary)));
  tables.push_back(ReportTable::from_rows("Types", std::move(types)));
  tables.push_back(ReportTable::from_rows("Errors", std::move(tally.errors)));
  return tables;
}

}  // namespace quarnel::exporting
