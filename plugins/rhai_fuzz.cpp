// Arbitrary bytes as a script: compiling never crashes or recurses without
// bound; what compiles runs under small limits in a plug-in's engine (the
// language and the script API), top level and every function by name, and
// whatever it returns can be written out. A failure is always an error value
// with a message. The corpus in testdata/rhai_corpus replays in the tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/api/json_values.h"
#include "plugins/api/script_api.h"
#include "plugins/loaded_plugin.h"
#include "plugins/rhai/engine.h"
#include "plugins/rhai/format.h"

namespace {

namespace rhai = quarnel::plugins::rhai;

void check(bool condition) {
  if (!condition) std::abort();
}

quarnel::plugins::PluginLimits fuzz_limits() {
  quarnel::plugins::PluginLimits l;
  l.max_call_levels = 12;
  l.max_expr_depth = 48;
  l.max_function_expr_depth = 24;
  l.hook_max_operations = 20'000;
  l.max_string_size = 4096;
  l.max_array_size = 512;
  l.max_map_size = 128;
  l.max_state_bytes = 4096;
  l.max_regex_bytes = 16384;
  return l;
}

struct FuzzPlugin {
  std::shared_ptr<quarnel::plugins::PluginState> state =
      quarnel::plugins::PluginState::open("fuzz", fuzz_limits(), std::nullopt);
  std::unique_ptr<rhai::Engine> engine = [this] {
    auto e = quarnel::plugins::build_plugin_engine(fuzz_limits());
    quarnel::plugins::register_script_api(*e, state);
    return e;
  }();
};

FuzzPlugin& fuzz_plugin() {
  static FuzzPlugin plugin;
  return plugin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  FuzzPlugin& plugin = fuzz_plugin();
  plugin.state->clear();
  const rhai::Engine& engine = *plugin.engine;
  auto ast = engine.compile(script);
  if (!ast) {
    check(!ast.error().message.empty());
    return 0;
  }
  auto outcome = [&](const quarnel::core::Result<rhai::Value, rhai::EvalError>& v) {
    if (v) {
      std::string text;
      rhai::append_debug(text, *v, 1 << 16);
      (void)rhai::values_equal(*v, *v);
      if (auto json = quarnel::plugins::to_json_value(*v)) (void)quarnel::plugins::from_json_value(*json);
    } else {
      check(!v.error().to_string().empty());
      (void)v.error().innermost();
    }
  };
  outcome(engine.run(**ast));
  for (const rhai::FnDef* fn : (*ast)->functions()) {
    std::vector<rhai::Value> args;
    for (std::size_t i = 0; i < fn->arity(); ++i) {
      args.push_back(i % 2 ? rhai::Value::string(std::string_view("text")) : rhai::Value::integer(7));
    }
    outcome(engine.call_fn(**ast, fn->name, std::move(args)));
  }
  return 0;
}
