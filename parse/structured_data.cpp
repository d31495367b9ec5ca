/*
 * Reads schema types out of JSON-LD and strips the wrappers around its text. clean_json_ld gives
 * the text to parse, collect_json_ld_types walks the parsed value, and the names it finds go
 * through short_type_name.
 */
#include "parse/structured_data.h"

#include <algorithm>

#include "core/records/page_data.h"
#include "core/records/structured_data.h"
#include "core/text/unicode.h"

namespace quarnel::parse {

std::string short_type_name(std::string_view type) {
  return core::short_type_name(core::text::trim_white_space(type));
}

namespace {

std::string_view drop_prefix(std::string_view s, std::string_view prefix) {
  if (s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return s;
}
std::string_view drop_suffix(std::string_view s, std::string_view suffix) {
  if (s.ends_with(suffix)) s.remove_suffix(suffix.size());
  return s;
}

}  // namespace

bool is_cut_json_ld(std::string_view block) { return block.ends_with(core::kExtractionCutMark); }

// The result is a view into `block`, which must outlive it. Each half of a wrapper is dropped by
// itself, so an opening "<!--" goes even when no "-->" follows.
std::string_view clean_json_ld(std::string_view block) {
  using core::text::trim_white_space;
  std::string_view s = trim_white_space(block);
  s = trim_white_space(drop_prefix(s, "<!--"));
  s = trim_white_space(drop_suffix(s, "-->"));
  s = trim_white_space(drop_prefix(s, "//<![CDATA["));
  s = trim_white_space(drop_suffix(s, "//]]>"));
  return s;
}

std::vector<std::string> collect_json_ld_types(const core::json::Value& value) {
  std::vector<std::string> out;
  // Holds pointers into `value` and lives on the heap, so deep nesting cannot overflow the call
  // stack.
  std::vector<const core::json::Value*> stack{&value};
  while (!stack.empty()) {
    const core::json::Value* v = stack.back();
    stack.pop_back();
    if (v->is_object()) {
      for (const core::json::Member& m : v->as_object().members()) {
        if (m.key != "@type") continue;
        if (m.value.is_string()) {
          out.push_back(short_type_name(m.value.as_string()));
        } else if (m.value.is_array()) {
          for (const core::json::Value& item : m.value.as_array()) {
            if (item.is_string()) out.push_back(short_type_name(item.as_string()));
          }
        }
        // Only the first "@type" member of an object counts. Entries that are not strings are
        // ignored, and repeated types stay in the result.
        break;
      }
      for (const core::json::Member& m : v->as_object().members()) {
        // "@type" itself is pushed too: its strings are then passed over, but an object there is
        // searched like any other.
        if (m.key != "@context") stack.push_back(&m.value);
      }
    } else if (v->is_array()) {
      for (const core::json::Value& item : v->as_array()) stack.push_back(&item);
    }
  }
  return out;
}

void push_unique(std::vector<std::string>& list, std::string_view text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.emplace_back(text);
}

}  // namespace quarnel::parse
