#include "crawler/stop_fanout.h"

#include <gtest/gtest.h>

namespace quarnel::crawler {
namespace {

// A task that comes after the stop is refused, so nothing is left running
// that the stop never reached; a new run takes tasks again.
TEST(StopFanout, AStopReachesEveryTaskOnceAndRefusesLaterOnes) {
  StopFanout fanout;
  int first = 0, second = 0, gone = 0, late = 0;
  auto a = fanout.add([&] { ++first; });
  auto b = fanout.add([&] { ++second; });
  ASSERT_TRUE(a && b);
  fanout.add([&] { ++gone; });  // ended before the stop: deregistered at once
  fanout.stop();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(gone, 0);

  a.reset();
  b.reset();
  EXPECT_EQ(fanout.add([&] { ++late; }), nullptr) << "a task registered after the stop must not start";

  fanout.reset();
  auto next = fanout.add([&] { ++late; });
  ASSERT_TRUE(next) << "a new run takes registrations again";
  fanout.stop();
  EXPECT_EQ(late, 1);
  EXPECT_EQ(first, 1) << "an ended task is not cancelled again";
}

}  // namespace
}  // namespace quarnel::crawler
