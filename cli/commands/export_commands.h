// The commands that write files from a stored crawl: `export` (one tab or
// filter to one file), `bulk-export` and `report` (named data sets into a
// folder), `sitemap`; and the export step of `crawl`, which writes what its
// export options ask for once the crawl is finished.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "cli/commands/out_format.h"
#include "core/export_options/export_spec.h"
#include "export/tab_export.h"
#include "service/service.h"

namespace quarnel::cli {

// Every character but a (Unicode) letter, a digit, "-" and "." made "_".
std::string sanitize_file_name(std::string_view text);

// With `json` the names as a JSON array; else "Available {plural}:" on
// standard error and one name a line.
Done print_available_names(bool json, std::string_view plural, const std::vector<std::string>& names);

// With `json` {"files": [...], "rows": n}; else one path a line, and
// "{} row(s) written" on standard error when rows were written.
Done print_export_result(bool json, const exporting::ExportResult& result);

boost::asio::awaitable<Answer> cmd_export(const ExportArgs& args, const CliContext& context);
boost::asio::awaitable<Answer> cmd_bulk_export(const BulkExportArgs& args, const CliContext& context);
boost::asio::awaitable<Answer> cmd_report(const ReportArgs& args, const CliContext& context);
boost::asio::awaitable<Answer> cmd_sitemap(const SitemapArgs& args, const CliContext& context);

// The crawl command's export step: the requests that build_export_items
// made of its export options, written for the finished crawl. The files
// written, or the service's error (the crawl reports it as "export failed").
boost::asio::awaitable<core::Result<std::vector<std::filesystem::path>, CliError>> run_crawl_exports(
    const service::Service& service, std::string crawl_id, std::vector<core::ExportSpec> requests);

}  // namespace quarnel::cli
