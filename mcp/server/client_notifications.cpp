/*
 * Names a client's notification by its method and, for the first initialised one of a session,
 * starts the task that forwards service events to that client. The other kinds change nothing
 * here.
 */
#include "mcp/server/client_notifications.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "crawler/runtime.h"
#include "mcp/server/mcp_server.h"

namespace quarnel::mcp {

namespace asio = boost::asio;

ClientNotification classify_notification(std::string_view method) {
  if (method == "notifications/cancelled") return ClientNotification::cancelled;
  if (method == "notifications/progress") return ClientNotification::progress;
  if (method == "notifications/initialized") return ClientNotification::initialized;
  if (method == "notifications/roots/list_changed") return ClientNotification::roots_list_changed;
  // The names are compared whole, so a known prefix with another ending is custom too.
  return ClientNotification::custom;
}

bool handle_notification(const Message& notification, const CallContext& context, const service::Service& service,
                         std::atomic<bool>& forwarding, std::shared_ptr<CancelSignal> session_end) {
  switch (classify_notification(notification.method)) {
    case ClientNotification::initialized: {
      // exchange sets the flag and returns its old value in one step, so of two initialised
      // notifications arriving together only one starts a task.
      if (forwarding.exchange(true)) return false;
      // Subscribed now: events sent before the client was ready are not seen.
      asio::co_spawn(asio::make_strand(service.runtime().executor()),
                     watch_open_crawls(context.notify, service.subscribe(), std::move(session_end)), asio::detached);
      return true;
    }
    case ClientNotification::cancelled:   // the framework's own handling
    case ClientNotification::progress:
    case ClientNotification::roots_list_changed:
    case ClientNotification::custom: return false;
  }
  // Reached only by a value outside the enumeration. The switch has no default, which lets a
  // compiler warn about a kind without a case.
  return false;
}

}  // namespace quarnel::mcp
