/*
 * Splits a tagged value into the index of its tag and the content left over, either from JSON text
 * or from a value already parsed. Each read_tagged_content resets the output, chooses between the
 * object and the array form, and has a read_tag overload turn the tag's name into an index. A
 * false return means that the reader holds the error and that the output may be partly filled.
 */
#include "core/config/internally_tagged.h"

#include <string>
#include <utility>

namespace quarnel::core {
namespace {

bool read_tag(json::TextReader& in, const TagDesc& tag_desc, std::size_t& tag) {
  if (in.peek_token() != '"') return in.fail_invalid_type(kExpectingVariantIdentifier);
  std::string_view name;
  if (!in.read_string_view(name)) return false;
  const int found = json::find_variant(tag_desc.names, name);
  // The sign must be tested before the cast below, which would turn a negative result into a huge
  // index.
  if (found < 0) return in.fail(json::unknown_variant(name, tag_desc.names));
  tag = static_cast<std::size_t>(found);
  return true;
}

bool read_tag(json::ValueReader& in, const json::Value& value, const TagDesc& tag_desc,
              std::size_t& tag) {
  if (!value.is_string()) return in.fail_invalid_type(value, kExpectingVariantIdentifier);
  const int found = json::find_variant(tag_desc.names, value.as_string());
  if (found < 0) return in.fail(json::unknown_variant(value.as_string(), tag_desc.names));
  tag = static_cast<std::size_t>(found);
  return true;
}

bool read_object(json::TextReader& in, const TagDesc& tag_desc, TaggedContent& out) {
  if (!in.enter()) return false;
  bool have_tag = false;
  bool first = true;
  std::string_view key;
  for (;;) {
    const int k = in.next_key(first, key);
    if (k < 0) return false;
    if (k == 0) break;
    if (key == tag_desc.key) {
      // Only a repeated tag is refused here, before its value is read; other repeated keys go into
      // out.members for the second stage to judge.
      if (have_tag) return in.fail(json::duplicate_field(tag_desc.key));
      have_tag = true;
      if (!in.read_colon() || !read_tag(in, tag_desc, out.tag)) return false;
      continue;
    }
    // The member owns a copy of the key, because `key` is a view that the next next_key call
    // reassigns.
    json::Member member{std::string(key), json::Value()};
    if (!in.read_colon() || !in.read_value(member.value)) return false;
    out.members.push_back(std::move(member));
  }
  // The closing brace is consumed before a missing tag is reported, which places that error at the
  // end of the object.
  in.bump();
  in.leave();
  if (!have_tag) return in.fail(json::missing_field(tag_desc.key));
  return true;
}

bool read_array(json::TextReader& in, const TagDesc& tag_desc, TaggedContent& out) {
  if (!in.enter()) return false;
  out.from_array = true;
  bool first = true;
  // The first element is taken outside the loop because it is the tag, not content: ["x",1,2]
  // gives the index of "x" and the elements 1 and 2. The same `first` goes on into the loop.
  int e = in.next_element(first);
  if (e < 0) return false;
  if (e == 0) {
    in.bump();
    in.leave();
    return in.fail(json::missing_field(tag_desc.key));
  }
  if (!read_tag(in, tag_desc, out.tag)) return false;
  for (;;) {
    e = in.next_element(first);
    if (e < 0) return false;
    if (e == 0) break;
    out.elements.emplace_back();
    if (!in.read_value(out.elements.back())) return false;
  }
  in.bump();
  in.leave();
  return true;
}

}  // namespace

bool read_tagged_content(json::TextReader& in, const TagDesc& tag_desc, TaggedContent& out) {
  out = TaggedContent{};
  switch (in.peek_token()) {
    case '{':
      return read_object(in, tag_desc, out);
    case '[':
      return read_array(in, tag_desc, out);
    default:
      return in.fail_invalid_type(tag_desc.expecting);
  }
}

bool read_tagged_content(json::ValueReader& in, const json::Value& value, const TagDesc& tag_desc,
                         TaggedContent& out) {
  out = TaggedContent{};
  if (value.is_object()) {
    bool have_tag = false;
    for (const json::Member& member : value.as_object()) {
      if (member.key == tag_desc.key) {
        have_tag = true;
        if (!read_tag(in, member.value, tag_desc, out.tag)) return false;
      } else {
        out.members.push_back(member);
      }
    }
    if (!have_tag) return in.fail(json::missing_field(tag_desc.key));
    return true;
  }
  if (value.is_array()) {
    out.from_array = true;
    const json::Array& items = value.as_array();
    if (items.empty()) return in.fail(json::missing_field(tag_desc.key));
    if (!read_tag(in, items.front(), tag_desc, out.tag)) return false;
    // The empty case has returned above, so begin() + 1 is valid; an array holding just the tag
    // leaves no elements. The items are copied, as the value is const.
    out.elements.assign(items.begin() + 1, items.end());
    return true;
  }
  return in.fail_invalid_type(value, tag_desc.expecting);
}

}  // namespace quarnel::core
