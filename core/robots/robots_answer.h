// What a robots.txt answer means for the origin it was asked of, by RFC 9309:
// one rule for the crawl (list mode included), the mirror, llms.txt and
// sitemap discovery. A 2xx file gives its rules, read up to kMaxRobotsBytes
// however long it is; there is no file (nothing restricted) when the server
// says so (4xx) or a redirect is not followed to its end; and everything is
// disallowed when the server failed (5xx) or no whole answer came (no
// response, a body broken off): the rules are unknown then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// What the record of a URL says when robots.txt's answer, not its rules,
// kept it out with the rest of its site (a 5xx, a file that broke off):
// "robots.txt answered 503", "robots.txt broke off". And back: the answer
// such a message names; none for any other message. A robots.txt that gave
// no answer at all is not one: the URL's record carries how the request
// failed, which is what keeps the whole site from being crawled.
std::string robots_refusal_message(const RobotsAnswer& answer);
std::optional<RobotsAnswer> robots_refusal_of(std::string_view message);

}  // namespace quarnel::core::robots
