/*
 * Covers both outcomes of the ratio helpers: a plain division when both figures count as measured,
 * otherwise exit status 2 with the reason on standard error, which the death tests observe in a
 * child process.
 */
#include "testing/bench_peer.h"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel::testing {
namespace {

TEST(BenchPeer, AMeasuredRatio) {
  EXPECT_EQ(measured_ratio("fetch", "curl", 2.0, 4.0), 0.5);
}

// No ratio line, and a status that no script can take for success.
TEST(BenchPeerDeathTest, WhatWasNotMeasuredEndsTheBenchmark) {
  EXPECT_EXIT(peer_unavailable("fetch", "nginx is not installed"), ::testing::ExitedWithCode(2),
              "^fetch: no ratio: nginx is not installed\n$");
  EXPECT_EXIT(measured_ratio("fetch", "curl", 100, 0), ::testing::ExitedWithCode(2),
              "fetch: no ratio: no figure of curl was measured");
  // Infinity fails the finite check on our side while the peer's 1 passes, so the message blames
  // ours.
  EXPECT_EXIT(measured_ratio("json", "boost.json", std::numeric_limits<double>::infinity(), 1),
              ::testing::ExitedWithCode(2), "json: no ratio: no figure of ours was measured");
  EXPECT_EXIT(measured_ratio("url", "boost.url", 1, std::numeric_limits<double>::quiet_NaN()),
              ::testing::ExitedWithCode(2), "url: no ratio");
}

}  // namespace
}  // namespace quarnel::testing
