// `crawls`: list, rename and delete the stored crawls, through the
// service's stored-crawl operations only; nothing is opened for reading.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"

namespace quarnel::cli {

boost::asio::awaitable<Answer> cmd_manage(const CrawlsCommand& command, const CliContext& context);

}  // namespace quarnel::cli
