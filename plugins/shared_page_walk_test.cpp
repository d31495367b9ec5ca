#include "plugins/shared_page_walk.h"

#include <gtest/gtest.h>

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
  static bool never() { return false; }

  testing::TempDir dir_;
  std::shared_ptr<store::CrawlFile> file_;
};

// A seat that has not begun its walk when the others are a window ahead is
// left behind after the grace period; its walk then reads for itself.
TEST_F(SharedWalk, ASeatThatDoesNotBeginIsLeftBehind) {
  SharedPageWalk walk(file_.get(), 2, 2);
  std::size_t seen = 0;
  auto ended = walk.walk(0, [&](const core::PageRecord&, const std::vector<core::Link>&) { return ++seen > 0; }, never);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(*ended);
  EXPECT_EQ(**ended, SharedPageWalk::End::done);
  EXPECT_EQ(seen, 3 * SharedPageWalk::kWindowBatches * SharedPageWalk::kPagesPerBatch);
  EXPECT_FALSE(walk.walk(1, [](const core::PageRecord&, const std::vector<core::Link>&) { return true; }, never));
  // Nor does a seat walk the shared read twice.
  EXPECT_FALSE(walk.walk(0, [](const core::PageRecord&, const std::vector<core::Link>&) { return true; }, never));
}

// A seat waiting for the read stops when its hook runs out of time.
TEST_F(SharedWalk, AWaitingSeatStopsWhenLate) {
  SharedPageWalk walk(file_.get(), 2, 2);
  std::thread slow([&] {
    // Holds the read back: one page, then a long pause inside the walk.
    auto ended = walk.walk(1, [&](const core::PageRecord&, const std::vector<core::Link>&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return false;
    }, never);
    EXPECT_TRUE(ended);
  });
  const auto start = std::chrono::steady_clock::now();
  auto late = [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100); };
  std::size_t seen = 0;
  auto ended = walk.walk(0, [&](const core::PageRecord&, const std::vector<core::Link>&) { return ++seen > 0; }, late);
  slow.join();
  ASSERT_TRUE(ended);
  ASSERT_TRUE(*ended);
  EXPECT_EQ(**ended, SharedPageWalk::End::timed_out);
  EXPECT_LT(seen, 3 * SharedPageWalk::kWindowBatches * SharedPageWalk::kPagesPerBatch);
}

TEST(SharedWalkWithoutAFile, EveryWalkReadsForItself) {
  SharedPageWalk walk(nullptr, 1, 1);
  EXPECT_FALSE(walk.walk(0, [](const core::PageRecord&, const std::vector<core::Link>&) { return true; },
                         [] { return false; }));
}

}  // namespace
}  // namespace quarnel::plugins
