// The functions a plug-in script can call beyond the language's own:
// logging (and the language's print and debug), the kept state and the
// settings, text, pattern, JSON and date functions, URL functions and the
// Site object's functions. Each has exactly one signature; no argument is
// converted to another type. Failures reach the script as runtime errors
// whose value is the message, which a script may catch.
//
// Patterns are RE2 patterns (linear time on any input) compiled with the
// plug-in's size limit and cached per plug-in; no function touches files,
// processes, the network or the environment.
#pragma once

#include <memory>

#include "plugins/plugin_state.h"
#include "plugins/rhai/engine.h"

namespace quarnel::plugins {

// Registers every function on the engine, bound to the plug-in's store.
void register_script_api(rhai::Engine& engine, const std::shared_ptr<PluginState>& state);

// The text, pattern, JSON and date functions alone (part of the above).
void register_text_functions(rhai::Engine& engine, const std::shared_ptr<PluginState>& state);

}  // namespace quarnel::plugins
