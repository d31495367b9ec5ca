// The streamable HTTP transport: one listener, the path "/mcp", the bearer
// token on every request, and on a loopback address the Host and Origin
// allow-lists. Sessions that open with `initialize` are named by the
// Mcp-Session-Id header, each with its own server object; from 2026-07-28 a
// request carries its revision in `_meta` and needs no session. Every
// resource a client can make the server hold is capped: the body of a
// request, the sessions (idle ones expire), the events queued for a stream.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/result.h"
#include "mcp/server/http_address.h"
#include "mcp/server/line_framer.h"
#include "mcp/server/server_info.h"
#include "mcp/server/session_handler.h"

namespace quarnel::mcp {

struct McpHttpOptions {
  std::string host;        // empty, "localhost", an IPv4 or an IPv6 address
  std::uint16_t port = 0;  // 0: the system chooses
  std::string token;       // the bearer token requests must present
  // When set, the token as it is now, asked for at each request (the
  // settings' token, which a regeneration or another program may change);
  // `token` is then only the one the server starts with. Empty: every
  // request is refused.
  std::function<boost::asio::awaitable<std::string>()> current_token = {};
};

struct HttpLimits {
  std::size_t max_body = kMaxStdioLine;  // the same cap as a stdio line
  std::size_t max_sessions = 4096;
  std::chrono::steady_clock::duration session_idle = std::chrono::minutes(30);
  // Events queued for one stream whose client reads too slowly; past it the
  // stream is closed (the client reconnects and reads the lists again).
  std::size_t max_stream_events = 1024;
  std::chrono::steady_clock::duration keep_alive = std::chrono::seconds(15);
  std::chrono::steady_clock::duration idle_connection = std::chrono::seconds(120);
  // Stands in for the steady clock (tests move it to expire sessions).
  std::function<std::chrono::steady_clock::time_point()> now;
};

// A new server object for each session (and one for the session-less requests).
using HandlerFactory = std::function<std::shared_ptr<SessionHandler>()>;

inline constexpr std::string_view kTokenRequired =
    "an MCP bearer token is required (use Service::ensure_mcp_token)";

class McpHandle {
 public:
  // Binds and starts serving on `executor`; fails with the message to show,
  // leaving nothing running.
  static core::Result<McpHandle, std::string> start(boost::asio::any_io_executor executor,
                                                    const McpHttpOptions& options,
                                                    HandlerFactory handlers, ServerInfo info,
                                                    HttpLimits limits = {});
  McpHandle(McpHandle&&) noexcept;
  McpHandle& operator=(McpHandle&&) noexcept;
  ~McpHandle();

  // The address the listener is bound to (the port the system chose for 0).
  const SocketAddress& addr() const;
  // Sessions held now (tests and the benchmark look).
  std::size_t session_count() const;

  // Stops accepting, ends every session and event stream and waits for the
  // server to end: at most about 3 seconds, then open connections are dropped.
  boost::asio::awaitable<void> stop();

  struct State;

 private:
  explicit McpHandle(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace quarnel::mcp
