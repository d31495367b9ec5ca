/*
 * Turns the parsed arguments of the export commands into calls of the service and prints which
 * files came out. Each command checks its arguments first, then opens the service, resolves the
 * crawl argument and awaits one service operation; the first step that fails ends it with that
 * step's error. Bulk exports and reports share one coroutine, and the commands that write files
 * end in the same printing helper. The crawl's export step differs: it is handed an open service
 * and returns the paths without printing.
 */
#include "cli/commands/export_commands.h"

#include <cstdio>
#include <re2/re2.h>

#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/export_items.h"
#include "cli/commands/open_service.h"
#include "cli/commands/out_format.h"
#include "cli/commands/tab_filter.h"
#include "core/text/ascii.h"
#include "export/export_helpers.h"
#include "export/file_names.h"
#include "service/exports/export_operations.h"

namespace quarnel::cli {

// The slash is among the characters replaced, so a label stays one path component: "a/b" gives
// "a_b".
std::string sanitize_file_name(std::string_view text) { return exporting::replace_unsafe_name_chars(text, "-."); }

Done print_available_names(bool json, std::string_view plural, const std::vector<std::string>& names) {
  if (json) return print_json(names);
  // The precision bounds the print to the view's length, because a string_view need not end in a
  // null. The heading goes to standard error, which leaves standard output with the names alone.
  std::fprintf(stderr, "Available %.*s:\n", static_cast<int>(plural.size()), plural.data());
  std::fflush(stderr);
  for (const std::string& name : names) {
    if (auto printed = print_line(name); !printed) return printed;
  }
  return {};
}

// The JSON branch returns early, so the row count and the pending analysis are then told inside
// the object and not on standard error.
Done print_export_result(bool json, const exporting::ExportResult& result) {
  if (json) {
    std::string text;
    core::json::Writer out(text, core::json::Form::pretty, core::json::FloatStyle::record);
    out.begin_object();
    out.key("files");
    out.begin_array();
    for (const auto& file : result.files) out.string(file.native());
    out.end_array();
    out.key("rows");
    out.unsigned_integer(result.rows);
    // The key is written only while the analysis is pending; a reader must take its absence as the
    // normal case.
    if (result.analysis_pending) {
      out.key("analysis");
      out.string("pending");
    }
    out.end_object();
    return print_line(text);
  }
  for (const auto& file : result.files) {
    if (auto printed = print_line(file.native()); !printed) return printed;
  }
  // Zero rows print no count, even when files were listed above.
  if (result.rows > 0) {
    std::fprintf(stderr, "%llu row(s) written\n", static_cast<unsigned long long>(result.rows));
    std::fflush(stderr);
  }
  if (result.analysis_pending) {
    std::fputs("the analysis has not run: the health score, the finding totals and the orphan pages are left empty; "
               "`quarnel-cli crawl --resume` completes the crawl and its analysis\n",
               stderr);
    std::fflush(stderr);
  }
  return {};
}

namespace {

// The last step of the commands that write files. A failed print also fails the command, although
// the files are already written by then.
Answer printed(bool json, const service::ServiceResult<exporting::ExportResult>& result) {
  if (!result) return core::fail(from_service_error(result.error()));
  if (auto done = print_export_result(json, *result); !done) return core::fail(std::move(done).error());
  return 0;
}

// The coroutine holds args and context by reference, so the caller must keep both alive until it
// has finished. The list branch returns before the service is opened and thus needs no stored
// crawl.
boost::asio::awaitable<Answer> named_exports(const NamedExportArgs& args, const CliContext& context, bool bulk) {
  if (args.list) {
    auto done = bulk ? print_available_names(context.json, "bulk exports", bulk_export_names())
                     : print_available_names(context.json, "reports", report_names());
    if (!done) co_return core::fail(std::move(done).error());
    co_return 0;
  }
  // The conditional assignment below picks the list to fill, so the names go to one of the two and
  // the other stays as constructed.
  ExportOpts options;
  (bulk ? options.bulk_export : options.report) = args.names;
  options.export_format = args.format;
  options.out = args.out;
  // An unknown name fails here, before the folder check and before the service opens.
  auto requests = build_export_items(options);
  if (!requests) co_return core::fail(std::move(requests).error());
  if (auto folder = checked_out_folder(args.out, bulk ? "bulk-export" : "report"); !folder) {
    co_return core::fail(std::move(folder).error());
  }
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto crawl = co_await resolve_crawl_arg(*service, args.crawl.value_or(""));
  if (!crawl) co_return core::fail(std::move(crawl).error());
  std::string id = std::move(*crawl);
  std::vector<core::ExportSpec> list = std::move(*requests);
  auto result = co_await service::run_exports(*service, std::move(id), std::move(list));
  co_return printed(context.json, result);
}

}  // namespace

boost::asio::awaitable<Answer> cmd_export(const ExportArgs& args, const CliContext& context) {
  auto which = resolve_tab_filter(args.tab, args.filter);
  if (!which) co_return core::fail(std::move(which).error());
  std::optional<core::Format> asked;
  // Stays empty without --format, so the check of the file name can tell a requested format from
  // the default.
  if (args.format) asked = format_of(*args.format);
  std::filesystem::path path = args.out;
  std::error_code ec;
  // The error_code overload does not throw. A path that does not exist gives false and is
  // therefore treated as the name of the file to write.
  const bool folder = std::filesystem::is_directory(args.out, ec);
  // A folder's name says nothing of the file written into it.
  core::Format format = asked.value_or(kExportOutFormats.otherwise);
  if (!folder) {
    auto named = checked_out_format(args.out, kExportOutFormats, asked);
    if (!named) co_return core::fail(std::move(named).error());
    format = *named;
  }
  if (folder) {
    // For the filter page_titles.missing the stem is "Titles-page_titles.missing"; without a
    // filter it is the tab's label alone.
    std::string stem(core::tab_label(which->tab));
    if (which->filter) stem += "-" + *which->filter;
    // Only the stem is sanitized; the dot and extension are added after it. "HTTP status" as csv
    // becomes "HTTP_status.csv".
    path = args.out / (sanitize_file_name(stem) + "." + std::string(exporting::format_extension(format)));
  }
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto crawl = co_await resolve_crawl_arg(*service, args.crawl);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  std::string id = std::move(*crawl);
  std::optional<std::string> filter = which->filter;
  auto result = co_await service::export_tab(*service, std::move(id), which->tab, std::move(filter), format,
                                             std::move(path));
  co_return printed(context.json, result);
}

boost::asio::awaitable<Answer> cmd_bulk_export(const BulkExportArgs& args, const CliContext& context) {
  co_return co_await named_exports(args, context, true);
}

boost::asio::awaitable<Answer> cmd_report(const ReportArgs& args, const CliContext& context) {
  co_return co_await named_exports(args, context, false);
}

boost::asio::awaitable<Answer> cmd_sitemap(const SitemapArgs& args, const CliContext& context) {
  for (const auto* patterns : {&args.include, &args.exclude}) {
    for (const std::string& pattern : *patterns) {
      // Compiled just to test the syntax; the service gets the pattern strings. Quiet keeps RE2
      // from logging the error itself, which is reported through the returned one.
      const re2::RE2 re(pattern, re2::RE2::Quiet);
      if (!re.ok()) co_return core::fail(CliError::plain("invalid regex '" + pattern + "': " + re.error()));
    }
  }
  if (auto folder = checked_out_folder(args.out, "sitemap"); !folder) co_return core::fail(std::move(folder).error());
  core::SitemapOptions options;
  options.kind = args.images ? core::SitemapKind::image : core::SitemapKind::xml;
  options.base_url = args.base_url;
  options.include_noindex = args.include_noindex;
  options.include_non_200 = args.include_non_200;
  options.include_canonicalised = args.include_canonicalised;
  options.include_paginated = args.include_paginated;
  options.include_pdfs = args.include_pdfs;
  options.include_images = args.include_images;
  options.hreflang = args.hreflang;
  options.gzip = args.gzip;
  options.include_patterns = args.include;
  options.exclude_patterns = args.exclude;
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto crawl = co_await resolve_crawl_arg(*service, args.crawl);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  std::string id = std::move(*crawl);
  std::filesystem::path folder = args.out;
  auto result = co_await service::generate_sitemap(*service, std::move(id), std::move(options), std::move(folder));
  // The result is tested first because its files may be read only on success. With --json the
  // empty "files" array already tells the caller.
  if (result && result->files.empty() && !context.json) {
    // Not an error, but a silent success would read as a sitemap written.
    const std::string_view why = args.images
                                     ? "no image sitemap was written: no page left after the filters has an image\n"
                                     : "no sitemap was written: no page of the crawl is left after the filters\n";
    std::fwrite(why.data(), 1, why.size(), stderr);
    std::fflush(stderr);
  }
  co_return printed(context.json, result);
}

boost::asio::awaitable<core::Result<std::vector<std::filesystem::path>, CliError>> run_crawl_exports(
    const service::Service& service, std::string crawl_id, std::vector<core::ExportSpec> requests) {
  auto result = co_await service::run_exports(service, std::move(crawl_id), std::move(requests));
  if (!result) co_return core::fail(from_service_error(result.error()));
  // Only the paths are handed on; the row count and the pending flag are dropped here.
  co_return std::move(result->files);
}

}  // namespace quarnel::cli
