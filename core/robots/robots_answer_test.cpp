#include "core/robots/robots_answer.h"

#include <gtest/gtest.h>

namespace quarnel::core::robots {
namespace {

TEST(RobotsAnswer, WhatEachAnswerMeansForTheSite) {
  using S = RobotsStanding;
  const struct {
    RobotsAnswer answer;
    S standing;
    const char* text;
  } cases[] = {
      {{200, false}, S::file, "answered 200"},
      {{204, false}, S::file, "answered 204"},
      {{200, true}, S::disallow_all, "broke off"},
      {{0, false}, S::disallow_all, "gave no answer"},
      {{500, false}, S::disallow_all, "answered 500"},
      {{503, true}, S::disallow_all, "answered 503"},
      {{404, false}, S::none, "answered 404"},
      {{403, false}, S::none, "answered 403"},
      {{301, false}, S::none, "answered 301"},  // a redirect not followed to its end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(robots_standing(c.answer), c.standing) << c.text;
    EXPECT_EQ(robots_answer_text(c.answer), c.text);
  }
}

}  // namespace
}  // namespace quarnel::core::robots
