/*
 * Turns each received payload into steps for the transport. receive has the text split into
 * entries, passes each message to step_for, and drops the steps that carry nothing. step_for
 * answers protocol methods itself, hands on the methods named at construction as calls, and
 * refuses the rest. The negotiated revision is the main shared state: initialize sets it once, and
 * from then on it decides how later payloads are read and answered.
 */
#include "mcp/server/session.h"

#include <utility>

namespace quarnel::mcp {
namespace json = core::json;
namespace {

Step answer_step(json::Value answer) {
  Step step;
  step.kind = StepKind::answer;
  step.answer = std::move(answer);
  return step;
}

Step error_step(const json::Value& id, int code, std::string message) {
  return answer_step(error_answer(id, {code, std::move(message), std::nullopt}));
}

// Returns null when params are absent or not an object, for instance a positional array. The
// pointer refers into the message, so it must be used before the message is moved.
const json::Value* find_param(const Message& message, std::string_view key) {
  if (!message.params || !message.params->is_object()) return nullptr;
  return message.params->as_object().find(key);
}

const json::Value* meta_entry(const Message& message, std::string_view key) {
  const auto* meta = find_param(message, "_meta");
  if (!meta || !meta->is_object()) return nullptr;
  return meta->as_object().find(key);
}

}  // namespace

Session::Session(ServerInfo info, std::set<std::string, std::less<>> methods)
    : info_(std::move(info)), methods_(std::move(methods)) {}

Received Session::receive(std::string_view text) {
  Received received;
  // Whether a batch is allowed is settled before any entry is handled, so an initialize cannot
  // change how its own payload is read. Before negotiation the answer is no.
  auto payload = read_payload(text, negotiated_ && allows_batches(*negotiated_));
  received.batch = payload.batch;
  received.refused = payload.refused;
  for (auto& entry : payload.entries) {
    if (entry.answer) {
      received.steps.push_back(answer_step(std::move(*entry.answer)));
      continue;
    }
    auto step = step_for(std::move(*entry.message), payload.batch);
    // Answers from the client to requests we never send are dropped, and so
    // are notifications nobody listens to.
    if (step.kind == StepKind::answer && step.answer.is_null()) continue;
    received.steps.push_back(std::move(step));
  }
  return received;
}

Revision Session::revision_of(const Message& message) const {
  // A negotiated revision outranks `_meta`: after initialize with 2025-06-18, a request naming
  // 2026-07-28 is still handled under 2025-06-18.
  if (negotiated_) return *negotiated_;
  if (const auto* meta = find_param(message, "_meta"); meta && meta->is_object()) {
    const auto* named = meta->as_object().find(kProtocolVersionMetaKey);
    if (named && named->is_string()) {
      // An unknown name falls through to the default below; for requests, step_for refuses it
      // afterwards.
      if (auto revision = parse_revision(named->as_string())) return *revision;
    }
  }
  // A client that asks before it initializes is served by the newest
  // revision that opens with `initialize`.
  return kLatestInitializeRevision;
}

Step Session::initialize(const Message& request, bool in_batch) {
  // Every check runs before negotiated_ is set, so a refused initialize leaves the session as it
  // was and the client can try again. The batch check comes first and decides the message when a
  // session that is already initialized gets a batched initialize.
  if (in_batch) {
    return error_step(request.id, rpc_code::invalid_request,
                      invalid_request_message("initialize must not be part of a batch"));
  }
  if (negotiated_) {
    return error_step(request.id, rpc_code::invalid_request,
                      invalid_request_message("the session is already initialized"));
  }
  const auto* requested = find_param(request, "protocolVersion");
  if (!requested || !requested->is_string()) {
    return error_step(request.id, rpc_code::invalid_params,
                      "Invalid params: \"protocolVersion\" must be a string");
  }
  // An unknown revision string is not an error; negotiation picks a served one, and the client
  // learns which from the result.
  negotiated_ = negotiate_initialize(requested->as_string());
  return answer_step(result_answer(request.id, initialize_result(info_, *negotiated_)));
}

Step Session::step_for(Message message, bool in_batch) {
  Step step;
  // Read while the message is still whole, because later branches move it into the step.
  step.revision = revision_of(message);
  switch (message.kind) {
    case MessageKind::result:
    case MessageKind::error:
      return step;  // a null answer: dropped
    case MessageKind::notification:
      if (message.method == "notifications/cancelled") {
        const auto* id = find_param(message, "requestId");
        // Without a usable id there is nothing to cancel. The untouched step is an answer holding
        // null, which receive drops.
        if (!id || !is_request_id(*id)) return step;
        step.kind = StepKind::cancel;
        step.message.id = *id;
        return step;
      }
      if (message.method == "notifications/initialized") ready_ = true;
      step.kind = StepKind::notification;
      step.message = std::move(message);
      return step;
    case MessageKind::request:
      break;
  }
  if (message.method == "initialize") return initialize(message, in_batch);
  if (!negotiated_) {
    // Without `initialize` the request names its own revision; one the
    // server does not know is refused with the list it does know.
    const auto* named = meta_entry(message, kProtocolVersionMetaKey);
    if (named && named->is_string() && !parse_revision(named->as_string())) {
      return answer_step(error_answer(
          message.id, {kUnsupportedProtocolVersion, "Unsupported protocol version: " + named->as_string(),
                       json::Value(json::Object{{"supported", supported_versions()}, {"requested", *named}})}));
    }
  }
  if (has_listen(step.revision)) {
    if (const auto* capabilities = meta_entry(message, kClientCapabilitiesMetaKey)) {
      // Copied out now because the message is moved into the step when it becomes a call.
      step.client_capabilities = *capabilities;
    }
    if (message.method == "server/discover") {
      return answer_step(result_answer(
          message.id, revision_result(info_, step.revision, message.method, discover_result(info_))));
    }
  }
  // Checked ahead of the defaults below, so a server object that lists ping or completion/complete
  // replaces the built-in answer. initialize, and server/discover where it is served, are handled
  // earlier and cannot be replaced this way.
  if (methods_.contains(message.method)) {
    step.kind = StepKind::call;
    step.message = std::move(message);
    return step;
  }
  if (message.method == "ping" && answers_ping(step.revision)) {
    return answer_step(result_answer(message.id, json::Object{}));
  }
  if (message.method == "completion/complete") {
    // An empty suggestion list is a valid completion answer. revision_result adds the newer fields
    // only from 2026-07-28 on.
    return answer_step(result_answer(
        message.id, revision_result(info_, step.revision, message.method,
                                    json::Object{{"completion", json::Object{{"values", json::Array{}}}}})));
  }
  return error_step(message.id, rpc_code::method_not_found, std::string(kMethodNotFound));
}

}  // namespace quarnel::mcp
