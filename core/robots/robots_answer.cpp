#include "core/robots/robots_answer.h"

namespace quarnel::core::robots {

RobotsStanding robots_standing(const RobotsAnswer& answer) {
  if (answer.status == 0) return RobotsStanding::disallow_all;
  if (answer.status >= 500) return RobotsStanding::disallow_all;
  if (answer.status >= 200 && answer.status <= 299) {
    return answer.broken_off ? RobotsStanding::disallow_all : RobotsStanding::file;
  }
  return RobotsStanding::none;
}

std::string robots_answer_text(const RobotsAnswer& answer) {
  if (answer.status == 0) return "gave no answer";
  if (answer.status >= 200 && answer.status <= 299 && answer.broken_off) return "broke off";
  return "answered " + std::to_string(answer.status);
}

}  // namespace quarnel::core::robots
