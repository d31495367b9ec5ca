/*
 * Shrinks a JSON value in place with two separate recursive walks, one over nulls and strings, one
 * over member arrays, and writes the result as text. The trimming walk hands a flag down from the
 * member key, so a string inside nested arrays still knows that it stands under an identifier; an
 * object met on the way sets the flag anew from its own keys. Both walks copy an object's keys
 * before they change it, so no member is erased or inserted while the object is being iterated.
 */
#include "mcp/params/answer_trim.h"

#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/text/ascii.h"

namespace quarnel::mcp {

namespace {

// The byte length of the first `limit` code points of a valid UTF-8 text,
// or npos when it has no more than `limit` of them.
std::size_t cut_point(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) belong to the code point before them.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Tested before counting, so the cut falls on the first byte of the code point after the
    // limit: with limit 3, "abcd" gives 3, while "abc" leaves the loop and gives npos.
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

// An absolute http(s) URL: one word after its scheme.
bool looks_like_url(std::string_view text) {
  const auto starts = [&](std::string_view prefix) {
    return text.size() > prefix.size() && core::text::ascii_iequals(text.substr(0, prefix.size()), prefix);
  };
  if (!starts("http://") && !starts("https://")) return false;
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

void trim_value(core::json::Value& value, std::size_t limit, bool identifier) {
  if (value.is_string()) {
    if (!identifier && !looks_like_url(value.as_string())) trim_string(value.as_string(), limit);
  } else if (value.is_array()) {
    for (core::json::Value& item : value.as_array()) trim_value(item, limit, identifier);
  } else if (value.is_object()) {
    core::json::Object& object = value.as_object();
    std::vector<std::string> keep;
    std::vector<std::string> nulls;
    for (const core::json::Member& m : object) (m.value.is_null() ? nulls : keep).push_back(m.key);
    for (const std::string& key : nulls) object.erase(key);
    for (const std::string& key : keep) trim_value(*object.find(key), limit, is_identifier_key(key));
  }
}

}  // namespace

bool is_identifier_key(std::string_view key) {
  static constexpr std::string_view kNames[] = {"url",   "urls",    "path", "paths", "id",  "ids",
                                                "file",  "files",   "folder", "folders", "dir", "dirs",
                                                "from",  "to",      "src",  "location", "href"};
  static constexpr std::string_view kEndings[] = {"_url",  "_urls",  "_path", "_paths",  "_id",      "_ids",
                                                  "_file", "_files", "_dir",  "_dirs",   "_folder", "_folders"};
  for (std::string_view name : kNames) {
    if (key == name) return true;
  }
  for (std::string_view ending : kEndings) {
    // The ending needs something before it: "crawl_id" matches, a bare "_id" does not, and "valid"
    // lacks the underscore.
    if (key.size() > ending.size() && key.ends_with(ending)) return true;
  }
  return false;
}

void trim_answer(core::json::Value& value, std::size_t limit) { trim_value(value, limit, false); }

void trim_answer(core::json::Value& value) { trim_answer(value, kAnswerTextLimit); }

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
      // Runs after the cut, so the dropped elements are not walked.
      cap_arrays(member, limit);
    }
    // Counts go in after the loop, which keeps them behind the original members and leaves the
    // object unchanged while `member` refers into it.
    for (auto& [key, total] : totals) object.insert_or_assign(std::move(key), total);
  }
}

std::string compact_json(const core::json::Value& answer) {
  return core::json::serialize(answer, core::json::Form::compact);
}

}  // namespace quarnel::mcp
