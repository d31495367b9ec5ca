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

// The record of a URL kept out by robots.txt's answer says which answer it
// was, and reads back as that answer; nothing else reads as one.
TEST(RobotsAnswer, ARefusalByTheAnswerReadsBackFromItsMessage) {
  for (const RobotsAnswer answer : {RobotsAnswer{503, false}, RobotsAnswer{500, true}, RobotsAnswer{200, true}}) {
    const std::string message = robots_refusal_message(answer);
    const auto read = robots_refusal_of(message);
    ASSERT_TRUE(read) << message;
    EXPECT_EQ(robots_answer_text(*read), robots_answer_text(answer)) << message;
  }
  EXPECT_EQ(robots_refusal_message({503, false}), "robots.txt answered 503");
  EXPECT_EQ(robots_refusal_message({200, true}), "robots.txt broke off");
  for (const char* other : {"Blocked by robots.txt", "robots.txt answered 404", "robots.txt answered 5000",
                            "robots.txt answered 5x3", "robots.txt unreachable: Connection refused", ""}) {
    EXPECT_FALSE(robots_refusal_of(other)) << other;
  }
}

}  // namespace
}  // namespace quarnel::core::robots
