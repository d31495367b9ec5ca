// A lenient reading of one Set-Cookie header value: the name and value of
// its pair and the attributes the inventories show, texts kept as sent.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::exporting {

struct SetCookie {
  std::string name;
  std::string value;
  std::string domain;  // without leading dots
  std::string path;
  std::string expires;  // as sent, not read as a date
  std::string max_age;  // as sent, not read as a number
  std::string samesite;
  bool secure = false;
  bool http_only = false;
  friend bool operator==(const SetCookie&, const SetCookie&) = default;
};

// Never fails; unknown attributes and segments with an empty key are ignored.
SetCookie parse_set_cookie(std::string_view header);

}  // namespace quarnel::exporting
