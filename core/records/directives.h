// Directives: the robots directives of one page, gathered from its robots
// meta elements (robots, googlebot) and X-Robots-Tag headers. The value
// directives stay texts as written; nothing parses them into numbers or dates.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace quarnel::core {

struct Directives {
  std::vector<std::string> meta_robots;  // each content trimmed, ASCII lower case
  std::vector<std::string> x_robots;     // each header value trimmed, ASCII lower case
  bool noindex = false;                  // also set by none
  bool nofollow = false;                 // also set by none
  bool none = false;
  bool noarchive = false;  // noarchive or nocache
  bool nosnippet = false;
  bool noimageindex = false;
  std::optional<std::string> max_snippet;        // trimmed
  std::optional<std::string> max_image_preview;  // trimmed, lower case
  std::optional<std::string> max_video_preview;  // trimmed
  std::optional<std::string> unavailable_after;  // trimmed, commas kept
  bool outside_head = false;  // a robots meta element outside any head element

  friend bool operator==(const Directives&, const Directives&) = default;
};

// Applies one robots directive (already split at commas) to the record:
// the plain flags, or a name:value pair selecting a value field. A later
// value replaces an earlier one; flags are never cleared. Names and values
// are trimmed of White_Space (a no-break space copied into a header counts).
void apply_robots_directive(Directives& directives, std::string_view directive);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<Directives> {
  static RecordDesc<Directives> describe();
};

}  // namespace quarnel::core::json
