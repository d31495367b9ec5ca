// The JSON-RPC 2.0 message layer: reading a received payload into messages
// (a single message, or a batch where the protocol revision allows one) and
// building the answers and notifications the server sends. A malformed
// message never ends a session: it gets its -32700 or -32600 answer here and
// the transport reads on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.h"
#include "core/result.h"

namespace quarnel::mcp {

namespace rpc_code {
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;
// MCP: a resource address that names nothing.
inline constexpr int resource_not_found = -32002;
}  // namespace rpc_code

struct RpcError {
  int code = rpc_code::internal_error;
  std::string message;
  std::optional<core::json::Value> data;
  friend bool operator==(const RpcError&, const RpcError&) = default;
};

enum class MessageKind { request, notification, result, error };

// One well-formed message. `id` is a string or an integer for requests and
// answers; null for notifications and for an error answer whose request id
// its sender could not read.
struct Message {
  MessageKind kind = MessageKind::notification;
  core::json::Value id;
  std::string method;                        // request, notification
  std::optional<core::json::Value> params;   // an object or an array
  core::json::Value result;                  // result
  RpcError error;                            // error
};

// Whether `id` may identify a request: a string or an integer.
bool is_request_id(const core::json::Value& id);
// A text that tells ids apart (1 and "1" differ), for tables of requests.
std::string request_id_key(const core::json::Value& id);

// Reads one parsed message; a malformed one yields the -32600 answer to send.
core::Result<Message, core::json::Value> read_message(const core::json::Value& value);

// One entry of a payload: the message to handle, or the answer a malformed
// entry gets at once.
struct PayloadEntry {
  std::optional<Message> message;
  std::optional<core::json::Value> answer;
};

// A received payload. The answers of a batch go back together in one array
// (none at all when the batch held only notifications and answers).
struct Payload {
  bool batch = false;
  // The whole payload was refused (unreadable JSON, a refused or empty
  // batch): HTTP answers it with 400 rather than 200.
  bool refused = false;
  std::vector<PayloadEntry> entries;
};

// Reads the text of one payload (a stdio line or an HTTP body). Unreadable
// JSON gives -32700; an array when `batches_allowed` is false, an empty
// array, or an entry that is no JSON-RPC 2.0 message gives -32600.
Payload read_payload(std::string_view text, bool batches_allowed);

core::json::Value result_answer(const core::json::Value& id, core::json::Value result);
core::json::Value error_answer(const core::json::Value& id, const RpcError& error);
core::json::Value notification_message(std::string_view method,
                                       std::optional<core::json::Value> params = std::nullopt);
core::json::Value request_message(const core::json::Value& id, std::string_view method,
                                  std::optional<core::json::Value> params = std::nullopt);

// The messages of the invalid-request and parse-error answers.
std::string invalid_request_message(std::string_view reason);
std::string parse_error_message(std::string_view reason);

}  // namespace quarnel::mcp
