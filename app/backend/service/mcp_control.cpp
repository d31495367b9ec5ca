// The desktop's MCP HTTP server on the backend's runtime: start (a restart
// when it runs), stop without waiting for its end, status, a new token and
// the client set-up texts.
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

#include "app/backend/mcp_snippets.h"
#include "app/i18n/translate.h"
#include "app/backend/service/service_backend_impl.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/server_info.h"
#include "service/schedules/background_service.h"
#include "service/settings/settings_follow.h"

namespace quarnel::app {
namespace {

constexpr const char* kLoopbackHost = "127.0.0.1";
// A start that ended without a result (it threw, or its task was cancelled).
constexpr const char* kStartGaveNoResult = "The MCP server is not available in this build yet.";
// A running server's graceful stop before a restart is waited for this long.
constexpr auto kRestartStopWait = std::chrono::seconds(3);

service::Awaitable<void> stop_server(mcp::McpHandle handle) { co_await handle.stop(); }

std::string server_address(const mcp::SocketAddress& bound) {
  return "http://" + mcp::socket_address_text(mcp::reachable_address(bound)) + "/mcp";
}

Failable<McpServerStatus> start_failed(ServiceBackend::Impl& impl, std::string text) {
  std::lock_guard lock(impl.mcp_mutex);
  impl.mcp_status = McpServerStatus{"", text, false};
  return core::fail(std::move(text));
}

service::Awaitable<Failable<McpServerStatus>> start_server(std::shared_ptr<ServiceBackend::Impl> impl) {
  std::optional<mcp::McpHandle> previous;
  {
    std::lock_guard lock(impl->mcp_mutex);
    previous = std::move(impl->mcp_handle);
    impl->mcp_handle.reset();
  }
  // A start while the server runs is a restart; a stop that hangs does not hold it up.
  if (previous) {
    using namespace boost::asio::experimental::awaitable_operators;
    boost::asio::steady_timer limit(co_await boost::asio::this_coro::executor, kRestartStopWait);
    co_await (previous->stop() || limit.async_wait(boost::asio::use_awaitable));
  }
  previous.reset();

  const service::Service& service = impl->service;
  service.refresh_settings();
  auto fail = [&](std::string text) { return start_failed(*impl, std::move(text)); };
  auto token = service.ensure_mcp_token();
  if (!token) co_return fail(service_error_text(token.error()));
  const std::uint16_t port = service.settings().mcp.port;
  mcp::McpHttpOptions http{kLoopbackHost, port, *token};
  // A regenerated token (here or in another program) holds from the next
  // request on, with no restart.
  http.current_token = [service] { return service::current_mcp_token(service); };
  auto started = mcp::McpHandle::start(
      impl->executor, http, [service] { return std::make_shared<mcp::McpServer>(service); },
      mcp::quarnel_server_info());
  if (!started) co_return fail(std::move(started).error());

  McpServerStatus status{server_address(started->addr()), std::nullopt, true};
  std::optional<mcp::McpHandle> raced;
  {
    std::lock_guard lock(impl->mcp_mutex);
    // A start that overlapped this one stored its server first: it goes.
    raced = std::move(impl->mcp_handle);
    impl->mcp_handle = std::move(*started);
    impl->mcp_status = status;
  }
  if (raced) impl->spawn(stop_server(std::move(*raced)));
  co_return status;
}

}  // namespace

service::Awaitable<Failable<McpServerStatus>> start_mcp_server_task(std::shared_ptr<ServiceBackend::Impl> impl) {
  std::optional<Failable<McpServerStatus>> result;
  try {
    result = co_await start_server(impl);
  } catch (const std::exception&) {
    // Reported below as a start without a result.
  }
  if (!result) co_return start_failed(*impl, kStartGaveNoResult);
  co_return std::move(*result);
}

service::Awaitable<void> automatic_mcp_start(std::shared_ptr<ServiceBackend::Impl> impl) {
  auto started = co_await start_mcp_server_task(impl);
  if (!started) {
    const TextArg args[] = {arg("err", started.error())};
    impl->push_notice(true, translate("app.notice.mcp_failed", std::nullopt, args).str());
  }
}

Failable<McpServerStatus> ServiceBackend::Impl::start_mcp_server() {
  try {
    return run(start_mcp_server_task(shared_from_this()));
  } catch (const std::exception&) {
    // The task was cancelled before it could answer.
    return start_failed(*this, kStartGaveNoResult);
  }
}

void ServiceBackend::Impl::stop_mcp_server() {
  std::optional<mcp::McpHandle> handle;
  {
    std::lock_guard lock(mcp_mutex);
    handle = std::move(mcp_handle);
    mcp_handle.reset();
    mcp_status = McpServerStatus{};
  }
  if (handle) spawn(stop_server(std::move(*handle)));
}

Failable<McpServerStatus> ServiceBackend::start_mcp_server() { return impl_->start_mcp_server(); }

void ServiceBackend::stop_mcp_server() { impl_->stop_mcp_server(); }

McpServerStatus ServiceBackend::mcp_server_status() {
  std::lock_guard lock(impl_->mcp_mutex);
  return impl_->mcp_status;
}

Failable<std::string> ServiceBackend::regenerate_mcp_token() {
  auto token = impl_->service.regenerate_mcp_token();
  if (!token) return core::fail(settings_not_saved_text(token.error(), impl_->service.data_dir() / "settings.json"));
  return std::move(*token);
}

std::vector<McpSnippet> ServiceBackend::mcp_client_snippets() {
  const service::Settings settings = impl_->service.settings();
  mcp::SocketAddress address{kLoopbackHost, settings.mcp.port, false};
  {
    std::lock_guard lock(impl_->mcp_mutex);
    if (impl_->mcp_handle) address = impl_->mcp_handle->addr();
  }
  const std::string cli = service::cli_executable_path(impl_->service).string();
  return mcp_snippets_for(settings.mcp.token.value_or(std::string()), address, cli);
}

}  // namespace quarnel::app
