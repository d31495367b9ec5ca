// Compiling a script: tokens to the tree of ast.h, with variables resolved
// to frame slots, closures' captures found, calls bound to script functions
// or built-in functions where the name allows it, and the expression depth
// checked before every descent (so no input can exhaust the stack).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/result.h"
#include "plugins/rhai/ast.h"
#include "plugins/rhai/error.h"
#include "plugins/rhai/native.h"

namespace quarnel::plugins::rhai {

struct ParseLimits {
  std::uint32_t max_expr_depth = 64;           // at the top level
  std::uint32_t max_function_expr_depth = 32;  // inside functions and closures
};

// The host functions of the engine that compiles, bound to the calls.
struct HostBinding {
  const void* engine = nullptr;
  std::uint64_t generation = 0;
  std::function<const OverloadSet*(std::string_view name)> lookup;
};

core::Result<std::shared_ptr<const Ast>, CompileError> parse_script(std::string_view source, ParseLimits limits,
                                                                   const HostBinding& hosts = {});

}  // namespace quarnel::plugins::rhai
