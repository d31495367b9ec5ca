/*
 * Turns a bulk export id into a table, or into a folder of page files. build_bulk_table picks a
 * builder, which reads up front what it needs, such as the target map, and as a rule returns a
 * header with a producer that delivers the rows later. Producers that go back to the reader hold
 * it by reference, so the reader must outlive the table; data loaded earlier is kept alive by
 * shared pointers. export_page_files works at once instead: it writes files while it walks the
 * pages, then the index.
 */
#include "export/bulk/bulk_exports.h"

#include <cmath>
#include <map>
#include <memory>
#include <unordered_set>

#include "analysis/finding_catalogue.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url/url.h"
#include "core/url_utils/url_utils.h"
#include "store/typed_page_key.h"
#include "export/bot_hit_rows.h"
#include "export/bulk/anchor_image_rows.h"
#include "export/bulk/page_file_content.h"
#include "export/chains/chains.h"
#include "export/export_helpers.h"
#include "export/link_rows.h"
#include "export/output_file.h"
#include "export/page_files.h"
#include "export/reports/set_cookie.h"
#include "export/table_writer.h"

namespace quarnel::exporting {

using core::BulkExportId;

// The refusal build_bulk_table gives for an id it has no table for; bulk_table_message is its
// counterpart in export_page_files.
std::string bulk_page_files_message(BulkExportId id) {
  return std::string(core::bulk_export_label(id)) + " writes one file per URL: use export_page_files";
}

std::string bulk_table_message(BulkExportId id) {
  return std::string(core::bulk_export_label(id)) + " is a table export";
}

namespace {

using TableResult = core::Result<Table, core::CoreError>;

// The producer lives on in the returned table after the builder has ended, so it may not capture
// the builder's locals by reference. Builders put such data in a shared_ptr and capture that by
// value.
Table streamed(std::vector<std::string> header, StreamedRows::Producer produce) {
  return Table{std::move(header), std::make_unique<StreamedRows>(std::move(produce))};
}

// The filter that lets several link exports share link_table. Ids without a case of their own,
// such as link_graph and all_outlinks, take every link.
bool link_selected(BulkExportId id, const core::Link& link, const TargetMap& pages, const core::CrawlConfig& config) {
  switch (id) {
    case BulkExportId::nofollowed_links: return !link_followed(link, &pages);
    case BulkExportId::outbound_external: {
      // A crawled target is what the crawl recorded; another by the crawl's
      // own rule.
      if (auto it = pages.find(link.to); it != pages.end()) return !it->second.is_internal;
      return !core::url_utils::is_internal_url(link.to, config);
    }
    case BulkExportId::broken_links: {
      auto it = pages.find(link.to);
      // A target the crawl holds no record of has no known status, so its link is not reported as
      // broken.
      if (it == pages.end()) return false;
      // Status 0 counts as broken unless robots.txt kept the crawl away: 404 is broken, 301 is
      // not, 0 is broken, and 0 with blocked_by_robots is not.
      return it->second.status >= 400 || (it->second.status == 0 && !it->second.blocked_by_robots);
    }
    default: return true;
  }
}

// The target map is built before the table exists, so a failure there comes back as this
// function's error, before any row is written. The links themselves are walked when the producer
// runs.
TableResult link_table(store::CrawlReader& reader, BulkExportId id) {
  auto map = build_target_map(reader);
  if (!map) return core::fail(std::move(map).error());
  auto pages = std::make_shared<TargetMap>(std::move(*map));
  auto config = std::make_shared<const core::CrawlConfig>(reader.crawl_config());
  return streamed(link_row_header(), [&reader, pages, config, id](const RowSink& sink) -> WriteStatus {
    RowVisit visit{sink, {}};
    auto walked = reader.all_links([&](const core::Link& link) {
      // A filtered-out link must return true, since false would end the walk and lose the links
      // after it.
      if (!link_selected(id, link, *pages, *config)) return true;
      return visit.write(link_row(link, pages.get()));
    });
    // visit_result gets both outcomes because a refused write also ends the walk, so the walk's
    // result alone does not tell what went wrong.
    return visit_result(visit, std::move(walked));
  });
}

// Loads the links of one page in full before it returns. The producer therefore captures just the
// map and the list, and unlike the one in link_table it does not go back to the reader.
TableResult links_of_url(store::CrawlReader& reader, const core::BulkExport& kind) {
  // The page as the crawl keyed it, however its URL was spelt.
  auto key = store::typed_page_key(reader, kind.url);
  if (!key) return core::fail(std::move(key).error());
  const std::string url = std::move(*key);
  // Inlinks as the page's Inlinks figure counts them.
  auto links = kind.id == BulkExportId::inlinks_of ? reader.counted_links_to_at_most(url, UINT64_MAX)
                                                   : reader.links_from(url);
  if (!links) return core::fail(std::move(links).error());
  auto map = build_target_map(reader);
  if (!map) return core::fail(std::move(map).error());
  auto pages = std::make_shared<TargetMap>(std::move(*map));
  auto list = std::make_shared<std::vector<core::Link>>(std::move(*links));
  return streamed(link_row_header(), [pages, list](const RowSink& sink) -> WriteStatus {
    for (const core::Link& link : *list) {
      if (auto s = sink(link_row(link, pages.get())); !s) return s;
    }
    return {};
  });
}

TableResult anchor_table(store::CrawlReader& reader) {
  auto map = build_target_map(reader);
  if (!map) return core::fail(std::move(map).error());
  auto pages = std::make_shared<TargetMap>(std::move(*map));
  return streamed(anchor_row_header(), [&reader, pages](const RowSink& sink) -> WriteStatus {
    RowVisit visit{sink, {}};
    auto walked = reader.all_links([&](const core::Link& link) { return anchor_rows(visit, *pages, link); });
    return visit_result(visit, std::move(walked));
  });
}

// The mode goes through to image_rows, which does the filtering, so both image exports share this
// walk and its header.
TableResult image_table(store::CrawlReader& reader, ImageRowMode mode) {
  auto map = build_target_map(reader);
  if (!map) return core::fail(std::move(map).error());
  auto pages = std::make_shared<TargetMap>(std::move(*map));
  return streamed(image_row_header(), [&reader, pages, mode](const RowSink& sink) -> WriteStatus {
    RowVisit visit{sink, {}};
    auto walked =
        reader.all_page_records([&](const core::PageRecord& r) { return image_rows(visit, *pages, mode, r); });
    return visit_result(visit, std::move(walked));
  });
}

// Needs no target map and reads nothing in advance, so it can't fail here and returns a plain
// Table; read errors surface when the rows are produced.
Table opportunity_table(store::CrawlReader& reader) {
  return streamed({"Source", "Target", "Keyword", "Anchor Text", "Context", "Already Linked Via Redirect"},
                  [&reader](const RowSink& sink) -> WriteStatus {
                    RowVisit visit{sink, {}};
                    auto walked = reader.all_link_opportunities([&](const store::LinkOpportunity& o) {
                      return visit.write(Row{Cell::TextOrEmpty(o.source), Cell::TextOrEmpty(o.target),
                                             Cell::TextOrEmpty(o.keyword), Cell::TextOrEmpty(o.anchor),
                                             Cell::TextOrEmpty(o.context), Cell::Bool(o.via_redirect)});
                    });
                    return visit_result(visit, std::move(walked));
                  });
}

// Chains are collected from an index of the crawl, so this table is worked out in full here and
// held in memory instead of being streamed. Its columns come from chain_table along with the rows.
TableResult redirect_hops_table(store::CrawlReader& reader) {
  auto index = chains::build_chain_index(reader);
  if (!index) return core::fail(std::move(index).error());
  RowTable rows = chains::chain_table(chains::collect_chains(*index, chains::ChainMode::redirects));
  return Table{std::move(rows.columns), std::make_unique<MemoryRows>(std::move(rows.rows))};
}

// Long form: one row for each header of a page. A header sent twice gives two rows, and a page
// without headers gives none.
Table header_table(store::CrawlReader& reader) {
  return streamed({"URL", "Status Code", "Header Name", "Header Value"}, [&reader](const RowSink& sink) -> WriteStatus {
    RowVisit visit{sink, {}};
    auto walked = reader.all_page_records([&](const core::PageRecord& r) {
      const Cell status = Cell::Int(shown_status(r));
      for (const auto& [name, value] : r.fetch.headers) {
        if (!visit.write(Row{Cell::TextOrEmpty(r.url), status, Cell::TextOrEmpty(name), Cell::TextOrEmpty(value)})) {
          // Leaves the header loop and, through the callback's false, the page walk as well.
          return false;
        }
      }
      return true;
    });
    return visit_result(visit, std::move(walked));
  });
}

// Wide form: one row per page and one column per header name. It takes two walks, because the
// columns must be known before the first row: this function gathers the names, and the producer
// fills the values. Names are matched without regard to ASCII case, and the map puts the columns
// in order of the lower-cased name.
TableResult wide_header_table(store::CrawlReader& reader) {
  std::map<std::string, std::string> names;  // lower-cased -> first form met
  auto walked = reader.all_page_records([&](const core::PageRecord& r) {
    // try_emplace keeps the first spelling: if "Content-Type" is met and later "content-type",
    // there is one column, titled "Content-Type".
    for (const auto& [name, value] : r.fetch.headers) names.try_emplace(core::text::ascii_lower(name), name);
    return true;
  });
  if (!walked) return core::fail(std::move(walked).error());
  std::vector<std::string> header{"URL", "Status Code"};
  // Runs parallel to the header with an offset of two for the fixed columns: keys[i] belongs to
  // header[i + 2].
  auto keys = std::make_shared<std::vector<std::string>>();
  for (const auto& [key, shown] : names) {
    keys->push_back(key);
    header.push_back(shown);
  }
  return streamed(std::move(header), [&reader, keys](const RowSink& sink) -> WriteStatus {
    RowVisit visit{sink, {}};
    // The views point into the strings of `keys`, which the captured shared_ptr keeps alive and
    // which must not change while the map is in use.
    std::map<std::string_view, std::size_t> column_of;
    for (std::size_t i = 0; i < keys->size(); ++i) column_of.emplace((*keys)[i], i);
    auto walked = reader.all_page_records([&](const core::PageRecord& r) {
      std::vector<std::string> joined(keys->size());
      std::vector<bool> present(keys->size(), false);
      for (const auto& [name, value] : r.fetch.headers) {
        auto it = column_of.find(core::text::ascii_lower(name));
        // A name that the first walk did not meet has no column, so its value is left out.
        if (it == column_of.end()) continue;
        // Presence is tracked apart from the text, so an empty first value still counts: "a" and
        // "b" give "a; b", while "" and "b" give "; b".
        if (present[it->second]) joined[it->second] += "; ";
        joined[it->second] += value;
        present[it->second] = true;
      }
      Row row{Cell::TextOrEmpty(r.url), Cell::Int(shown_status(r))};
      // Adds a cell for each key, also for headers this page lacks, so that every row is as wide
      // as the header.
      for (std::string& text : joined) row.push_back(Cell::TextOrEmpty(std::move(text)));
      return visit.write(std::move(row));
    });
    return visit_result(visit, std::move(walked));
  });
}

// One row per stored cookie text, parsed as the row is made; a page that set two cookies gives two
// rows, and one that set none gives no row.
Table cookie_table(store::CrawlReader& reader) {
  return streamed({"URL", "Cookie Name", "Cookie Value", "Domain", "Path", "Expires", "Max-Age", "Secure", "HttpOnly",
                   "SameSite"},
                  [&reader](const RowSink& sink) -> WriteStatus {
                    RowVisit visit{sink, {}};
                    auto walked = reader.all_page_records([&](const core::PageRecord& r) {
                      for (const std::string& text : r.fetch.cookies) {
                        const SetCookie c = parse_set_cookie(text);
                        if (!visit.write(Row{Cell::TextOrEmpty(r.url), Cell::TextOrEmpty(c.name),
                                             Cell::TextOrEmpty(c.value), Cell::TextOrEmpty(c.domain),
                                             Cell::TextOrEmpty(c.path), Cell::TextOrEmpty(c.expires),
                                             Cell::TextOrEmpty(c.max_age), Cell::Bool(c.secure),
                                             Cell::Bool(c.http_only), Cell::TextOrEmpty(c.samesite)})) {
                          return false;
                        }
                      }
                      return true;
                    });
                    return visit_result(visit, std::move(walked));
                  });
}

// Findings store just an id, a URL and a detail here; the descriptive columns are looked up for
// each row, first in the built-in catalogue, then among the plugin definitions the reader knows.
// The findings are loaded in advance, but the reader is still needed for the plugin lookup.
TableResult findings_table(store::CrawlReader& reader) {
  auto read = reader.all_findings();
  if (!read) return core::fail(std::move(read).error());
  auto findings = std::make_shared<std::vector<store::Finding>>(std::move(*read));
  return streamed({"URL", "Finding ID", "Tab", "Finding", "Kind", "Impact", "Description", "How To Fix", "Detail"},
                  [&reader, findings](const RowSink& sink) -> WriteStatus {
                    for (const store::Finding& f : *findings) {
                      Row row{Cell::TextOrEmpty(f.url), Cell::TextOrEmpty(f.issue_id)};
                      if (const analysis::FilterDef* def = analysis::find_filter(f.issue_id)) {
                        // The catalogue also holds filters that are not findings; entries for
                        // those are skipped, and the row begun above is dropped.
                        if (!def->is_finding) continue;
                        row.push_back(Cell::Text(std::string(core::tab_label(def->tab))));
                        row.push_back(Cell::TextOrEmpty(std::string(def->name)));
                        row.push_back(Cell::Text(std::string(finding_kind_label(static_cast<std::uint8_t>(def->kind)))));
                        row.push_back(
                            Cell::Text(std::string(finding_priority_label(static_cast<std::uint8_t>(def->priority)))));
                        row.push_back(Cell::TextOrEmpty(std::string(def->description)));
                        row.push_back(Cell::TextOrEmpty(std::string(def->fix)));
                      } else if (auto plugin = reader.finding_definition(f.issue_id)) {
                        const std::string_view trimmed = core::text::trim_white_space(plugin->description);
                        row.push_back(Cell::Text("Plugins"));
                        // The trimmed description serves as the finding's name, with the id in its
                        // place when the description is blank; the Description column gets the
                        // text untrimmed.
                        row.push_back(Cell::Text(trimmed.empty() ? f.issue_id : std::string(trimmed)));
                        row.push_back(plugin_definition_label(plugin->kind));
                        row.push_back(plugin_definition_label(plugin->priority));
                        row.push_back(Cell::TextOrEmpty(plugin->description));
                        row.push_back(Cell::TextOrEmpty(plugin->fix));
                      } else {
                        // An id known to neither source keeps its row. Six blanks stand for Tab
                        // through How To Fix, so that Detail still lands in the ninth column: 2 +
                        // 6 + 1.
                        row.insert(row.end(), 6, Cell());
                      }
                      row.push_back(optional_text_cell(f.detail));
                      if (auto s = sink(std::move(row)); !s) return s;
                    }
                    return {};
                  });
}

// Imported values carry a source and a column position, not a column name, so the names are loaded
// first into a map keyed by both.
TableResult imported_table(store::CrawlReader& reader) {
  auto sources = reader.import_sources();
  if (!sources) return core::fail(std::move(sources).error());
  auto names = std::make_shared<std::map<std::pair<std::string, std::size_t>, std::string>>();
  for (const store::ImportSource& source : *sources) {
    auto columns = reader.import_columns(source.name);
    if (!columns) return core::fail(std::move(columns).error());
    // Positions count from 0: a value with position 2 gets the name of its source's third column.
    for (std::size_t i = 0; i < columns->size(); ++i) names->emplace(std::pair(source.name, i), (*columns)[i].name);
  }
  return streamed({"URL", "Matched", "Source", "Column", "Value", "Number"},
                  [&reader, names](const RowSink& sink) -> WriteStatus {
                    // Filled in full before the first value is written, since any value's URL may
                    // belong to any page. The match is on the exact URL text.
                    std::unordered_set<std::string> crawled;
                    auto pages = reader.all_page_records([&](const core::PageRecord& r) {
                      crawled.insert(r.url);
                      return true;
                    });
                    if (!pages) return core::fail(std::move(pages).error());
                    RowVisit visit{sink, {}};
                    auto walked = reader.all_import_values([&](const store::ImportValue& v) {
                      auto column = names->find({v.source, v.position});
                      // A value whose column is unknown keeps its row with a blank name. Number is
                      // also blank for NaN and infinities, while Value still shows the text.
                      return visit.write(Row{Cell::TextOrEmpty(v.url), Cell::Text(crawled.contains(v.url) ? "yes" : "no"),
                                             Cell::TextOrEmpty(v.source),
                                             column == names->end() ? Cell() : Cell::TextOrEmpty(column->second),
                                             Cell::TextOrEmpty(v.text),
                                             v.number && std::isfinite(*v.number) ? Cell::Float(*v.number) : Cell()});
                    });
                    return visit_result(visit, std::move(walked));
                  });
}

// Gathers the status and indexability of all crawled pages when the producer runs, then streams
// the hits one by one, so memory grows with the pages and not with the hits.
Table bot_hit_table(store::CrawlReader& reader) {
  return streamed(bot_hit_row_header(), [&reader](const RowSink& sink) -> WriteStatus {
    CrawledUrls crawled;
    auto pages = reader.all_page_records([&](const core::PageRecord& r) {
      crawled[r.url] = CrawledUrl{shown_status(r), r.indexability};
      return true;
    });
    if (!pages) return core::fail(std::move(pages).error());
    // bot_hit_row writes straight to the sink, without a RowVisit, so its outcome is kept here,
    // outside the callback, which can return just a bool.
    WriteStatus status;
    auto walked = reader.all_bot_hits([&](const store::BotHit& hit) {
      status = bot_hit_row(hit, crawled, sink);
      return status.ok();
    });
    // Checked before the walk's result: when a write fails, the callback ends the walk, and the
    // sink's error is the cause to report.
    if (!status) return status;
    if (!walked) return core::fail(std::move(walked).error());
    return {};
  });
}

}  // namespace

// The single entry for table exports. kind.url matters just for inlinks_of and outlinks_of; the
// other builders get the id, a mode or the reader alone. An id without a case is answered with a
// config error that points to export_page_files.
core::Result<Table, core::CoreError> build_bulk_table(store::CrawlReader& reader, const core::BulkExport& kind) {
  switch (kind.id) {
    case BulkExportId::link_graph:
    case BulkExportId::all_outlinks:
    case BulkExportId::outbound_external:
    case BulkExportId::broken_links:
    case BulkExportId::nofollowed_links: return link_table(reader, kind.id);
    case BulkExportId::anchor_inventory: return anchor_table(reader);
    case BulkExportId::link_opportunities: return opportunity_table(reader);
    case BulkExportId::image_inventory: return image_table(reader, ImageRowMode::all_images);
    case BulkExportId::images_without_alt: return image_table(reader, ImageRowMode::without_alt);
    case BulkExportId::redirect_hops: return redirect_hops_table(reader);
    case BulkExportId::response_headers: return header_table(reader);
    case BulkExportId::response_headers_wide: return wide_header_table(reader);
    case BulkExportId::cookies: return cookie_table(reader);
    case BulkExportId::findings: return findings_table(reader);
    case BulkExportId::imported_data: return imported_table(reader);
    case BulkExportId::bot_hits: return bot_hit_table(reader);
    case BulkExportId::inlinks_of:
    case BulkExportId::outlinks_of: return links_of_url(reader, kind);
    default: return core::fail(core::CoreError::config(bulk_page_files_message(kind.id)));
  }
}

// `file` may be null: the records are then used as the walk delivers them. With a file, each
// record goes through load_page_file_content before its page is written. An id that is no
// page-file kind is refused before the folder is created.
core::Result<PageFilesResult, core::CoreError> export_page_files(store::CrawlReader& reader, BulkExportId id,
                                                                 const std::filesystem::path& folder,
                                                                 store::CrawlFile* file) {
  if (!is_page_file_kind(id)) return core::fail(core::CoreError::config(bulk_table_message(id)));
  if (auto made = create_folders(folder); !made) return core::fail(std::move(made).error());
  PageFilesJob job;
  job.kind = id;
  job.folder = folder;
  // Carries a load or write error out of the callback, whose false just stops the walk; it is
  // therefore looked at before `walked`.
  IoStatus written;
  auto walked = reader.all_page_records([&](const core::PageRecord& record) {
    if (!file) {
      written = page_file_step(job, record);
      return written.ok();
    }
    // The walk hands out const records, so the content is loaded into a copy. The copy ends with
    // this step, so one page's content is held at a time.
    core::PageRecord full = record;
    if (auto loaded = load_page_file_content(*file, id, full); !loaded) {
      written = core::fail(std::move(loaded).error());
      return false;
    }
    written = page_file_step(job, full);
    return written.ok();
  });
  if (!written) return core::fail(std::move(written).error());
  if (!walked) return core::fail(std::move(walked).error());
  // The index comes last, from rows the job gathered during the walk. An error before this point
  // returns without it, and page files already written stay in the folder.
  auto index = write_table_with_defaults(folder / std::string(kPageFilesIndex), Format::csv, {"URL", "File"},
                                         std::move(job.index_rows));
  if (!index) return core::fail(std::move(index).error());
  return PageFilesResult{folder, job.written, job.skipped};
}

}  // namespace quarnel::exporting
