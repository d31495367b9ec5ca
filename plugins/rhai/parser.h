// Compiling a script: tokens to the tree of ast.h, with variables resolved
// to frame slots, closures' captures found, calls bound to script functions
// or built-in functions where the name allows it, the expression depth
// checked before every descent and the depth of the finished tree after (so
// that no input can exhaust the stack, here or when it runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/result.h"
#include "plugins/rhai/ast.h"
#include "plugins/rhai/error.h"
#include "plugins/rhai/native.h"
#include "plugins/rhai/stack_room.h"

namespace quarnel::plugins::rhai {

// What a script too deep for the limits below fails to compile with.
inline constexpr std::string_view kComplexityError = "Expression exceeds maximum complexity";

// Nesting across closures, each of which counts its own depth from zero.
inline constexpr std::uint32_t kMaxNesting = 256;

// The deepest tree a function (or a closure) may compile to. A chain of
// operators, calls, indexes or properties is read in a loop but is as deep
// as it is long, and the evaluator descends it one frame per link: some
// 110 bytes of stack per operator and 540 per method call (350 and 2,700
// with AddressSanitizer). A thousand levels of the dearest kind take about
// 540 KB, which leaves room on the 2 MB stack a thread gets when the stack
// size is not limited, and on the 8 MB of the pool's threads by default;
// 200-term sums and long method chains stay far below it. The evaluator's
// own check of the stack stops what nested calls pile up beyond that.
inline constexpr std::uint32_t kMaxTreeDepth = 1000;

// Stack the parser leaves unused when it refuses a script as too deep.
inline constexpr std::size_t kParseStackReserve = kStackScale * 128 * 1024;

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
