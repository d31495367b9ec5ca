/*
 * Runs the scheduler and, when asked for, an MCP HTTP server inside one coroutine that lasts until
 * an interrupt or until the console is switched off. The start goes step by step: open the
 * service, spawn the scheduler, start the server, report the address and snippets, then wait.
 * Shutdown goes through the same parts and gives running jobs a limited time to end. An error
 * after the scheduler is spawned has to stop it again, and the server too once that is up. Text
 * mode puts snippets on standard output and the banner on standard error, while JSON mode prints
 * one record and no banner.
 */
#include "cli/commands/serve_command.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "cli/commands/console_output.h"
#include "cli/commands/interrupts.h"
#include "cli/commands/open_service.h"
#include "mcp/server/http_transport.h"
#include "service/settings/mcp_port.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/server_info.h"
#include "service/schedules/scheduler.h"
#include "service/settings/settings_follow.h"
#include "service/status/system_status.h"

namespace quarnel::cli {
namespace asio = boost::asio;
namespace json = core::json;
namespace {

// Takes the token's place in the record's "mcp_token" unless --show-token is given.
constexpr std::string_view kTokenPlaceholder = "<token>";
// The two limits apply one after the other, so the polling loops of a shutdown can take about 10 +
// 15 = 25 seconds together.
constexpr auto kSchedulerWait = std::chrono::seconds(10);
constexpr auto kJobsWait = std::chrono::seconds(15);


// The text ends up in the snippet labels, which the tests compare word for word. The switch has no
// default, so a compiler that checks enum switches can point out a new kind left without a text.
std::string_view form_name(mcp::SnippetKind kind) {
  switch (kind) {
    case mcp::SnippetKind::command: return "command";
    case mcp::SnippetKind::config_http: return "config, HTTP";
    case mcp::SnippetKind::command_stdio: return "command, stdio: quarnel-cli mcp, no server needed";
    case mcp::SnippetKind::config_stdio: return "config, stdio: quarnel-cli mcp, no server needed";
    case mcp::SnippetKind::link: return "install link";
    case mcp::SnippetKind::check: return "check with curl (initialize)";
  }
  // Reached only by a value outside the enumerators above.
  return "command";
}

void write_stderr_line(const std::string& text) {
  const std::string line = text + "\n";
  // Without a terminal (the background service) the line may go nowhere;
  // that never stops the command.
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Flushed at once, since whoever started the process may be watching for the banner while it
  // runs on.
  std::fflush(stderr);
}

// Suspends this coroutine only; a blocking sleep would hold the executor's thread. The timer lives
// in the coroutine frame, so it lasts as long as its wait.
asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// Tells which wait ended first. It only picks the closing message; the shutdown is the same for
// both.
enum class WaitEnd { interrupt, switched_off };

// The background service, and a server of MCP sessions (which are
// console sessions), end when the console is switched off.
asio::awaitable<WaitEnd> wait_for_end(InterruptListener& listener, const service::Service& service,
                                      bool follows_switch) {
  using namespace asio::experimental::awaitable_operators;
  // A foreground run with the scheduler alone ignores the switch and ends on an interrupt only.
  if (!follows_switch) {
    co_await listener.next();
    co_return WaitEnd::interrupt;
  }
  auto ended = co_await (listener.next() || service::watch_cli_switch(service));
  // The index follows the order of the operands above: 0 is the interrupt, 1 the switch. Swapping
  // them there means swapping the results here.
  co_return ended.index() == 0 ? WaitEnd::interrupt : WaitEnd::switched_off;
}

// A crawl being analysed still counts as work. With both lists empty the answer is false and the
// wait in shut_down ends at its first check.
bool any_job_running(const service::SystemStatus& status, const std::vector<service::MirrorJob>& mirrors) {
  for (const auto& job : status.jobs) {
    if (job.state == store::CrawlState::running || job.state == store::CrawlState::analysing) return true;
  }
  for (const auto& job : mirrors) {
    if (job.status == service::MirrorJobStatus::running) return true;
  }
  return false;
}

// Shutdown, in order: the scheduler's stop flag, the MCP server, the crawls,
// the mirrors; then a bounded wait for the scheduler and for the jobs.
asio::awaitable<void> shut_down(const service::Service& service, std::optional<mcp::McpHandle>& server,
                                std::optional<std::future<void>>& scheduler) {
  service.stop_scheduler();
  // The server goes before the list of crawls is taken: a crawl that a client started after that
  // would get no stop request.
  if (server) co_await server->stop();
  const auto status = co_await service.system_status();
  // Each listed crawl is asked to stop, whatever its state. The results are dropped, so one
  // refusal does not keep the others from being asked.
  for (const auto& job : status.jobs) (void)co_await service.stop_crawl(job.crawl_id);
  for (const auto& job : service.list_mirror_jobs()) {
    if (job.status == service::MirrorJobStatus::running) (void)service.cancel_mirror_job(job.id);
  }
  if (scheduler) {
    const auto deadline = std::chrono::steady_clock::now() + kSchedulerWait;
    // A wait of zero seconds only polls the future, which leaves the thread free between rounds.
    while (scheduler->wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
      co_await sleep_for(std::chrono::milliseconds(50));
    }
  }
  // A new deadline, so the jobs get their full 15 seconds however long the scheduler took.
  const auto deadline = std::chrono::steady_clock::now() + kJobsWait;
  while (std::chrono::steady_clock::now() < deadline) {
    // Both lists are read again in each round. When the time is up the function returns even if a
    // job is still running.
    if (!any_job_running(co_await service.system_status(), service.list_mirror_jobs())) break;
    co_await sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace

// Variant and path are optional: with both the label reads like "Claude (Claude Desktop): config,
// HTTP in <path>", with neither like "Other clients: check with curl (initialize)".
std::string snippet_label(const mcp::McpClientSnippet& snippet) {
  std::string label(mcp::mcp_client_name(snippet.client));
  if (snippet.variant) label += " (" + *snippet.variant + ")";
  label += ": ";
  label += form_name(snippet.kind);
  if (snippet.path) label += " in " + *snippet.path;
  return label;
}

// The coroutine keeps references to its arguments across every suspension, so the caller must keep
// both alive until it has finished.
asio::awaitable<Answer> cmd_serve(const ServeArgs& args, const CliContext& context) {
  // The one port rule of every path, before anything starts.
  if (args.port) {
    if (auto refused = service::refuse_mcp_port(*args.port)) co_return core::fail(CliError::plain(*refused));
  }
  // Linux has no console to release: the autostart entry starts the
  // background service without a terminal.
  auto opened = open_service(context);
  if (!opened) co_return core::fail(std::move(opened.error()));
  const service::Service service = std::move(*opened);
  // Set before the scheduler is spawned, so the scheduler finds it in place.
  if (args.background) service.set_scheduler_background(true);

  std::optional<std::future<void>> scheduler;
  if (!args.no_scheduler) scheduler = service::spawn_scheduler(service);
  // A failed start must not leave the loop holding the runtime.
  auto fail_start = [&](CliError error) -> Answer {
    service.stop_scheduler();
    return core::fail(std::move(error));
  };

  // Filled in both modes but printed only as JSON. Without a server it keeps just these two
  // members.
  json::Object record{{"data_dir", json::Value(service.data_dir().string())},
                      {"scheduler", json::Value(!args.no_scheduler)}};
  std::optional<mcp::McpHandle> server;
  // --port alone is enough to start the server; --mcp without it takes the port from the settings.
  if (args.mcp || args.port) {
    auto token = service.ensure_mcp_token();
    if (!token) co_return fail_start(from_service_error(token.error()));
    const std::uint16_t port = args.port ? *args.port : service.settings().mcp.port;
    auto executor = co_await asio::this_coro::executor;
    mcp::McpHttpOptions http{"127.0.0.1", port, *token};
    // A token changed in the settings (regenerated in the window) is the one
    // asked for from the next request on.
    http.current_token = [service] { return service::current_mcp_token(service); };
    auto started = mcp::McpHandle::start(
        executor, http,
        [service] { return std::make_shared<mcp::McpServer>(service, mcp::ConsoleSwitch::followed); },
        mcp::quarnel_server_info());
    if (!started) co_return fail_start(CliError::plain("cannot start the MCP server: " + started.error()));
    // Moved into the optional outside this block, so the server outlives the block and shut_down
    // can reach it.
    server.emplace(std::move(*started));

    const auto address = server->addr();
    const std::string url = "http://" + mcp::socket_address_text(mcp::reachable_address(address)) + "/mcp";
    // The token is a secret: it is shown only when asked for.
    const std::string shown = args.show_token ? *token : std::string(kTokenPlaceholder);
    // One list serves both outputs, so the JSON record and the text show the same snippets.
    const auto snippets = mcp::mcp_client_snippets(args.show_token ? *token : std::string(), address, "quarnel-cli");
    json::Array pairs;
    for (const auto& snippet : snippets) {
      pairs.push_back(json::Value(json::Object{{"label", json::Value(snippet_label(snippet))},
                                               {"text", json::Value(snippet.text)}}));
    }
    record.insert_or_assign("mcp_url", json::Value(url));
    record.insert_or_assign("mcp_token", json::Value(shown));
    record.insert_or_assign("client_snippets", json::Value(std::move(pairs)));

    if (!context.json) {
      // `written` carries the first failure through: once a print fails, the later ones are
      // skipped and the error is handled once below.
      Done written = print_line("MCP server listening on " + url);
      for (std::size_t i = 0; written && i < snippets.size(); ++i) {
        written = print_line("");
        if (written) written = print_line("# " + snippet_label(snippets[i]));
        if (written) written = print_line(snippets[i].text);
      }
      if (written) written = print_line("");
      if (!written) {
        // fail_start is a plain function and cannot await, so the server is stopped here before it
        // is called.
        co_await server->stop();
        co_return fail_start(std::move(written.error()));
      }
    }
  }

  if (context.json) {
    if (auto printed = print_json(json::Value(std::move(record))); !printed) {
      if (server) co_await server->stop();
      co_return fail_start(std::move(printed.error()));
    }
  } else {
    write_stderr_line("Quarnel is serving from " + service.data_dir().string() + " (scheduler " +
                      (args.no_scheduler ? "off" : "on") + "). Press Ctrl-C to stop.");
  }

  auto executor = co_await asio::this_coro::executor;
  InterruptListener listener(executor);
  // The race of the two waits runs on a strand of its own.
  const WaitEnd end = co_await asio::co_spawn(asio::make_strand(executor),
                                              wait_for_end(listener, service, args.background || server.has_value()),
                                              asio::use_awaitable);
  listener.stop();
  // Written before shut_down, which may take a while. A switch-off without --background means a
  // server is running, so the last text needs no further case.
  write_stderr_line(end == WaitEnd::interrupt ? "shutting down..."
                    : args.background        ? "the command line interface is disabled: stopping the background service"
                                             : "the command line interface is disabled: stopping the MCP server");
  co_await shut_down(service, server, scheduler);
  // Both ways to end count as success, also when a job outlasted its wait.
  co_return 0;
}

}  // namespace quarnel::cli
