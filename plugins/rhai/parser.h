// Compiling a script: tokens to the tree of ast.h, with variables resolved
// to frame slots, closures' captures found, calls bound to script functions
// or built-in functions where the name allows it, and the expression depth
// checked before every descent (so no input can exhaust the stack).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/result.h"
#include "plugins/rhai/ast.h"
#include "plugins/rhai/error.h"

namespace quarnel::plugins::rhai {

struct ParseLimits {
  std::uint32_t max_expr_depth = 64;           // at the top level
  std::uint32_t max_function_expr_depth = 32;  // inside functions and closures
};

core::Result<std::shared_ptr<const Ast>, CompileError> parse_script(std::string_view source, ParseLimits limits);

}  // namespace quarnel::plugins::rhai
