/*
 * Chooses between the translation tables and the plug-in's own text for labels, and picks a
 * written form for values by their JSON type.
 */
#include "app/ui/plugin_text.h"

#include "app/i18n/translate.h"
#include "app/ui/number_format.h"
#include "core/json/json.h"

namespace quarnel::app::ui {

std::string plugin_column_label(std::string_view plugin, std::string_view column, std::string_view label) {
  const std::string key = "plugins.column." + std::string(plugin) + "." + std::string(column);
  // English decides whether a column is known, whatever the current language.
  if (!resolve_locale("en", key)) return std::string(label);
  return translate(key).str();
}

std::string plugin_value_text(const core::json::Value& value) {
  if (value.is_null()) return {};
  if (value.is_bool()) return translate(value.as_bool() ? "ui.yes" : "ui.no").str();
  // Taken before the JSON fallback, which would put quotes around it.
  if (value.is_string()) return value.as_string();
  // A fraction with the language's decimal mark, as every figure of the window.
  if (value.kind() == core::json::Value::Kind::floating) return format_shortest_decimal(value.as_float());
  return core::json::serialize(value);
}

}  // namespace quarnel::app::ui
