// `import-data` and `logs`: a data file of one row per URL imported into a
// crawl, server logs imported into a crawl with a progress line and an
// interrupt that writes nothing, and the crawl's current log import shown;
// and the crawl command's data import after its crawl.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "cli/commands/crawl_summary.h"
#include "cli/commands/status_line.h"
#include "service/service.h"

namespace quarnel::cli {

boost::asio::awaitable<Answer> cmd_import_data(const ImportDataArgs& args,
                                               const CliContext& context);
// 0, or 130 after an interrupted import.
boost::asio::awaitable<Answer> cmd_logs(const LogsCommand& command, const CliContext& context);

// The trimmed --name when it is not blank, else the stem of the file's last
// path component (before its last dot unless that dot leads); empty when the
// path has no last component.
std::string import_source_name(const std::optional<std::string>& name,
                               const std::filesystem::path& file);

Done print_import_summary(const service::ImportReport& report);

// The log files of the given files and folders, in argument order, a
// folder's log files (sorted, not from sub-folders) at its place, each file
// once at its first place.
core::Result<std::vector<std::filesystem::path>, CliError> collect_log_paths(
    const std::vector<std::filesystem::path>& paths);
// The last component's extension (after its last dot, unless that dot
// leads) is log, txt or gz in any letter case.
bool has_log_extension(const std::filesystem::path& path);

Done print_log_import_info(const service::LogImportSummary& summary);
Done print_log_import_result(const service::LogImportResult& result);
Done print_bot_totals(const std::vector<service::BotTotal>& bots);
Done print_bot_hit_counts(const service::BotHitCounts& counts);

// The crawl command's --import-data step, after the crawl and its analysis:
// "importing {file}" on the status line, then the import. A failure comes
// back as the command's error ("import failed: {reason}"), the crawl kept.
struct CrawlDataImport {
  std::optional<ImportOutcome> outcome;
  std::optional<std::string> error;
};
boost::asio::awaitable<CrawlDataImport> import_data_after_crawl(const service::Service& service,
                                                                const std::string& crawl_id,
                                                                const CrawlArgs& args,
                                                                StatusLine& status_line);

}  // namespace quarnel::cli
