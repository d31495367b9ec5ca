// What a tool handler gives back: its answer (a JSON value) or the text of
// its failure. The glue sends either as the tool result, the failure flagged
// as an error, so that the assistant reads it and can correct its call.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "core/json/value.h"
#include "core/result.h"

namespace quarnel::mcp {

class ToolOutcome {
 public:
  // The answer; a bare std::string does not convert (it would need two
  // conversions), so an error text never becomes an answer by accident.
  ToolOutcome(core::json::Value answer) : value_(std::move(answer)) {}
  // `co_return core::fail(text);` from a handler.
  ToolOutcome(core::Failure<std::string> failure) : value_(Error{std::move(failure.error)}) {}

  static ToolOutcome answer(core::json::Value value) { return ToolOutcome(std::move(value)); }
  static ToolOutcome error(std::string text) { return ToolOutcome(core::fail(std::move(text))); }

  bool is_error() const { return std::holds_alternative<Error>(value_); }
  const core::json::Value& answer() const { return std::get<core::json::Value>(value_); }
  const std::string& error_text() const { return std::get<Error>(value_).text; }

 private:
  struct Error {
    std::string text;
  };
  std::variant<core::json::Value, Error> value_;
};

}  // namespace quarnel::mcp
