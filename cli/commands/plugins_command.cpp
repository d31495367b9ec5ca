#include "cli/commands/plugins_command.h"

#include "cli/commands/console_output.h"
#include "cli/commands/open_service.h"
#include "core/json/json.h"
#include "service/service.h"

namespace quarnel::cli {

namespace json = core::json;

namespace {

Answer done_or(Done done) {
  if (!done) return core::fail(std::move(done).error());
  return 0;
}

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

json::Value stats_json(const plugins::PluginStats& s) {
  json::Object o;
  o.insert_or_assign("calls", json::Value(static_cast<unsigned long long>(s.calls)));
  o.insert_or_assign("errors", json::Value(static_cast<unsigned long long>(s.errors)));
  o.insert_or_assign("consecutive_errors", json::Value(static_cast<unsigned long long>(s.consecutive_errors)));
  o.insert_or_assign("total_micros", json::Value(static_cast<unsigned long long>(s.total_micros)));
  o.insert_or_assign("last_error", optional_text(s.last_error));
  o.insert_or_assign("disabled_reason", optional_text(s.disabled_reason));
  return json::Value(std::move(o));
}

// "enabled plugin 'x'", or {"enabled": "x"} with --json.
Done print_plugin_change(bool as_json, std::string_view action, const std::string& id) {
  if (as_json) {
    json::Object o;
    o.insert_or_assign(std::string(action), json::Value(id));
    return print_line(json::serialize(json::Value(std::move(o)), json::Form::pretty));
  }
  return print_line(std::string(action) + " plugin '" + id + "'");
}

Answer list(const service::Service& service, const CliContext& context) {
  const std::vector<plugins::PluginInfo> infos = service.list_plugins();
  if (context.json) {
    json::Array out;
    for (const plugins::PluginInfo& info : infos) out.push_back(plugin_info_json(info));
    return done_or(print_line(json::serialize(json::Value(std::move(out)), json::Form::pretty)));
  }
  Table table({"Plugin", "Name", "Version", "Enabled", "Hooks"});
  for (const plugins::PluginInfo& info : infos) {
    std::string hooks;
    for (const std::string& h : info.hooks) hooks += (hooks.empty() ? "" : ",") + h;
    table.add_row({info.id, info.name, info.version, info.enabled ? "yes" : "no", hooks});
  }
  return done_or(layout_table_columns(table, 60));
}

}  // namespace

json::Value plugin_info_json(const plugins::PluginInfo& info) {
  json::Object o;
  o.insert_or_assign("id", json::Value(info.id));
  o.insert_or_assign("name", json::Value(info.name));
  o.insert_or_assign("version", json::Value(info.version));
  o.insert_or_assign("description", json::Value(info.description));
  o.insert_or_assign("author", json::Value(info.author));
  o.insert_or_assign("tab_title", optional_text(info.tab_title));
  o.insert_or_assign("columns", plugins::manifest_columns_json(info.columns));
  o.insert_or_assign("settings", plugins::manifest_settings_json(info.settings));
  o.insert_or_assign("settings_values", json::Value(info.setting_values));
  json::Array hooks;
  for (const std::string& h : info.hooks) hooks.push_back(json::Value(h));
  o.insert_or_assign("hooks", json::Value(std::move(hooks)));
  o.insert_or_assign("enabled", json::Value(info.enabled));
  o.insert_or_assign("path", optional_text(info.path));
  o.insert_or_assign("stats", stats_json(info.stats));
  return json::Value(std::move(o));
}

boost::asio::awaitable<Answer> cmd_plugins(const PluginsCommand& command, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  if (std::holds_alternative<PluginsCommand::List>(command.value)) co_return list(*service, context);
  const bool enable = std::holds_alternative<PluginsCommand::Enable>(command.value);
  const std::string& id = enable ? std::get<PluginsCommand::Enable>(command.value).id
                                 : std::get<PluginsCommand::Disable>(command.value).id;
  auto set = from_service(service->set_plugin_enabled(id, enable));
  if (!set) co_return core::fail(std::move(set).error());
  co_return done_or(print_plugin_change(context.json, enable ? "enabled" : "disabled", id));
}

}  // namespace quarnel::cli
