// export, bulk_export, report and generate_sitemap: files written from an
// open crawl, by default into the data directory's exports folder; a path
// the caller gives is held inside that folder, here by its text for the
// refusal's wording and in the service by the folder's opening for the write.
#include <array>

#include "core/export_options/sitemap_options.h"
#include "export/format_name.h"
#include "mcp/params/param_enums.h"
#include "mcp/server/listing_answers.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tool_checks.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"
#include "service/exports/export_operations.h"

namespace quarnel::mcp {

namespace json = core::json;

namespace {

// The table is indexed by the enumerator's value, so its five names must stand in the order of
// `FormatParam`; an enumerator added or moved there needs the same change here, or a file gets a
// wrong extension or the read runs past the array.
std::string_view extension_of(FormatParam format) {
  static constexpr std::array<std::string_view, 5> kExtensions = {"csv", "xlsx", "json", "ndjson", "xml"};
  return kExtensions[static_cast<std::size_t>(format)];
}

// An id listed here skips the name check of `table_format` and gets a default path without an
// extension. An id left out is treated as a table in one file.
bool writes_page_files(core::BulkExportId id) {
  using core::BulkExportId;
  return id == BulkExportId::saved_html || id == BulkExportId::rendered_html || id == BulkExportId::extracted_text ||
         id == BulkExportId::markdown_copy || id == BulkExportId::screenshots;
}

// An absent text and one of white space count the same, so a client that sends "  " gets the
// default. The test for absence comes first because the second half dereferences.
bool blank(const std::optional<std::string>& text) { return !text || core::text::trim_white_space(*text).empty(); }

// The format a table is written in, by the export layer's one decision:
// the format asked for, else the one the path's extension names, else csv;
// a path whose extension names another format is refused, so that no file
// carries a format its name denies.
Checked<core::Format> table_format(std::string_view tool, const std::optional<FormatParam>& asked,
                                   const std::optional<std::string>& path) {
  std::optional<core::Format> wanted;
  if (asked) wanted = to_system(*asked);
  // Without a path there is no name to disagree with, so the format asked for stands, or csv when
  // none was.
  if (blank(path)) return wanted.value_or(core::Format::csv);
  const exporting::OutFormats formats{
      tool, {core::Format::csv, core::Format::xlsx, core::Format::json, core::Format::ndjson, core::Format::xml},
      core::Format::csv};
  // With a path, "t.xlsx" and no format gives xlsx, while "w.csv" with xlsx asked is refused. The
  // tool's name is passed along because the refusal opens with it.
  return exporting::out_file_format(std::filesystem::path(trimmed(*path)), formats, wanted);
}

// The shared end of the four handlers: a failed service call becomes an error text, a finished one
// the answer with its files, its row count and the pages left out.
ToolOutcome written(service::ServiceResult<service::ExportResult> result) {
  if (!result) return service_failure(std::move(result).error());
  core::json::Value answer = file_answer(result->files, result->rows, result->left_out);
  // Both keys are added just when the analysis is pending, so an ordinary answer carries neither
  // of them.
  if (result->analysis_pending && answer.is_object()) {
    answer.as_object().insert_or_assign("analysis", "pending");
    answer.as_object().insert_or_assign(
        "note", "the analysis has not run: the health score, the finding totals and the orphan pages are left "
                "empty; run_analysis computes them");
  }
  return answer;
}

}  // namespace

// Tab, format and path are settled in that order, and each can refuse before the service is
// called. `params` is taken by value so that it lives in the coroutine's frame across the wait;
// `server` is a reference and must outlive it.
Awaitable<ToolOutcome> handle_export(McpServer& server, ExportParams params) {
  const std::string id = trimmed(params.crawl_id);
  auto tab = parse_tab_id(params.tab);
  if (!tab) co_return core::fail(std::move(tab).error());
  std::optional<std::string> filter;
  if (!blank(params.filter)) filter = params.filter;
  auto format = table_format("export", params.format, params.path);
  if (!format) co_return core::fail(std::move(format).error());
  // A filter takes the tab's place in the default name: `page_titles.missing` ends up as
  // "-page_titles-missing.csv" after the crawl's id.
  const std::string item = filter ? trimmed(*filter) : params.tab;
  // The extension comes from the format asked for, not from `*format`. The two can differ just
  // when the path's own extension chose the format, and a given path keeps its name: "t.xlsx"
  // stays so although "csv" is passed here.
  auto path = default_export_path(server.service().data_dir(), id, item,
                                  extension_of(params.format.value_or(FormatParam::csv)), params.path);
  if (!path) co_return core::fail(std::move(path).error());
  co_return written(co_await service::export_tab(server.service(), id, *tab, std::move(filter), *format,
                                                 std::move(*path), false, service::Caller::remote));
}

Awaitable<ToolOutcome> handle_bulk_export(McpServer& server, BulkExportParams params) {
  const std::string id = trimmed(params.crawl_id);
  auto parsed = parse_bulk_export_id(params.which);
  if (!parsed) co_return core::fail(std::move(parsed).error());
  core::BulkExport kind;
  // From here on the parsed id decides and not the text, so spaces around `which` change nothing.
  kind.id = *parsed;
  // The page's links need the page, however the id was spelt: without it
  // the export would write an empty table.
  if (kind.id == core::BulkExportId::inlinks_of || kind.id == core::BulkExportId::outlinks_of) {
    // The trimmed text is quoted, so " outlinks_of " is answered with "`outlinks_of` needs `url`".
    if (blank(params.url)) co_return core::fail("`" + trimmed(params.which) + "` needs `url`");
    // Set for these two kinds alone; a `url` sent with another kind is ignored.
    kind.url = *params.url;
  }
  // Left empty for page files, whose default path is then a bare folder name such as
  // "-extracted_text" after the crawl's id.
  std::optional<std::string_view> extension;
  // The value that stands for page files, where a format is accepted and not held against a name;
  // the table branch below replaces it.
  core::Format format = to_system(params.format.value_or(FormatParam::csv));
  // Page files go into a folder, whose name says nothing of a format.
  if (!writes_page_files(kind.id)) {
    auto table = table_format("bulk_export", params.format, params.path);
    if (!table) co_return core::fail(std::move(table).error());
    format = *table;
    extension = extension_of(params.format.value_or(FormatParam::csv));
  }
  auto path = default_export_path(server.service().data_dir(), id, params.which, extension, params.path);
  if (!path) co_return core::fail(std::move(path).error());
  co_return written(co_await service::bulk_export(server.service(), id, std::move(kind), std::move(*path), format,
                                                  service::Caller::remote));
}

Awaitable<ToolOutcome> handle_report(McpServer& server, ReportParams params) {
  const std::string id = trimmed(params.crawl_id);
  auto parsed = parse_report_id(params.report);
  if (!parsed) co_return core::fail(std::move(parsed).error());
  core::Report report;
  report.id = *parsed;
  // The one report that is about a single page; for the others `url` is not read.
  if (report.id == core::ReportId::crawl_path) {
    if (blank(params.url)) co_return core::fail(std::string("`crawl_path` needs `url`"));
    report.url = *params.url;
  }
  if (params.dir) {
    // The folder's name is judged before its place, so this refusal wins over one from
    // `default_export_path`.
    if (auto refused = exporting::out_folder_refusal(trimmed(*params.dir), "report", "`dir`")) co_return core::fail(*refused);
  }
  // No extension is passed, since a report fills a folder: `crawl_summary` goes to
  // "-crawl_summary/" after the crawl's id.
  auto folder = default_export_path(server.service().data_dir(), id, params.report, std::nullopt, params.dir);
  if (!folder) co_return core::fail(std::move(folder).error());
  co_return written(co_await service::run_report(server.service(), id, std::move(report), std::move(*folder),
                                                 to_system(params.format.value_or(FormatParam::csv)),
                                                 service::Caller::remote));
}

// The typed parameters are turned back into a JSON object and read by the core's own reader, which
// leaves checking the values and filling in the absent ones to that one place.
Awaitable<ToolOutcome> handle_generate_sitemap(McpServer& server, SitemapParams params) {
  const std::string id = trimmed(params.crawl_id);
  json::Object given;
  auto texts = [](const Texts& list) {
    json::Array array;
    for (const std::string& text : list) array.emplace_back(text);
    return array;
  };
  if (params.kind) given.insert_or_assign("kind", *params.kind == SitemapKindParam::image ? "image" : "xml");
  if (params.base_url) given.insert_or_assign("base_url", *params.base_url);
  // Pointers into `params`, so the table must not outlive it. They keep an absent flag apart from
  // one given as false.
  const std::pair<const char*, const std::optional<bool>*> flags[] = {
      {"include_noindex", &params.include_noindex},   {"include_non_200", &params.include_non_200},
      {"include_canonicalised", &params.include_canonicalised}, {"include_images", &params.include_images},
      {"hreflang", &params.hreflang},                 {"gzip", &params.gzip}};
  for (const auto& [key, flag] : flags) {
    // `*flag` is the optional and `**flag` its value: a given false is written as false, an absent
    // flag leaves its key out.
    if (*flag) given.insert_or_assign(key, **flag);
  }
  if (params.include_patterns) given.insert_or_assign("include_patterns", texts(*params.include_patterns));
  if (params.exclude_patterns) given.insert_or_assign("exclude_patterns", texts(*params.exclude_patterns));
  auto options = core::read_sitemap_options_value(json::Value(std::move(given)));
  if (!options) co_return core::fail("invalid sitemap options: " + options.error().to_string());
  if (params.dir) {
    if (auto refused = exporting::out_folder_refusal(trimmed(*params.dir), "generate_sitemap", "`dir`")) {
      co_return core::fail(*refused);
    }
  }
  auto folder = default_export_path(server.service().data_dir(), id, "sitemap", std::nullopt, params.dir);
  if (!folder) co_return core::fail(std::move(folder).error());
  co_return written(co_await service::generate_sitemap(server.service(), id, std::move(*options), std::move(*folder),
                                                       service::Caller::remote));
}

}  // namespace quarnel::mcp
