#include "plugins/rhai/engine.h"

#include <exception>
#include <new>
#include <optional>

#include "plugins/rhai/cycle_scope.h"
#include "plugins/rhai/parser.h"
#include "plugins/rhai/run.h"

namespace quarnel::plugins::rhai {

Engine::Engine(EngineLimits limits) : limits_(limits) {}

void Engine::register_fn(std::string name, std::vector<TypeMask> params, HostFn fn) {
  Overload o;
  o.params = std::move(params);
  o.host = std::move(fn);
  host_[std::move(name)].push_back(std::move(o));
  ++generation_;
}

const OverloadSet* Engine::host_functions(std::string_view name) const {
  auto it = host_.find(name);
  return it == host_.end() ? nullptr : &it->second;
}

core::Result<std::shared_ptr<const Ast>, CompileError> Engine::compile(std::string_view script) const {
  // Each call then finds its host functions without a look-up by name.
  HostBinding hosts{this, generation_, [this](std::string_view name) { return host_functions(name); }};
  return parse_script(script,
                      ParseLimits{limits_.max_expr_depth ? limits_.max_expr_depth : 1u << 20,
                                  limits_.max_function_expr_depth ? limits_.max_function_expr_depth : 1u << 20},
                      hosts);
}

namespace {

// Every way out of a run becomes an error value; a failure of the engine
// itself (memory exhausted, a host function throwing) is a system error.
template <class Body>
core::Result<Value, EvalError> guarded(Body&& body) {
  try {
    return body();
  } catch (EvalException& e) {
    return core::fail(std::move(e.error));
  } catch (const std::bad_alloc&) {
    return core::fail(make_error(ErrorKind::system, "out of memory"));
  } catch (const std::exception& e) {
    return core::fail(make_error(ErrorKind::system, e.what()));
  } catch (...) {
    return core::fail(make_error(ErrorKind::system, "panic"));
  }
}

}  // namespace

core::Result<Value, EvalError> Engine::run(const Ast& ast) const {
  // Unless the caller collects after it is done with the result, the run's
  // own cycles are freed as it returns.
  std::optional<CycleScope> cycles;
  if (!CycleScope::open()) cycles.emplace();
  return guarded([&] {
    Run run(*this, ast);
    return run.run_top();
  });
}

core::Result<Value, EvalError> Engine::call_fn(const Ast& ast, std::string_view name, std::vector<Value> args) const {
  return call_fn(ast, name, std::move(args), limits_);
}

core::Result<Value, EvalError> Engine::call_fn(const Ast& ast, std::string_view name, std::vector<Value> args,
                                               const EngineLimits& limits) const {
  std::optional<CycleScope> cycles;
  if (!CycleScope::open()) cycles.emplace();
  return guarded([&] {
    Run run(*this, ast, limits);
    return run.call_by_name(name, args);
  });
}

}  // namespace quarnel::plugins::rhai
