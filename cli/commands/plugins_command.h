// `plugins`: lists the installed plug-ins and switches one on or off.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "core/json/value.h"
#include "plugins/host.h"

namespace quarnel::cli {

boost::asio::awaitable<Answer> cmd_plugins(const PluginsCommand& command, const CliContext& context);

// The listing's JSON form of one plug-in.
core::json::Value plugin_info_json(const plugins::PluginInfo& info);

}  // namespace quarnel::cli
