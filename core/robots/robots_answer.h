// What a robots.txt answer means for the origin it was asked of, by RFC 9309:
// one rule for the crawl (list mode included), the mirror, llms.txt and
// sitemap discovery. A 2xx file gives its rules, read up to kMaxRobotsBytes
// however long it is; there is no file (nothing restricted) when the server
// says so (4xx) or a redirect is not followed to its end; and everything is
// disallowed when the server failed (5xx) or no whole answer came (no
// response, a body broken off): the rules are unknown then.
#pragma once

#include <cstdint>
#include <string>

namespace quarnel::core::robots {

enum class RobotsStanding : std::uint8_t { file, none, disallow_all };

struct RobotsAnswer {
  std::uint16_t status = 0;  // 0: no response came
  // The body ended before its end (a dropped connection, a timeout). A body
  // cut at a size limit is not broken off: only its start is read anyway.
  bool broken_off = false;
};

RobotsStanding robots_standing(const RobotsAnswer& answer);

// What the answer was, for a message that says why a site is taken as
// without robots.txt or as disallowed: "answered 404", "gave no answer",
// "broke off".
std::string robots_answer_text(const RobotsAnswer& answer);

}  // namespace quarnel::core::robots
