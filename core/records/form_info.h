// FormInfo: where one form of a page is submitted and how.
#pragma once

#include <optional>
#include <string>

#include "core/json/json.h"

namespace quarnel::core {

struct FormInfo {
  std::optional<std::string> action;  // absolute URL, or the trimmed text for '#...'
  std::optional<std::string> method;  // trimmed, ASCII lower case

  friend bool operator==(const FormInfo&, const FormInfo&) = default;
};

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<FormInfo> {
  static RecordDesc<FormInfo> describe();
};

}  // namespace quarnel::core::json
