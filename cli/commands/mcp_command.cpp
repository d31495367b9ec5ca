#include "cli/commands/mcp_command.h"

#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>

#include "cli/commands/open_service.h"
#include "core/async/blocking_pool.h"
#include "crawler/runtime.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/stdio_transport.h"
#include "service/settings/settings_follow.h"

namespace quarnel::cli {

boost::asio::awaitable<Answer> cmd_mcp(const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto runtime = crawler::Runtime::current();
  // The session follows the console's switch: switched off, it ends, at its
  // next call or, while the client is idle, at the watch's next look.
  mcp::McpServer server(*service, mcp::ConsoleSwitch::followed);
  mcp::StdioOptions options;
  options.end = std::make_shared<mcp::CancelSignal>();
  auto watch = [](service::Service watched, std::shared_ptr<mcp::CancelSignal> end) -> boost::asio::awaitable<void> {
    using namespace boost::asio::experimental::awaitable_operators;
    co_await (service::watch_cli_switch(std::move(watched)) || end->wait());
    end->cancel();
  };
  boost::asio::co_spawn(boost::asio::make_strand(runtime->executor()), watch(*service, options.end),
                        boost::asio::detached);
  // The session reads standard input on a pool thread of its own, so that
  // the runtime's threads stay free for the calls it starts.
  auto session = [&server, &options, executor = runtime->executor()] {
    return mcp::serve_stdio(server, server.server_info(), executor, options);
  };
  auto served = co_await core::async::run_blocking(runtime->blocking(), std::move(session));
  // Whichever way the session ended, the watch ends with it.
  options.end->cancel();
  // The session's crawls closed before the program ends: each file and its
  // plug-in store are then whole alone, with no -wal or -shm left beside
  // them. One still running is left to its run.
  for (const std::string& id : server.service().open_crawl_ids()) (void)co_await server.service().close_crawl(id);
  if (!served) co_return core::fail(CliError::plain("MCP session ended with an error: " + served.error()));
  if (*served == mcp::StdioEnd::not_initialised) {
    co_return core::fail(CliError::plain(
        "MCP initialisation failed: standard input closed before the client initialised the session"));
  }
  if (*served == mcp::StdioEnd::ended_by_server) {
    co_return core::fail(CliError::plain(std::string(service::kCliDisabledText)));
  }
  // Output that failed means the client went away: nothing left to tell it.
  co_return 0;
}

}  // namespace quarnel::cli
