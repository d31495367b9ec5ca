/*
 * Maps an answer to what it means for the site and to a short text, and turns that text back into
 * an answer. robots_refusal_of undoes robots_refusal_message and asks robots_standing whether the
 * status it read would keep a site out.
 */
#include "core/robots/robots_answer.h"

namespace quarnel::core::robots {

RobotsStanding robots_standing(const RobotsAnswer& answer) {
  if (answer.status == 0) return RobotsStanding::disallow_all;
  if (answer.status >= 500) return RobotsStanding::disallow_all;
  if (answer.status >= 200 && answer.status <= 299) {
    // A broken body matters only for a 2xx: a 404 cut short still means that there is no file.
    return answer.broken_off ? RobotsStanding::disallow_all : RobotsStanding::file;
  }
  return RobotsStanding::none;
}

std::string robots_answer_text(const RobotsAnswer& answer) {
  if (answer.status == 0) return "gave no answer";
  if (answer.status >= 200 && answer.status <= 299 && answer.broken_off) return "broke off";
  return "answered " + std::to_string(answer.status);
}

namespace {
// These must match the wording of robots_answer_text, or messages no longer read back.
constexpr std::string_view kRefusalPrefix = "robots.txt ";
constexpr std::string_view kAnswered = "answered ";
constexpr std::string_view kBrokeOff = "broke off";
}  // namespace

std::string robots_refusal_message(const RobotsAnswer& answer) {
  return std::string(kRefusalPrefix) + robots_answer_text(answer);
}

std::optional<RobotsAnswer> robots_refusal_of(std::string_view message) {
  if (!message.starts_with(kRefusalPrefix)) return std::nullopt;
  message.remove_prefix(kRefusalPrefix.size());
  // The text doesn't carry the status, so a 206 that broke off reads back as 200, with the same
  // standing.
  if (message == kBrokeOff) return RobotsAnswer{200, true};
  if (!message.starts_with(kAnswered)) return std::nullopt;
  message.remove_prefix(kAnswered.size());
  // Exactly three digits also keeps the number at 999 or less, well within 16 bits.
  if (message.size() != 3) return std::nullopt;
  std::uint16_t status = 0;
  for (const char c : message) {
    if (c < '0' || c > '9') return std::nullopt;
    status = static_cast<std::uint16_t>(status * 10 + (c - '0'));
  }
  const RobotsAnswer answer{status, false};
  // Only an answer that keeps a site out is such a refusal.
  if (robots_standing(answer) != RobotsStanding::disallow_all) return std::nullopt;
  return answer;
}

}  // namespace quarnel::core::robots
