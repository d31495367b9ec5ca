/*
 * Checks the rule with callbacks that record their order: with one window left nothing runs, with
 * none left the shutdown comes first and the quit second.
 */
#include "app/window/quit_on_last_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnel::app {
namespace {

TEST(LastWindowQuit, OnlyTheLastClosedWindowShutsDownThenQuits) {
  std::vector<std::string> calls;
  const LastWindowQuit rule([&] { calls.push_back("shutdown"); }, [&] { calls.push_back("quit"); });
  rule.window_closed(1);
  EXPECT_TRUE(calls.empty()) << "another window is still open";
  rule.window_closed(0);
  EXPECT_EQ(calls, (std::vector<std::string>{"shutdown", "quit"}));
}

}  // namespace
}  // namespace quarnel::app
