// What the window shows of a plug-in's column: its label in the window's
// language where the translation tables have it (the bundled plug-ins'),
// else the plug-in's own; its value with a yes or no in that language.
#pragma once

#include <string>
#include <string_view>

#include "core/json/value.h"

namespace quarnel::app::ui {

std::string plugin_column_label(std::string_view plugin, std::string_view column, std::string_view label);
// A yes or no for a boolean, a fraction with the language's decimal mark,
// a text as it is, any other value as JSON.
std::string plugin_value_text(const core::json::Value& value);

}  // namespace quarnel::app::ui
