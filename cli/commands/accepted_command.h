// `accepted`: findings accepted as deliberate choices, for the whole crawl
// or one URL; list, add and take back.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"

namespace quarnel::cli {

boost::asio::awaitable<Answer> cmd_accepted(const AcceptedCommand& command, const CliContext& context);

}  // namespace quarnel::cli
