// ImageRef: one image of a page, an image element or a CSS background named
// in a style attribute. Width and height keep the attribute text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"

namespace quarnel::core {

struct ImageRef {
  std::string src;  // absolute URL, the trimmed text when unresolvable, empty with only a srcset
  std::optional<std::string> alt;  // an empty alt attribute is "", not absent
  std::optional<std::string> title;
  std::optional<std::string> width;
  std::optional<std::string> height;
  std::vector<std::string> srcset;  // resolved candidate URLs in the order written
  bool is_background = false;

  friend bool operator==(const ImageRef&, const ImageRef&) = default;
};

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<ImageRef> {
  static RecordDesc<ImageRef> describe();
};

}  // namespace quarnel::core::json
