// `crawl`: a new crawl of a site or URL list, or the continuation of an
// interrupted one, watched to its end with a progress line and a two-stage
// Ctrl-C, then totalled, exported, copied and summarised.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "cli/commands/crawl_summary.h"
#include "cli/commands/status_line.h"
#include "service/service.h"

namespace quarnel::cli {

boost::asio::awaitable<Answer> cmd_crawl(const CrawlArgs& args, const CliContext& context);

// The start URLs a resumable crawl must match: trimmed, "https://" put in
// front when there is no scheme, every trailing "/" removed.
std::vector<std::string> wanted_resume_urls(const std::vector<std::string>& urls);

// Copies the crawl file to `target` (parent folders created), then its
// "-plugins.db" side file when it exists and is not empty; both copies are
// SQLite snapshots, whole without -wal files. The copy gets credentials of
// its own, kept in the service's data directory beside the crawl's; those
// of a copy it writes over go once no other crawl file names them.
Done save_crawl_copy(const std::filesystem::path& file, const std::filesystem::path& target,
                     const service::Service& service);

// Runs the post-crawl analysis of a crawl that still needs it, its progress
// on the status line every 500 ms, and answers the crawl's status afterwards.
boost::asio::awaitable<core::Result<service::CrawlStatus, CliError>> rerun_analysis(const service::Service& service,
                                                                                   const std::string& id,
                                                                                   StatusLine& status_line);

// The exit code of a finished crawl that reached no internal HTML page
// (the start URL failed, or robots.txt refused it).
inline constexpr int kExitReachedNoPage = 4;

// The exit code and the closing line on standard error (empty for none),
// by the crawl's told state; `reason`: why a crawl that ended well still
// fails ("the crawl reached no page: ...", "the crawl rendered no page:
// ..."), which the JSON summary names as its error.
struct CrawlExit {
  int code = 0;
  std::string line;
  std::optional<std::string> reason{};
};
CrawlExit crawl_exit(const CrawlSummary& summary, std::optional<std::uint64_t> fail_on_errors);

}  // namespace quarnel::cli
