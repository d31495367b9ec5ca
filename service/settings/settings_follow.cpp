/*
 * Token and switch are both read from the service's memory, but only after awaiting a refresh on
 * the blocking pool.
 */
#include "service/settings/settings_follow.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/async/blocking_pool.h"

namespace quarnel::service {

std::string cli_switch_unchecked_text(std::string_view problem) {
  return std::string(problem) +
         ". The switch in Quarnel > Settings > CLI cannot be checked, so the command is refused; fix the data "
         "directory (try `quarnel-cli doctor`).";
}

Awaitable<bool> refresh_settings_off_runtime(Service service) {
  // The job owns its copy of the service, so it needs nothing from this coroutine's frame.
  auto refresh = [service] { return service.refresh_settings(); };
  auto changed = co_await core::async::run_blocking(service.blocking(), std::move(refresh));
  // A job that yields no value counts as unchanged.
  co_return changed && *changed;
}

Awaitable<std::string> current_mcp_token(Service service) {
  (void)co_await refresh_settings_off_runtime(service);
  co_return service.mcp_token().value_or(std::string());
}

Awaitable<void> watch_cli_switch(Service service, std::chrono::steady_clock::duration period) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (;;) {
    (void)co_await refresh_settings_off_runtime(service);
    if (!service.cli_enabled()) co_return;
    // Set anew after each refresh, so a slow one delays the next check instead of letting checks
    // pile up.
    timer.expires_after(period);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

}  // namespace quarnel::service
