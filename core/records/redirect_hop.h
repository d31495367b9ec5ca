// RedirectHop: one redirect followed while fetching a URL.
#pragma once

#include <cstdint>
#include <string>

#include "core/json/json.h"

namespace quarnel::core {

struct RedirectHop {
  std::string url;       // the URL that answered with the redirect
  std::uint16_t status = 0;  // 301, 302, 303, 307 or 308
  std::string location;  // the Location header as received, unresolved

  friend bool operator==(const RedirectHop&, const RedirectHop&) = default;
};

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<RedirectHop> {
  static RecordDesc<RedirectHop> describe();
};

}  // namespace quarnel::core::json
