// The shared first stage of reading a choice that names its variant inside
// itself (AuthConfig by "type", ExtractorKind by "kind"): an object holding
// the tag member anywhere among the others, or an array whose first element
// is the tag. The tag is validated the moment it is read; everything else is
// kept as parsed values, in document order and with repeated keys, so that
// the variant can be read from it once the tag is known. Errors found after
// the value was read are placed at its last byte.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace quarnel::core {

struct TagDesc {
  std::string_view key;                     // the tag member's key
  std::span<const std::string_view> names;  // tag values, in declaration order
  std::string_view expecting;               // "internally tagged enum X"
};

struct TaggedContent {
  std::size_t tag = 0;  // index into TagDesc::names
  bool from_array = false;
  std::vector<json::Member> members;  // object form: every other member
  std::vector<json::Value> elements;  // array form: the elements after the tag
};

inline constexpr std::string_view kExpectingVariantIdentifier = "variant identifier";

bool read_tagged_content(json::TextReader& in, const TagDesc& tag_desc, TaggedContent& out);
bool read_tagged_content(json::ValueReader& in, const json::Value& value, const TagDesc& tag_desc,
                         TaggedContent& out);

// Runs the second stage on a value reader and moves its error, if any, to the
// text reader (positioned at the last byte consumed, the end of the value).
template <class ReadVariant>
bool read_variant_after_text(json::TextReader& in, ReadVariant&& read_variant) {
  json::ValueReader values(in.float_style());
  if (read_variant(values)) return true;
  return in.fail(values.take_error().message);
}

}  // namespace quarnel::core
