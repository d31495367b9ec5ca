// The stdio transport: one MCP session over a pair of descriptors, one
// JSON-RPC message per line. The output carries nothing but those lines; a
// line above the cap or a malformed message is answered and reading goes on.
#pragma once

#include <cstddef>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "mcp/server/line_framer.h"
#include "mcp/server/server_info.h"
#include "mcp/server/session_handler.h"

namespace quarnel::mcp {

// Past this many bytes of answers waiting to be written, or this many calls
// running, no further request is read until the client catches up.
inline constexpr std::size_t kMaxQueuedOutput = 8u << 20;
inline constexpr std::size_t kMaxCallsInFlight = 256;

struct StdioOptions {
  int input_fd = 0;
  int output_fd = 1;
  std::size_t max_line = kMaxStdioLine;
  std::size_t max_queued_output = kMaxQueuedOutput;
  std::size_t max_in_flight = kMaxCallsInFlight;
  // Set from outside (the program the session serves was switched off while
  // the client is idle), it ends the session as a call's end_session does.
  std::shared_ptr<CancelSignal> end = nullptr;
};

enum class StdioEnd {
  ended,             // the input ended after the session was initialised
  not_initialised,   // the input ended before any session was initialised
  output_failed,     // the client went away
  ended_by_server,   // a call ended the session (CallContext::end_session)
};

// Reads on the calling thread until end of input (or until a call or
// `options.end` ends the session), running each call as a task on `executor`; at the end the calls
// still running are cancelled, and it returns once every one has ended and
// every answer is written.
StdioEnd serve_stdio(SessionHandler& handler, const ServerInfo& info,
                 boost::asio::any_io_executor executor, const StdioOptions& options = {});

}  // namespace quarnel::mcp
