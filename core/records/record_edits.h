// Test helpers: a record's written JSON changed in one place (a key removed,
// a value replaced), and the tables of reading errors they make.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/json/json.h"

namespace quarnel::core::testing {

inline json::Object& member_object(json::Object& object, std::string_view key) {
  return object.find(key)->as_object();
}

// `text` parsed, changed by `change` (on its top-level object) and written again.
inline std::string edited(std::string_view text, const std::function<void(json::Object&)>& change) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  if (!value.ok()) return {};
  change(value->as_object());
  return json::serialize(*value);
}

inline std::string without(std::string_view text, std::string_view key) {
  return edited(text, [&](json::Object& o) { EXPECT_TRUE(o.erase(key)) << key; });
}

// The member `key` set to the JSON text `replacement`.
inline std::string with(std::string_view text, std::string_view key, std::string_view replacement) {
  auto value = json::parse(replacement);
  EXPECT_TRUE(value.ok()) << replacement;
  return edited(text, [&](json::Object& o) { o.insert_or_assign(std::string(key), *value); });
}

// The object written as a positional array of its first `n` values.
inline std::string as_array(std::string_view text, std::size_t n) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  json::Array items;
  for (const json::Member& m : value->as_object()) {
    if (items.size() == n) break;
    items.push_back(m.value);
  }
  return json::serialize(json::Value(std::move(items)));
}

// The message of reading `text` as a T, or "" when it reads.
template <class T>
std::string read_message(std::string_view text) {
  auto read = json::read_json<T>(text);
  if (read.ok()) return "";
  EXPECT_TRUE(read.error().has_position()) << text;
  return read.error().message;
}

struct MessageCase {
  std::string text;
  std::string message;  // "" when the text reads
};

// Reading each text as a T gives exactly its message.
template <class T>
void expect_read_messages(std::span<const MessageCase> cases) {
  for (const MessageCase& c : cases) EXPECT_EQ(read_message<T>(c.text), c.message) << c.text;
}

}  // namespace quarnel::core::testing
