#include "mcp/params/answer_trim.h"

#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace quarnel::mcp {

namespace {

// The byte length of the first `limit` code points of a valid UTF-8 text,
// or npos when it has no more than `limit` of them.
std::size_t cut_point(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) belong to the code point before them.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == limit) return i;
    ++count;
  }
  return std::string_view::npos;
}

void trim_string(std::string& text, std::size_t limit) {
  const std::size_t cut = cut_point(text, limit);
  if (cut == std::string_view::npos) return;
  text.resize(cut);
  text += "\u2026";
}

}  // namespace

void trim_answer(core::json::Value& value, std::size_t limit) {
  if (value.is_string()) {
    trim_string(value.as_string(), limit);
  } else if (value.is_array()) {
    for (core::json::Value& item : value.as_array()) trim_answer(item, limit);
  } else if (value.is_object()) {
    core::json::Object& object = value.as_object();
    std::vector<std::string> keep;
    std::vector<std::string> nulls;
    for (const core::json::Member& m : object) (m.value.is_null() ? nulls : keep).push_back(m.key);
    for (const std::string& key : nulls) object.erase(key);
    for (const std::string& key : keep) trim_answer(*object.find(key), limit);
  }
}

void cap_arrays(core::json::Value& value, std::size_t limit) {
  if (value.is_array()) {
    // Only a member's array is cut, where its count has a place to go;
    // a bare array keeps every element.
    for (core::json::Value& item : value.as_array()) cap_arrays(item, limit);
  } else if (value.is_object()) {
    core::json::Object& object = value.as_object();
    std::vector<std::string> keys;
    for (const core::json::Member& m : object) keys.push_back(m.key);
    std::vector<std::pair<std::string, std::uint64_t>> totals;
    for (const std::string& key : keys) {
      core::json::Value& member = *object.find(key);
      if (member.is_array() && member.as_array().size() > limit) {
        totals.emplace_back(key + "_total", member.as_array().size());
        member.as_array().resize(limit);
      }
      cap_arrays(member, limit);
    }
    for (auto& [key, total] : totals) object.insert_or_assign(std::move(key), total);
  }
}

std::string compact_json(const core::json::Value& answer) {
  return core::json::serialize(answer, core::json::Form::compact);
}

}  // namespace quarnel::mcp
