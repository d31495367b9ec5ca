// `profiles`: list, show, save and delete the data directory's crawl
// configuration profiles.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"

namespace quarnel::cli {

boost::asio::awaitable<Answer> cmd_profiles(const ProfilesCommand& command, const CliContext& context);

}  // namespace quarnel::cli
