#include "service/status/desktop_records.h"

#include <gtest/gtest.h>

namespace quarnel::service {
namespace {

// The backend's finished jobs wait for the window to take them; when the
// window takes none for a while, the queue stops at 50 and keeps the first.
TEST(FinishedJobs, TheBackendsJobsWaitAtMostFifty) {
  FinishedJobs jobs;
  for (std::uint64_t i = 0; i < kMaxWaitingNotices + 10; ++i) jobs.push_bounded(finished::Crawl{i, true});
  // The window's own jobs are not bounded.
  jobs.push(finished::Compare{true});
  const std::vector<FinishedJob> taken = jobs.take_all();
  ASSERT_EQ(taken.size(), kMaxWaitingNotices + 1);
  EXPECT_EQ(kMaxWaitingNotices, 50u);
  for (std::uint64_t i = 0; i < kMaxWaitingNotices; ++i) {
    EXPECT_EQ(taken[i], FinishedJob(finished::Crawl{i, true})) << i;
  }
  EXPECT_EQ(taken.back(), FinishedJob(finished::Compare{true}));
  // Once taken, there is room again.
  jobs.push_bounded(finished::Download{"s.test", 3, true});
  EXPECT_EQ(jobs.take_all(), (std::vector<FinishedJob>{finished::Download{"s.test", 3, true}}));
}

}  // namespace
}  // namespace quarnel::service
