#include "crawler/external_lane.h"

#include <gtest/gtest.h>

namespace quarnel::crawler {
namespace {

FrontierUrl url(const std::string& text) { return {text, 1}; }

// Carriers start while the lane has room and a URL ready; each origin's URLs
// go one at a time, the origins in turn; the last carrier ends when nothing
// is ready.
TEST(ExternalLane, CarriesEachOriginOneAtATimeWithinItsWidth) {
  ExternalLane lane(2);
  EXPECT_TRUE(lane.idle());
  EXPECT_TRUE(lane.submit("http://a", url("http://a/1")));
  EXPECT_TRUE(lane.submit("http://a", url("http://a/2")));  // a second carrier, for when a is free
  EXPECT_FALSE(lane.submit("http://b", url("http://b/1")));  // no room for a third
  EXPECT_FALSE(lane.submit("http://c", url("http://c/1")));

  auto first = lane.next(false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->url.url, "http://a/1");
  auto second = lane.next(false);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->url.url, "http://b/1") << "a is busy: its second URL waits";
  lane.done("http://a");
  std::vector<std::string> order;
  for (auto item = lane.next(false); item; item = lane.next(false)) {
    order.push_back(item->url.url);
    lane.done(item->origin);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"http://c/1", "http://a/2"}));
  EXPECT_FALSE(lane.idle()) << "the carrier holding b has not ended";
  lane.done("http://b");
  EXPECT_FALSE(lane.next(false));
  EXPECT_TRUE(lane.idle());
  EXPECT_TRUE(lane.submit("http://d", url("http://d/1"))) << "an idle lane starts a carrier again";
}

TEST(ExternalLane, AStopEndsEveryCarrierWhateverWaits) {
  ExternalLane lane(1);
  EXPECT_TRUE(lane.submit("http://a", url("http://a/1")));
  EXPECT_FALSE(lane.submit("http://a", url("http://a/2")));
  EXPECT_FALSE(lane.next(true));
  EXPECT_TRUE(lane.idle());
  EXPECT_EQ(external_lane_width(4), 128u);
  EXPECT_EQ(external_lane_width(40), 128u);
  EXPECT_EQ(external_lane_width(512), 512u);
  // 200 hosts whose lookups never answer, each given up after the external
  // connect limit of 10 s, add at most 30 s to a crawl.
  EXPECT_LE((200 + external_lane_width(4) - 1) / external_lane_width(4) * 10, 30u);
}

}  // namespace
}  // namespace quarnel::crawler
