// The seam between the MCP framework and the server object: what a
// transport hands over for each call a session passes on, and how the call
// reaches back (its cancellation, notifications to the client).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/async/notifier.h"
#include "core/json/value.h"
#include "core/result.h"
#include "mcp/server/json_rpc.h"
#include "mcp/server/protocol_revision.h"

namespace quarnel::mcp {

template <class T>
using Awaitable = boost::asio::awaitable<T>;

// Set once when the client cancels the call or the session ends.
class CancelSignal {
 public:
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  void cancel() {
    cancelled_.store(true, std::memory_order_release);
    notifier_.notify_all();
  }
  // Ends when the signal is (or already was) set.
  Awaitable<void> wait() {
    while (true) {
      auto ticket = notifier_.ticket();
      if (cancelled()) co_return;
      co_await notifier_.wait(ticket);
    }
  }

 private:
  std::atomic<bool> cancelled_{false};
  core::async::Notifier notifier_;
};

struct CallContext {
  Revision revision = kLatestInitializeRevision;
  core::json::Value id;
  // From 2026-07-28 on, the capabilities the request declares (else null).
  core::json::Value client_capabilities;
  std::shared_ptr<CancelSignal> cancel;
  // Sends a notification to the client; false when the session is gone.
  std::function<bool(core::json::Value notification)> notify;
  // Ends the whole session once this call is answered (the program it
  // serves was switched off); none where the transport's own end does.
  std::function<void()> end_session;
};

using CallResult = core::Result<core::json::Value, RpcError>;

class SessionHandler {
 public:
  virtual ~SessionHandler() = default;
  // The request methods `call` answers; others get the framework's defaults.
  virtual std::set<std::string, std::less<>> methods() const = 0;
  // Answers one request; runs as a task of its own, beside the session's others.
  virtual Awaitable<CallResult> call(Message request, CallContext context) = 0;
  // A notification from the client (`notifications/initialized`, ...).
  virtual void notified(const Message& notification, const CallContext& context) {
    (void)notification;
    (void)context;
  }
};

}  // namespace quarnel::mcp
