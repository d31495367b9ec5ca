// How a long-running program follows the settings: settings.json read again
// (when its stamp changed) off the runtime's threads, the MCP token as it is
// now, and a watch that ends once the console is switched off, so that the
// background service, `serve --mcp` and a stdio MCP session all end the same
// way.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "service/service.h"

namespace quarnel::service {

// What a console program answers when settings.json is there but cannot be
// read (`problem`, settings_file_problem): the switch cannot be checked.
std::string cli_switch_unchecked_text(std::string_view problem);

inline constexpr std::chrono::steady_clock::duration kCliSwitchCheckPeriod = std::chrono::seconds(5);

// Service::refresh_settings on the blocking pool: the read may wait for
// another program's lock. Whether the settings changed.
Awaitable<bool> refresh_settings_off_runtime(Service service);

// The MCP bearer token of the settings as they are now (read again when
// changed), so that a server takes a new token at its next request; empty
// when there is none, which no request matches.
Awaitable<std::string> current_mcp_token(Service service);

// Ends once the settings switch the console off: checks at once, then every
// `period`. Cancelled, it ends at its next wait.
Awaitable<void> watch_cli_switch(Service service, std::chrono::steady_clock::duration period = kCliSwitchCheckPeriod);

}  // namespace quarnel::service
