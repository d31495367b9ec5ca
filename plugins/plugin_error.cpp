/*
 * Builds the error values and the fixed message texts for failures around plug-ins. The static
 * constructors compose their text and pass it through one local helper with the matching kind, so
 * a caller can branch on the kind and show the text as it is. A failed hook call is the one case
 * that also carries its structured record, whose own text becomes the error's text.
 */
#include "plugins/plugin_error.h"

namespace quarnel::plugins {

namespace {
// Leaves `failure` empty; hook() fills it in afterwards. The text is taken by value and moved, so
// a freshly built message is not copied again.
PluginError make(PluginError::Kind kind, std::string text) {
  PluginError e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}
}  // namespace

std::string_view failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::Timeout:
      return "Timeout";
    case FailureKind::OperationLimit:
      return "OperationLimit";
    case FailureKind::StackOverflow:
      return "StackOverflow";
    case FailureKind::DataTooLarge:
      return "DataTooLarge";
    case FailureKind::Panic:
      return "Panic";
    case FailureKind::Script:
      return "Script";
  }
  // Reached only when `kind` holds a value outside the cases above; such a value reads as a script
  // failure.
  return "Script";
}

std::string HookFailure::to_string() const {
  return "plugin '" + plugin_id + "' hook '" + hook + "' failed (" + std::string(failure_kind_name(kind)) +
         "): " + message;
}

// With threshold 3 and message "boom" this gives "auto-disabled after 3 consecutive failures;
// last: boom".
std::string auto_disabled_reason(std::uint32_t threshold, std::string_view message) {
  return "auto-disabled after " + std::to_string(threshold) + " consecutive failures; last: " + std::string(message);
}

PluginError PluginError::io(const std::string& path, const std::string& error) {
  return make(Kind::Io, "io error on " + path + ": " + error);
}
PluginError PluginError::too_large(const std::string& name, std::uint64_t size, std::uint64_t limit) {
  return make(Kind::TooLarge, name + ": script is " + std::to_string(size) + " bytes, limit is " + std::to_string(limit));
}
PluginError PluginError::compile(const std::string& name, const std::string& message) {
  return make(Kind::Compile, name + ": compile error: " + message);
}
PluginError PluginError::invalid_manifest(const std::string& name, const std::string& message) {
  return make(Kind::InvalidManifest, name + ": invalid manifest: " + message);
}
PluginError PluginError::already_loaded(const std::string& id, const std::string& origin) {
  return make(Kind::AlreadyLoaded, "plugin id '" + id + "' is already loaded from " + origin);
}
PluginError PluginError::not_loaded(const std::string& id) {
  return make(Kind::NotLoaded, "plugin '" + id + "' is not loaded");
}
PluginError PluginError::disabled(const std::string& id) {
  return make(Kind::Disabled, "plugin '" + id + "' is disabled");
}
PluginError PluginError::no_hook(const std::string& id, const std::string& hook) {
  return make(Kind::NoHook, "plugin '" + id + "' has no '" + hook + "' hook");
}
PluginError PluginError::invalid_setting(const std::string& id, const std::string& message) {
  return make(Kind::InvalidSetting, "invalid setting for plugin '" + id + "': " + message);
}
PluginError PluginError::hook(HookFailure failure) {
  // The text must be built before the next line moves `failure` away, since to_string() reads its
  // strings.
  PluginError e = make(Kind::Hook, failure.to_string());
  e.failure = std::move(failure);
  return e;
}
PluginError PluginError::state_storage(const std::string& message) {
  return make(Kind::StateStorage, "state storage: " + message);
}

}  // namespace quarnel::plugins
