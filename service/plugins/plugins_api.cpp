// The service's plug-in operations: the plug-ins folder, switching a
// plug-in on or off with the choice kept in settings.json, reloading, and
// bringing the host's switches in line with the settings.
#include <algorithm>

#include "service/service.h"
#include "service/service_state.h"

namespace quarnel::service {

std::filesystem::path Service::plugins_dir() const { return inner_->data_dir / "plugins"; }

std::vector<plugins::PluginInfo> Service::list_plugins() const { return inner_->plugins->list(); }

void Service::apply_plugin_enable_state() const {
  const std::vector<std::string> off = settings().disabled_plugins;
  for (const std::string& name : inner_->plugins->plugin_names()) {
    // A plug-in that refuses (its on_load failed) stays as it was.
    (void)inner_->plugins->set_enabled(name, std::find(off.begin(), off.end(), name) == off.end());
  }
}

namespace {

void record_switch(std::vector<std::string>& off, const std::string& name, bool enabled) {
  if (enabled) {
    std::erase(off, name);
  } else if (std::find(off.begin(), off.end(), name) == off.end()) {
    off.push_back(name);
  }
}

}  // namespace

ServiceResult<void> Service::set_plugin_enabled(const std::string& name, bool enabled) const {
  const std::vector<std::string> loaded = inner_->plugins->plugin_names();
  if (std::find(loaded.begin(), loaded.end(), name) == loaded.end()) {
    return core::fail(from_plugin_error(PluginError{true, plugin_not_loaded_message(name)}));
  }
  // Saved first, as every setting is: a switch that cannot be kept is not
  // made, and the plug-in stays as it was.
  const std::vector<std::string> known_off = settings().disabled_plugins;
  std::vector<std::string> found_off;
  auto saved = transact_settings(
      [&](Settings& s) -> ServiceResult<void> {
        found_off = s.disabled_plugins;
        record_switch(s.disabled_plugins, name, enabled);
        return {};
      },
      PluginSwitches::leave);
  if (!saved) return core::fail(std::move(saved).error());
  if (auto set = inner_->plugins->set_enabled(name, enabled); !set) {
    // Its on_load refused: the choice saved goes back, so that the file
    // says what runs. An undo that cannot be saved is told with the refusal:
    // until the next switch the file says otherwise than what runs.
    auto undone = transact_settings(
        [&](Settings& s) -> ServiceResult<void> {
          record_switch(s.disabled_plugins, name, !enabled);
          return {};
        },
        PluginSwitches::leave);
    ServiceError refused = from_plugin_error(set.error());
    if (!undone) {
      refused.message += "; and settings.json could not be set back (" + undone.error().message +
                         "): it names the plug-in " + (enabled ? "on" : "off") + " while it is " +
                         (enabled ? "off" : "on") + " until it is switched again";
    }
    return core::fail(std::move(refused));
  }
  // What another program switched meanwhile is in force here too.
  if (found_off != known_off) apply_plugin_enable_state();
  return {};
}

ServiceResult<void> Service::enable_plugin(const std::string& name) const { return set_plugin_enabled(name, true); }

ServiceResult<void> Service::disable_plugin(const std::string& name) const { return set_plugin_enabled(name, false); }

PluginReload Service::reload_plugins() const {
  plugins::ReloadReport report = inner_->plugins->reload();
  PluginReload out;
  out.loaded = std::move(report.loaded);
  for (const auto& [path, error] : report.failed) out.failed.emplace_back(path.string(), error.to_string());
  out.removed = std::move(report.removed);
  apply_plugin_enable_state();
  return out;
}

}  // namespace quarnel::service
