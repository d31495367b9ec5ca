// PluginError: what the plug-in host's operations fail with. Each variant's
// text is fixed; loading raises TooLarge, Compile and InvalidManifest, the
// registry Io, AlreadyLoaded, NotLoaded, Disabled and NoHook, a failed hook
// call Hook.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plugins/limits.h"

namespace quarnel::plugins {

struct PluginError {
  enum class Kind : std::uint8_t {
    Io,
    TooLarge,
    Compile,
    InvalidManifest,
    AlreadyLoaded,
    NotLoaded,
    Disabled,
    NoHook,
    InvalidSetting,
    Hook,
    StateStorage,
  };
  Kind kind = Kind::Io;
  std::string text;                    // the variant's full text
  std::optional<HookFailure> failure;  // Hook only

  static PluginError io(const std::string& path, const std::string& error);
  static PluginError too_large(const std::string& name, std::uint64_t size, std::uint64_t limit);
  static PluginError compile(const std::string& name, const std::string& message);
  static PluginError invalid_manifest(const std::string& name, const std::string& message);
  static PluginError already_loaded(const std::string& id, const std::string& origin);
  static PluginError not_loaded(const std::string& id);
  static PluginError disabled(const std::string& id);
  static PluginError no_hook(const std::string& id, const std::string& hook);
  static PluginError invalid_setting(const std::string& id, const std::string& message);
  static PluginError hook(HookFailure failure);
  static PluginError state_storage(const std::string& message);

  const std::string& to_string() const { return text; }
};

}  // namespace quarnel::plugins
