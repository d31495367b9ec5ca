/*
 * Binds the script API to a plug-in's engine as native functions. register_script_api calls one
 * helper per group; the logging and state lambdas share ownership of the PluginState, so it lives
 * as long as the engine keeps them. Kept values and settings cross between script and store as
 * JSON, which is why a script always works on its own copy. An absent value reaches the script as
 * unit, and a refused one as an error through ctx.fail.
 */
#include "plugins/api/script_api.h"

#include "core/text/ascii.h"
#include "core/url/url.h"
#include "plugins/api/json_values.h"
#include "plugins/api/page_view.h"
#include "plugins/api/site.h"
#include "plugins/rhai/format.h"

namespace quarnel::plugins {

using rhai::kAnyType;
using rhai::kString;
using rhai::NativeContext;
using rhai::Value;
using Args = std::span<Value>;

namespace {

void register_logging(rhai::Engine& engine, const std::shared_ptr<PluginState>& state) {
  struct Level {
    const char* name;
    PluginLogLevel level;
  };
  // "log" and "info" are two names for one level. Each lambda copies the level, since `l` is gone
  // after its turn of the loop.
  for (Level l : {Level{"log", PluginLogLevel::info}, Level{"info", PluginLogLevel::info},
                  Level{"warn", PluginLogLevel::warn}, Level{"error", PluginLogLevel::error}}) {
    engine.register_fn(l.name, {kAnyType}, [state, level = l.level](NativeContext&, Args a) {
      std::string text;
      // An array or map can display as far more text than a single string may hold, so the string
      // limit is handed to the formatter.
      rhai::append_display(text, a[0], state->limits().max_string_size);
      state->log(level, text);
      return Value();
    });
  }
  // These two take text the engine has already formatted, so a debugged string arrives with its
  // quotes.
  engine.on_print([state](std::string_view text) { state->log(PluginLogLevel::info, text); });
  engine.on_debug([state](std::string_view text) { state->log(PluginLogLevel::debug, text); });
}

void register_state(rhai::Engine& engine, const std::shared_ptr<PluginState>& state) {
  engine.register_fn("state_get", {kString}, [state](NativeContext& ctx, Args a) {
    // Unit is the answer for a missing key and for a stored unit alike; state_has tells them
    // apart.
    auto v = state->get(a[0].string_view());
    return v ? from_json_value(*v, ctx) : Value();
  });
  engine.register_fn("state_has", {kString}, [state](NativeContext&, Args a) {
    return Value::boolean(state->has(a[0].string_view()));
  });
  engine.register_fn("state_set", {kString, kAnyType}, [state](NativeContext& ctx, Args a) {
    auto json = to_json_value(a[1], script_memory_budget(ctx));
    // Exceeding the budget is reported as its own error kind, so it has to be tested before the
    // general message. ctx.fail must not return: *json is moved from below without another check.
    if (!json && json.error().too_large) ctx.fail(rhai::ErrorKind::data_too_large, std::string(kJsonTooLarge));
    if (!json) ctx.fail("value cannot be stored as JSON: " + json.error().message);
    // set gives back a message when it refuses the value and nothing when it has stored it.
    if (auto refused = state->set(std::string(a[0].string_view()), std::move(*json), state->limits().max_state_bytes)) {
      ctx.fail(*refused);
    }
    return Value();
  });
  engine.register_fn("state_remove", {kString}, [state](NativeContext& ctx, Args a) {
    auto v = state->remove(a[0].string_view());
    return v ? from_json_value(*v, ctx) : Value();
  });
  engine.register_fn("state_keys", {}, [state](NativeContext&, Args) {
    std::vector<Value> keys;
    for (const std::string& k : state->keys()) keys.push_back(Value::string(std::string_view(k)));
    return Value::array(std::move(keys));
  });
  engine.register_fn("state_clear", {}, [state](NativeContext&, Args) {
    state->clear();
    return Value();
  });
  engine.register_fn("setting", {kString}, [state](NativeContext& ctx, Args a) {
    // The settings are held in a local because `v` points into them until it is converted.
    const core::json::Object settings = state->settings();
    const core::json::Value* v = settings.find(a[0].string_view());
    return v ? from_json_value(*v, ctx) : Value();
  });
  engine.register_fn("settings", {}, [state](NativeContext& ctx, Args) {
    return from_json_value(core::json::Value(state->settings()), ctx);
  });
}

// A text that does not parse is no error in these functions: they answer "" or false.
void register_urls(rhai::Engine& engine) {
  engine.register_fn("url_host", {kString}, [](NativeContext&, Args a) {
    return Value::string(url_host_of(a[0].string_view()));
  });
  engine.register_fn("url_path", {kString}, [](NativeContext&, Args a) {
    return Value::string(url_path_of(a[0].string_view()));
  });
  engine.register_fn("url_scheme", {kString}, [](NativeContext&, Args a) {
    auto url = core::Url::parse(a[0].string_view());
    return url ? Value::string(url->scheme()) : Value::string(std::string_view());
  });
  engine.register_fn("url_query", {kString}, [](NativeContext&, Args a) {
    auto url = core::Url::parse(a[0].string_view());
    return url ? Value::string(url->query()) : Value::string(std::string_view());
  });
  engine.register_fn("is_https", {kString}, [](NativeContext&, Args a) {
    auto url = core::Url::parse(a[0].string_view());
    return Value::boolean(url && url->scheme() == "https");
  });
  engine.register_fn("same_host", {kString, kString}, [](NativeContext&, Args a) {
    return Value::boolean(is_same_host(a[0].string_view(), a[1].string_view()));
  });
  engine.register_fn("host_matches", {kString, kString}, [](NativeContext&, Args a) {
    // Leading dots are dropped, so "..GOV" means the same as "gov".
    std::string_view domain = a[1].string_view();
    while (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    // Without this return an empty domain would equal the "" that url_host_of gives for a text
    // that does not parse.
    if (domain.empty()) return Value::boolean(false);
    const std::string d = core::text::ascii_lower(domain);
    const std::string host = url_host_of(a[0].string_view());
    // The size test comes first to keep the index from wrapping below zero. For host "a.gov" and
    // domain "gov" the index is 5 - 3 - 1 = 1, a dot, so it matches; "ngov" has 'n' at index 0 and
    // does not.
    const bool below = host.size() > d.size() && host.ends_with(d) && host[host.size() - d.size() - 1] == '.';
    return Value::boolean(host == d || below);
  });
}

}  // namespace

void register_script_api(rhai::Engine& engine, const std::shared_ptr<PluginState>& state) {
  register_logging(engine, state);
  register_state(engine, state);
  register_text_functions(engine, state);
  register_urls(engine);
  register_site_functions(engine, state->limits().page_text_bytes, state->limits().max_array_size);
}

}  // namespace quarnel::plugins
