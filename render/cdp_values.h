// Reading the values of browser protocol messages: a member of an object and
// a member's text, number or flag. The browser's answers are outside input,
// so a member that is absent or of another type reads as none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.h"

namespace quarnel::render {

inline const core::json::Value* member(const core::json::Value& v, std::string_view key) {
  return v.is_object() ? v.as_object().find(key) : nullptr;
}

inline std::optional<std::string> text_of(const core::json::Value& v, std::string_view key) {
  const core::json::Value* m = member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->as_string();
}

inline std::string text_or_empty(const core::json::Value& v, std::string_view key) {
  return text_of(v, key).value_or(std::string());
}

inline std::optional<double> number_of(const core::json::Value& v, std::string_view key) {
  const core::json::Value* m = member(v, key);
  if (!m || !m->is_number()) return std::nullopt;
  return m->to_float();
}

inline bool flag_of(const core::json::Value& v, std::string_view key) {
  const core::json::Value* m = member(v, key);
  return m && m->is_bool() && m->as_bool();
}

}  // namespace quarnel::render
