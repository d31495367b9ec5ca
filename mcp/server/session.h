// One MCP session's protocol state, apart from any transport: it reads each
// received payload, settles the protocol revision (`initialize`, or a
// request's own `_meta` revision from 2026-07-28 on), answers what the
// framework answers itself (initialize, ping, the defaults of methods nobody
// implements, every malformed message) and hands the rest on as calls for the
// server object. The transport runs each call as a task of its own and writes
// the answers; a batch's answers go back together in one array.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.h"
#include "mcp/server/json_rpc.h"
#include "mcp/server/protocol_revision.h"
#include "mcp/server/server_info.h"

namespace quarnel::mcp {

// The `_meta` key of a request's own revision (2026-07-28 and newer).
inline constexpr std::string_view kProtocolVersionMetaKey =
    "io.modelcontextprotocol/protocolVersion";

enum class StepKind {
  answer,        // write `answer` now
  call,          // run `message` (a request) on the server object, under `revision`
  notification,  // deliver `message` (a notification) to the server object
  cancel,        // the client cancelled the request whose id is `message.id`
};

struct Step {
  StepKind kind = StepKind::answer;
  core::json::Value answer;
  Message message;
  Revision revision = kLatestInitializeRevision;
  // From 2026-07-28 on, the capabilities the request's `_meta` declares.
  core::json::Value client_capabilities;
};

struct Received {
  bool batch = false;
  bool refused = false;  // see Payload::refused
  std::vector<Step> steps;
};

class Session {
 public:
  // `methods`: the request methods the server object answers; every other
  // method gets the framework's default answer.
  Session(ServerInfo info, std::set<std::string, std::less<>> methods);

  Received receive(std::string_view text);

  // The revision settled by `initialize`, or none before it.
  std::optional<Revision> negotiated() const { return negotiated_; }
  // Whether the client sent `notifications/initialized`.
  bool ready() const { return ready_; }
  const ServerInfo& info() const { return info_; }

 private:
  Step step_for(Message message, bool in_batch);
  Step initialize(const Message& request, bool in_batch);
  Revision revision_of(const Message& message) const;

  ServerInfo info_;
  std::set<std::string, std::less<>> methods_;
  std::optional<Revision> negotiated_;
  bool ready_ = false;
};

// The JSON-RPC message of a -32601 answer.
inline constexpr std::string_view kMethodNotFound = "Method not found";

// 2026-07-28: a request whose `_meta` names a revision the server does not serve.
inline constexpr int kUnsupportedProtocolVersion = -32022;

}  // namespace quarnel::mcp
