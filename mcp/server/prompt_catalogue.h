// The prompt catalogue: six ready-made instructions an MCP client offers its
// user, each turned into one user message from its arguments. Built with
// each server object, never changed; listed in byte order of names.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/json/value.h"
#include "core/result.h"
#include "mcp/server/json_rpc.h"

namespace quarnel::mcp {

struct PromptEntry {
  std::string_view name;
  std::string_view description;
  // MCP PromptArgument values {name, description, required}, in the order of
  // the argument record's fields.
  core::json::Array arguments;
  // The message text, or the reader's message when the arguments do not fit.
  std::function<core::Result<std::string, std::string>(const core::json::Value& arguments)> build;
};

class PromptCatalogue {
 public:
  // Registers the six prompts (the prompt router).
  static PromptCatalogue build();

  const PromptEntry* find(std::string_view name) const;
  // The `prompts/list` result.
  core::json::Value list() const;
  // The `prompts/get` result for `name` with the request's `arguments` (none
  // when the request has none), or its -32602 error.
  core::Result<core::json::Value, RpcError> get(std::string_view name, const core::json::Value* arguments) const;

 private:
  std::map<std::string_view, PromptEntry, std::less<>> entries_;
};

}  // namespace quarnel::mcp
