/*
 * Turns received text into entries that each hold either a message to handle or a finished error
 * answer, and builds outgoing messages as JSON objects. read_payload parses the text and passes
 * the single value, or each element of a batch, to read_message, which checks the envelope and
 * sorts the message by the members it has. A failed check returns a complete answer as the error
 * side of the result, so it can be sent as it stands. Nothing here remembers ids; matching answers
 * to requests is up to the caller.
 */
#include "mcp/server/json_rpc.h"

#include <utility>

#include "core/json/json.h"

namespace quarnel::mcp {
namespace json = core::json;
namespace {

constexpr std::string_view kVersion = "2.0";

// Echoes the id only when it could identify a request. An id such as true or an object is answered
// with a null id instead.
json::Value invalid(const json::Value& id, std::string_view reason) {
  return error_answer(is_request_id(id) ? id : json::Value(),
                      {rpc_code::invalid_request, invalid_request_message(reason), std::nullopt});
}

// Integers come in two kinds, so both must be tested. The test is on the stored kind, not on the
// numeric value.
bool is_integer(const json::Value& value) {
  return value.kind() == json::Value::Kind::unsigned_integer ||
         value.kind() == json::Value::Kind::signed_integer;
}

// An error object of an answer the client sent: integer code, string message.
std::optional<RpcError> read_error_object(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  const auto& object = value.as_object();
  const auto* code = object.find("code");
  const auto* message = object.find("message");
  if (!code || !is_integer(*code) || !message || !message->is_string()) return std::nullopt;
  RpcError error;
  error.code = code->kind() == json::Value::Kind::unsigned_integer
                   ? static_cast<int>(code->as_unsigned())
                   : static_cast<int>(code->as_signed());
  error.message = message->as_string();
  // Optional, and copied whatever its kind.
  if (const auto* data = object.find("data")) error.data = *data;
  return error;
}

}  // namespace

bool is_request_id(const json::Value& id) {
  return id.is_string() || is_integer(id);
}

// Serializing keeps the quotes of a string, which is what separates the key of "1" from that of 1.
std::string request_id_key(const json::Value& id) {
  return json::serialize(id);
}

std::string invalid_request_message(std::string_view reason) {
  return "Invalid Request: " + std::string(reason);
}

std::string parse_error_message(std::string_view reason) {
  return "Parse error: " + std::string(reason);
}

core::Result<Message, json::Value> read_message(const json::Value& value) {
  if (!value.is_object()) return core::fail(invalid({}, "a message must be a JSON object"));
  const auto& object = value.as_object();
  const auto* id = object.find("id");
  // A named null value lets id_value refer to either operand without copying the id.
  const json::Value no_id;
  const json::Value& id_value = id ? *id : no_id;

  const auto* version = object.find("jsonrpc");
  // The number 2.0 fails here too, as the version must be a string. The id is already looked up,
  // so {"id":7} is refused with id 7.
  if (!version || !version->is_string() || version->as_string() != kVersion) {
    return core::fail(invalid(id_value, "\"jsonrpc\" must be \"2.0\""));
  }

  Message message;
  // A "method" member decides the kind first; any "result" or "error" beside it is ignored.
  if (const auto* method = object.find("method")) {
    if (!method->is_string()) return core::fail(invalid(id_value, "\"method\" must be a string"));
    // Only an absent id makes a notification. An explicit null id is present but identifies
    // nothing, so it is refused rather than read as a notification.
    if (id && !is_request_id(*id)) {
      return core::fail(invalid({}, "\"id\" must be a string or an integer"));
    }
    if (const auto* params = object.find("params")) {
      if (!params->is_object() && !params->is_array()) {
        return core::fail(invalid(id_value, "\"params\" must be an object or an array"));
      }
      message.params = *params;
    }
    message.kind = id ? MessageKind::request : MessageKind::notification;
    message.method = method->as_string();
    if (id) message.id = *id;
    return message;
  }

  // These test presence, not value: "result": null still counts as a result.
  const auto* result = object.find("result");
  const auto* error = object.find("error");
  if (!result && !error) {
    return core::fail(invalid(id_value, "a message needs \"method\", \"result\" or \"error\""));
  }
  if (result && error) {
    return core::fail(invalid(id_value, "an answer holds \"result\" or \"error\", not both"));
  }
  if (!id) return core::fail(invalid({}, "an answer needs an \"id\""));
  if (result) {
    if (!is_request_id(*id)) return core::fail(invalid({}, "\"id\" must be a string or an integer"));
    message.kind = MessageKind::result;
    message.id = *id;
    message.result = *result;
    return message;
  }
  // An error answer may carry a null id: its sender could not read ours.
  if (!id->is_null() && !is_request_id(*id)) {
    return core::fail(invalid({}, "\"id\" must be a string, an integer or null"));
  }
  auto read_error = read_error_object(*error);
  if (!read_error) {
    return core::fail(
        invalid(id_value, "\"error\" must be an object with an integer \"code\" and a string \"message\""));
  }
  message.kind = MessageKind::error;
  message.id = *id;
  message.error = std::move(*read_error);
  return message;
}

Payload read_payload(std::string_view text, bool batches_allowed) {
  Payload payload;
  // A number past a double's range costs the value it is in, read by the
  // call's own reader, not the whole payload: its call is answered by its id.
  auto parsed = json::parse_record_file(text);
  if (!parsed) {
    payload.entries.push_back(
        {std::nullopt, error_answer({}, {rpc_code::parse_error,
                                         parse_error_message(parsed.error().to_string()),
                                         std::nullopt})});
    payload.refused = true;
    return payload;
  }
  // Sets exactly one side of the entry. A bad element becomes an answer in its own place and the
  // rest are still read: [1, {"jsonrpc":"2.0","method":"x"}] gives an answer with a null id, then
  // a notification, and refused stays false.
  auto one = [](const json::Value& value) {
    auto message = read_message(value);
    if (!message) return PayloadEntry{std::nullopt, std::move(message.error())};
    return PayloadEntry{std::move(*message), std::nullopt};
  };
  if (!parsed->is_array()) {
    payload.entries.push_back(one(*parsed));
    return payload;
  }
  // A refused or empty batch gets one answer, not an array of answers.
  if (!batches_allowed) {
    payload.entries.push_back(
        {std::nullopt, invalid({}, "batches are not supported in this protocol revision")});
    payload.refused = true;
    return payload;
  }
  if (parsed->as_array().empty()) {
    payload.entries.push_back({std::nullopt, invalid({}, "a batch must not be empty")});
    payload.refused = true;
    return payload;
  }
  // Set only after the refusals above, so a refused batch reports batch as false and carries one
  // entry.
  payload.batch = true;
  for (const auto& value : parsed->as_array()) payload.entries.push_back(one(value));
  return payload;
}

json::Value result_answer(const json::Value& id, json::Value result) {
  return json::Object{{"jsonrpc", json::Value(kVersion)}, {"id", id}, {"result", std::move(result)}};
}

// The "data" member is left out when the error has none, rather than sent as null.
json::Value error_answer(const json::Value& id, const RpcError& error) {
  json::Object body{{"code", json::Value(error.code)}, {"message", json::Value(error.message)}};
  if (error.data) body.insert_or_assign("data", *error.data);
  return json::Object{{"jsonrpc", json::Value(kVersion)}, {"id", id}, {"error", std::move(body)}};
}

// Has no "id" member, which is what makes read_message take it for a notification. The params are
// not checked here; read_message accepts only an object or an array.
json::Value notification_message(std::string_view method, std::optional<json::Value> params) {
  json::Object message{{"jsonrpc", json::Value(kVersion)}, {"method", json::Value(method)}};
  if (params) message.insert_or_assign("params", std::move(*params));
  return message;
}

// The id is written unchecked, so the caller must pass one that satisfies is_request_id, or a
// reader such as read_message refuses the request.
json::Value request_message(const json::Value& id, std::string_view method,
                            std::optional<json::Value> params) {
  json::Object message{
      {"jsonrpc", json::Value(kVersion)}, {"id", id}, {"method", json::Value(method)}};
  if (params) message.insert_or_assign("params", std::move(*params));
  return message;
}

}  // namespace quarnel::mcp
