// Engine: the interpreter a host configures once and then shares. It holds
// the limits, the host's functions and output callbacks; it compiles scripts
// and runs them. An engine and a compiled script are only read while scripts
// run, so any number of threads may run them at once: each run keeps its own
// frames, counters and values.
//
//   Engine engine(limits);
//   engine.register_fn("shout", {kString}, [](NativeContext&, std::span<Value> a) { ... });
//   auto ast = engine.compile(text);            // CompileError with line and position
//   auto out = engine.call_fn(**ast, "on_page", {page});  // EvalError
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "plugins/rhai/ast.h"
#include "plugins/rhai/error.h"
#include "plugins/rhai/native.h"
#include "plugins/rhai/value.h"

namespace quarnel::plugins::rhai {

// 0 means no limit for every field but max_modules.
struct EngineLimits {
  std::uint32_t max_call_levels = 64;
  std::uint32_t max_expr_depth = 64;
  std::uint32_t max_function_expr_depth = 32;
  std::uint64_t max_operations = 0;
  std::size_t max_string_size = 0;
  std::size_t max_array_size = 0;
  std::size_t max_map_size = 0;
  std::uint32_t max_modules = 0;  // scripts cannot import modules
  // Bytes the values of one thread may hold together.
  std::size_t max_memory = 0;
};

// Called every 64 operations with the count so far; a value ends the run
// with a terminated error that carries it.
using ProgressFn = std::function<std::optional<Value>(std::uint64_t operations)>;
using OutputFn = std::function<void(std::string_view text)>;

class Engine {
 public:
  explicit Engine(EngineLimits limits = {});

  const EngineLimits& limits() const { return limits_; }
  void on_progress(ProgressFn fn) { progress_ = std::move(fn); }
  void on_print(OutputFn fn) { print_ = std::move(fn); }
  void on_debug(OutputFn fn) { debug_ = std::move(fn); }

  // Adds one overload of a function (a plain function, also callable in
  // method form on its first argument).
  void register_fn(std::string name, std::vector<TypeMask> params, HostFn fn);

  core::Result<std::shared_ptr<const Ast>, CompileError> compile(std::string_view script) const;

  // Runs the top-level statements; the value of the last one. A value a
  // run returns may share the script's literals: it is used while the
  // compiled script lives. The values of a run that only hold each other are
  // freed as it returns, or, when the caller has a CycleScope open, when that
  // closes (then a cycle in the result goes too once the caller drops it).
  core::Result<Value, EvalError> run(const Ast& ast) const;
  // Runs the top-level statements in a fresh scope, then the script
  // function `name` with the arguments. An error inside the function comes
  // wrapped in an in_function_call error naming it.
  core::Result<Value, EvalError> call_fn(const Ast& ast, std::string_view name, std::vector<Value> args) const;
  // The same run under other limits than the engine's, for one call.
  core::Result<Value, EvalError> call_fn(const Ast& ast, std::string_view name, std::vector<Value> args,
                                         const EngineLimits& limits) const;

  // For the evaluator.
  const OverloadSet* host_functions(std::string_view name) const;
  // Counts the registrations: scripts compiled before the last one look
  // their host functions up by name.
  std::uint64_t generation() const { return generation_; }
  const ProgressFn& progress() const { return progress_; }
  const OutputFn& print_fn() const { return print_; }
  const OutputFn& debug_fn() const { return debug_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  EngineLimits limits_;
  ProgressFn progress_;
  OutputFn print_;
  OutputFn debug_;
  std::unordered_map<std::string, OverloadSet, Hash, std::equal_to<>> host_;
  std::uint64_t generation_ = 0;
};

}  // namespace quarnel::plugins::rhai
