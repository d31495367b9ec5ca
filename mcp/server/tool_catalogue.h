// The tool catalogue: the 44 tools an assistant drives the system with, each
// with what `tools/list` shows (name, description, input schema, hints) and
// the call function that reads its arguments and runs its handler. Built
// with each server object and never changed; listed in byte order of names.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/value.h"
#include "core/result.h"
#include "mcp/params/param_reader.h"
#include "mcp/server/session_handler.h"
#include "mcp/server/tool_outcome.h"

namespace quarnel::mcp {

class McpServer;

// Three-state behaviour hints; an absent one is left out of `annotations`.
struct ToolHints {
  std::optional<bool> read_only;
  std::optional<bool> destructive;
  std::optional<bool> idempotent;
  std::optional<bool> open_world;
};

// What a call gives: the handler's outcome, or the protocol error of
// arguments that do not fit the tool's record (the handler then never ran).
using ToolCallResult = core::Result<ToolOutcome, RpcError>;

// Runs one call with the call's arguments (an empty object when it has none)
// and its cancel signal (set when the client cancels or the session ends;
// may be null).
using ToolCallFunction = std::function<Awaitable<ToolCallResult>(
    McpServer& server, const core::json::Value& arguments, const std::shared_ptr<CancelSignal>& cancel)>;

struct ToolBinding {
  std::shared_ptr<const core::json::Value> input_schema;
  ToolCallFunction call;
};

struct ToolEntry {
  std::string_view name;
  std::string_view description;
  ToolHints hints;
  std::shared_ptr<const core::json::Value> input_schema;
  ToolCallFunction call;
};

// The protocol error of a call whose arguments did not fit the tool's record:
// -32602 "failed to deserialize parameters: " and the reader's message.
RpcError deserialize_failure(std::string_view reader_message);

// The schema of the tools that take no record: an object with no properties.
std::shared_ptr<const core::json::Value> empty_object_schema();

// A record's schema, generated once per thread and then shared.
template <class P>
std::shared_ptr<const core::json::Value> cached_schema() {
  thread_local const auto schema = std::make_shared<const core::json::Value>(input_schema<P>());
  return schema;
}

// A tool with a parameter record: the arguments are read into `P` first; when
// they do not fit, the call ends with the protocol error of
// deserialize_failure and the handler is not run.
template <class P>
ToolBinding with_params(Awaitable<ToolOutcome> (*handler)(McpServer&, P)) {
  return {cached_schema<P>(), [handler](McpServer& server, const core::json::Value& arguments,
                                        const std::shared_ptr<CancelSignal>&) -> Awaitable<ToolCallResult> {
            auto params = read_params<P>(arguments);
            if (!params) co_return core::fail(deserialize_failure(params.error()));
            co_return co_await handler(server, std::move(*params));
          }};
}

// The same for a handler whose work stops when the call is cancelled; it is
// given a signal that is never set when the caller has none.
template <class P>
ToolBinding with_params(Awaitable<ToolOutcome> (*handler)(McpServer&, P, std::shared_ptr<CancelSignal>)) {
  return {cached_schema<P>(), [handler](McpServer& server, const core::json::Value& arguments,
                                        const std::shared_ptr<CancelSignal>& cancel) -> Awaitable<ToolCallResult> {
            auto params = read_params<P>(arguments);
            if (!params) co_return core::fail(deserialize_failure(params.error()));
            // Named, not a temporary of the co_await's operand (see import_tools).
            std::shared_ptr<CancelSignal> signal = cancel;
            if (!signal) signal = std::make_shared<CancelSignal>();
            co_return co_await handler(server, std::move(*params), signal);
          }};
}

// A tool without a record: whatever arguments come are never read.
ToolBinding without_params(Awaitable<ToolOutcome> (*handler)(McpServer&));

// A stub until the tool's handler exists: it answers the "not available"
// error text and advertises the empty-object schema.
ToolBinding not_available();
// What the catalogue binds in its place: the record's schema (`name` must
// outlive the binding) and a call answering the "not available" text.
ToolBinding stub_binding(std::string_view name);

class ToolCatalogue {
 public:
  // Registers the 44 tools (the tool router).
  static ToolCatalogue build();

  const ToolEntry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }
  // The `tools/list` result: every tool in byte order of its name.
  core::json::Value list() const;

 private:
  void add(std::string_view name, std::string_view description, ToolHints hints, ToolBinding binding);

  // char_traits<char> compares bytes as unsigned: the listing order.
  std::map<std::string_view, ToolEntry, std::less<>> entries_;
};

// One tool's `tools/list` entry.
core::json::Value tool_list_entry(const ToolEntry& entry);

}  // namespace quarnel::mcp
