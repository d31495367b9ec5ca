// What the export options of `crawl` and `schedule add` ask for: tab
// exports ("tab", "tab:filter" or a bare filter id), bulk exports and
// reports by name, and a sitemap, each as one export request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"
#include "cli/commands/cli_error.h"
#include "core/export_options/export_spec.h"

namespace quarnel::cli {

core::Format format_of(ExportFormatArg format);

// A name, or "name:URL" for the ids that take a URL; case and hyphens are
// forgiven in the name. "unknown bulk export '{}'. Available: {}" otherwise.
core::Result<core::BulkExport, CliError> parse_bulk_export_name(std::string_view text);
core::Result<core::Report, CliError> parse_report_name(std::string_view text);

// The names offered to users, the URL forms last ("inlinks_of:<url>").
std::vector<std::string> bulk_export_names();
std::vector<std::string> report_names();

// The requests in the options' order: tabs, bulk exports, reports, then the
// sitemap; the first unknown name is the error.
core::Result<std::vector<core::ExportSpec>, CliError> build_export_items(const ExportOpts& options);

}  // namespace quarnel::cli
