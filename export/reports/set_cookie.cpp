/*
 * Reads a Set-Cookie value in one pass over its semicolons. The first segment gives the name and
 * value, later ones are matched by lower-cased key, and a repeated attribute overwrites the
 * earlier one. Quotes have no special meaning, so a semicolon inside them still ends the segment.
 */
#include "export/reports/set_cookie.h"

#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::exporting {

namespace {

// Splits at the first "=", so "a=b=c" gives "a" and "b=c"; without one the whole segment is the
// key. The views point into the argument.
std::pair<std::string_view, std::string_view> split_pair(std::string_view segment) {
  segment = core::text::trim_white_space(segment);
  const std::size_t eq = segment.find('=');
  if (eq == std::string_view::npos) return {segment, {}};
  return {core::text::trim_white_space(segment.substr(0, eq)), core::text::trim_white_space(segment.substr(eq + 1))};
}

}  // namespace

SetCookie parse_set_cookie(std::string_view header) {
  SetCookie cookie;
  std::size_t pos = 0;
  bool first = true;
  for (;;) {
    const std::size_t semi = header.find(';', pos);
    const std::string_view segment =
        header.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    const auto [key, value] = split_pair(segment);
    // The first segment is kept even when its key is empty: "=x" gives an empty name and the value
    // "x".
    if (first) {
      cookie.name = key;
      cookie.value = value;
      first = false;
    } else if (!key.empty()) {
      const std::string lower = core::text::ascii_lower(key);
      if (lower == "path") {
        cookie.path = value;
      } else if (lower == "domain") {
        std::string_view d = value;
        while (d.starts_with('.')) d.remove_prefix(1);
        cookie.domain = d;
      } else if (lower == "secure") {
        cookie.secure = true;
      } else if (lower == "expires") {
        cookie.expires = value;
      } else if (lower == "max-age") {
        cookie.max_age = value;
      } else if (lower == "httponly") {
        cookie.http_only = true;
      } else if (lower == "samesite") {
        cookie.samesite = value;
      }
    }
    if (semi == std::string_view::npos) break;
    // After a trailing semicolon `pos` equals the length, which substr accepts; the empty segment
    // is then skipped.
    pos = semi + 1;
  }
  return cookie;
}

}  // namespace quarnel::exporting
