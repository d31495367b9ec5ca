#include "plugins/shared_page_walk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/async/thread_start.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/temp_dir.h"

namespace quarnel::plugins {
namespace {

class SharedWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = store::CrawlFile::create(dir_.path() / "c.quarnel", core::CrawlConfig{});
    ASSERT_TRUE(file);
    file_ = *file;
    store::CrawlFileIo io(file_);
    // More pages than the read runs ahead of its slowest seat.
    for (std::size_t i = 0; i < 3 * SharedPageWalk::kWindowBatches * SharedPageWalk::kPagesPerBatch; ++i) {
      core::PageRecord r;
      r.url = "https://s.test/" + std::to_string(i);
      ASSERT_TRUE(io.write_page(r));
    }
    ASSERT_TRUE(file_->flush_pending());
  }

  testing::TempDir dir_;
  std::shared_ptr<store::CrawlFile> file_;
};

// A seat that has not begun its walk when the others are a window ahead is
// left behind after the grace period; its walk then reads for itself.
TEST_F(SharedWalk, ASeatThatDoesNotBeginIsLeftBehind) {
  SharedPageWalk walk(file_.get(), 2, 2);
  std::size_t seen = 0;
  auto ended = walk.walk(0, [&](const core::PageRecord&, const std::vector<core::Link>&) { return ++seen > 0; }, nullptr);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(*ended);
  EXPECT_EQ(**ended, SharedPageWalk::End::done);
  EXPECT_EQ(seen, 3 * SharedPageWalk::kWindowBatches * SharedPageWalk::kPagesPerBatch);
  EXPECT_FALSE(walk.walk(1, [](const core::PageRecord&, const std::vector<core::Link>&) { return true; }, nullptr));
  // Nor does a seat walk the shared read twice.
  EXPECT_FALSE(walk.walk(0, [](const core::PageRecord&, const std::vector<core::Link>&) { return true; }, nullptr));
}

// A seat that stalls a window behind leaves the stream: the others read on
// without it, and it goes on alone from the page it reached, seeing every
// page in the same order as the others. The time a seat waits for the
// stream is reported.
TEST_F(SharedWalk, AStalledSeatLeavesTheStreamAndReadsOnAlone) {
  constexpr std::size_t kPages = 3 * SharedPageWalk::kWindowBatches * SharedPageWalk::kPagesPerBatch;
  SharedPageWalk walk(file_.get(), 2, 2);
  std::mutex mutex;
  std::condition_variable fast_done;
  bool done = false;
  std::vector<std::string> slow_seen, fast_seen;
  bool released_by_the_fast_seat = false;
  std::thread slow([&] {
    auto ended = walk.walk(1, [&](const core::PageRecord& r, const std::vector<core::Link>&) {
      if (slow_seen.size() == 40) {
        // Held here until the fast seat has read every page (or ten seconds).
        std::unique_lock lock(mutex);
        released_by_the_fast_seat = fast_done.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
      }
      slow_seen.push_back(r.url);
      return true;
    }, nullptr);
    ASSERT_TRUE(ended && *ended);
    EXPECT_EQ(**ended, SharedPageWalk::End::done);
  });
  std::chrono::steady_clock::duration waited{};
  auto ended = walk.walk(0, [&](const core::PageRecord& r, const std::vector<core::Link>&) {
    fast_seen.push_back(r.url);
    return true;
  }, [&](std::chrono::steady_clock::duration d) { waited += d; });
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  fast_done.notify_all();
  slow.join();
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ(**ended, SharedPageWalk::End::done);
  EXPECT_TRUE(released_by_the_fast_seat);
  ASSERT_EQ(fast_seen.size(), kPages);
  EXPECT_EQ(slow_seen, fast_seen);
  EXPECT_GT(waited.count(), 0);  // it waited for the slow seat before leaving it
}

// A seat that only reads slower stays in the stream: the faster one keeps
// within a window of it to the end.
TEST_F(SharedWalk, ASlowerSeatKeepsTheStream) {
  constexpr std::size_t kPages = 3 * SharedPageWalk::kWindowBatches * SharedPageWalk::kPagesPerBatch;
  SharedPageWalk walk(file_.get(), 2, 2);
  std::atomic<std::size_t> slow_seen{0};
  std::thread slow([&] {
    auto ended = walk.walk(1, [&](const core::PageRecord&, const std::vector<core::Link>&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++slow_seen;
      return true;
    }, nullptr);
    ASSERT_TRUE(ended && *ended);
  });
  std::size_t fast_seen = 0;
  auto ended = walk.walk(0, [&](const core::PageRecord&, const std::vector<core::Link>&) { return ++fast_seen > 0; },
                         nullptr);
  const std::size_t slow_when_fast_ended = slow_seen.load();
  slow.join();
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ(fast_seen, kPages);
  EXPECT_EQ(slow_seen.load(), kPages);
  EXPECT_GE(slow_when_fast_ended + (SharedPageWalk::kWindowBatches + 1) * SharedPageWalk::kPagesPerBatch, kPages);
}

