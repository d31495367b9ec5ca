// The log capture the tests share: it may end while another thread logs, and
// a logger copied from the default while it lived writes on after it, as the
// module loggers do (run under the sanitizers, a capture that is not safe
// either way fails here).
#include "render/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quarnel::render {
namespace {

TEST(LogCapture, EndsWhileAnotherThreadLogsAndIsSafeToOutlive) {
  // Debug lines: only a live capture lets them through, so the console sees
  // those alone, all written while captures begin and end.
  std::atomic<bool> stop{false};
  std::thread background([&] {
    while (!stop.load()) spdlog::debug("a line from another thread");
  });
  std::shared_ptr<spdlog::logger> copied;
  for (int i = 0; i < 50; ++i) {
    testing::LogCapture capture;
    if (!copied) copied = spdlog::default_logger()->clone("copied-while-capturing");
    spdlog::info("captured {}", i);
    EXPECT_EQ(capture.lines_with("captured " + std::to_string(i)).size(), 1u);
    // The other thread is logging as this capture ends.
    while (capture.lines_with("another thread").empty()) std::this_thread::yield();
  }
  stop = true;
  background.join();
  copied->info("after every capture has gone");
}

}  // namespace
}  // namespace quarnel::render