// A seat that reads steadily keeps the stream however long its whole walk
// takes: each batch it takes renews its progress, so it never looks stalled.
// The walk runs on the test's clock: the slow seat spends 10 ms on each page
// (over seven seconds on the crawl, 320 ms a batch), the fast seat none. The
// slow seat begins each batch only once the fast one has read all the window
// holds and the stream has since looked at the clock: the stream, full and
// waited on, has then judged the slow seat at every batch.
TEST_F(SharedWalk, ASteadySeatKeepsTheStreamLongPastTheStallTime) {
  constexpr std::size_t kPages = 3 * SharedPageWalk::kWindowBatches * SharedPageWalk::kPagesPerBatch;
  constexpr std::size_t kWindowPages = SharedPageWalk::kWindowBatches * SharedPageWalk::kPagesPerBatch;
  using Duration = std::chrono::steady_clock::duration;
  const auto start = std::chrono::steady_clock::now();
  std::atomic<Duration::rep> elapsed{0};
  std::mutex mutex;
  std::condition_variable changed;
  const std::thread::id fast_id = std::this_thread::get_id();
  std::thread::id slow_id;
  std::size_t fast_seen = 0;
  std::size_t slow_seen = 0;
  // The fast seat's pages when it last read the clock (it does once it has
  // taken a batch), and how often the stream had read it by then.
  std::size_t fast_seen_at_clock = 0;
  std::size_t stream_looks = 0;
  std::size_t stream_looks_then = 0;
  auto clock = [&] {
    {
      std::lock_guard lock(mutex);
      const std::thread::id id = std::this_thread::get_id();
      if (id == fast_id) {
        if (fast_seen_at_clock != fast_seen) {
          fast_seen_at_clock = fast_seen;
          stream_looks_then = stream_looks;
        }
      } else if (id != slow_id) {
        ++stream_looks;
      }
    }
    changed.notify_all();
    return start + Duration(elapsed.load());
  };
  SharedPageWalk walk(file_.get(), 2, 2, 0, clock);
  std::thread slow([&] {
    {
      std::lock_guard lock(mutex);
      slow_id = std::this_thread::get_id();
    }
    auto ended = walk.walk(1, [&](const core::PageRecord&, const std::vector<core::Link>&) {
      if (slow_seen % SharedPageWalk::kPagesPerBatch == 0) {
        std::unique_lock lock(mutex);
        const std::size_t ahead = std::min(kPages, slow_seen + kWindowPages);
        const bool more_to_stream = ahead < kPages;
        // (The fast seat reads on past the window only once this one has left the stream.)
        changed.wait(lock, [&] {
          return fast_seen > ahead || (fast_seen == ahead && (!more_to_stream || (fast_seen_at_clock == fast_seen &&
                                                                                  stream_looks > stream_looks_then)));
        });
      }
      elapsed += std::chrono::duration_cast<Duration>(std::chrono::milliseconds(10)).count();
      ++slow_seen;
      return true;
    }, nullptr);
    ASSERT_TRUE(ended && *ended);
  });
  auto ended = walk.walk(0, [&](const core::PageRecord&, const std::vector<core::Link>&) {
    {
      std::lock_guard lock(mutex);
      ++fast_seen;
    }
    changed.notify_all();
    return true;
  }, nullptr);
  slow.join();
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ(fast_seen, kPages);
  EXPECT_EQ(slow_seen, kPages);
  EXPECT_GT(Duration(elapsed.load()), 5 * SharedPageWalk::kStall);
  EXPECT_EQ(walk.left_behind(), 0u);
}

// A seat that stops early leaves at once; the stream goes on for the other.
TEST_F(SharedWalk, ASeatThatStopsLeavesTheOthersReading) {
  SharedPageWalk walk(file_.get(), 2, 2);
  std::thread stops([&] {
    std::size_t n = 0;
    auto ended = walk.walk(1, [&](const core::PageRecord&, const std::vector<core::Link>&) { return ++n < 5; },
                           nullptr);
    ASSERT_TRUE(ended && *ended);
    EXPECT_EQ(**ended, SharedPageWalk::End::stopped);
  });
  std::size_t seen = 0;
  auto ended = walk.walk(0, [&](const core::PageRecord&, const std::vector<core::Link>&) { return ++seen > 0; },
                         nullptr);
  stops.join();
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ(seen, 3 * SharedPageWalk::kWindowBatches * SharedPageWalk::kPagesPerBatch);
}

// When the stream's thread cannot start, every seat's walk fails with the
// reason, the seat that started it and the one that came while it tried
// alike: none waits for a stream that never comes.
TEST_F(SharedWalk, AStreamThatCannotStartFailsEverySeat) {
  core::async::FailedThreadStarts failing("the shared page read");
  SharedPageWalk walk(file_.get(), 2, 2);
  const auto visit = [](const core::PageRecord&, const std::vector<core::Link>&) { return true; };
  std::optional<store::StoreResult<SharedPageWalk::End>> other;
  std::thread second([&] { other = walk.walk(1, visit, nullptr); });
  auto first = walk.walk(0, visit, nullptr);
  second.join();
  EXPECT_EQ(failing.failed(), 1u);
  for (const auto* ended : {&first, &other}) {
    ASSERT_TRUE(*ended);
    ASSERT_FALSE(**ended);
    EXPECT_EQ((**ended).error().message,
              "could not start a thread for the shared page read: Resource temporarily unavailable");
  }
}

TEST(SharedWalkWithoutAFile, EveryWalkReadsForItself) {
  SharedPageWalk walk(nullptr, 1, 1);
  EXPECT_FALSE(walk.walk(0, [](const core::PageRecord&, const std::vector<core::Link>&) { return true; }, nullptr));
}

}  // namespace
}  // namespace quarnel::plugins
