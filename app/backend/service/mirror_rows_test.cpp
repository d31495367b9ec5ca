#include "app/backend/service/mirror_rows.h"

#include <gtest/gtest.h>

namespace quarnel::app {
namespace {

service::MirrorJob job(service::MirrorJobStatus status, std::uint64_t files, std::uint64_t queued) {
  service::MirrorJob j;
  j.id = "abc";
  j.status = status;
  j.options.urls = {"https://s.test/"};
  j.progress = {files, files * 10, queued};
  return j;
}

TEST(MirrorRows, PercentAndStateByStatus) {
  using S = service::MirrorJobStatus;
  const std::tuple<S, std::uint64_t, std::uint64_t, float, std::uint8_t> cases[] = {
      {S::running, 3, 1, 75.0f, 1},  {S::running, 3, 0, 99.0f, 1},   {S::running, 0, 0, 0.0f, 1},
      {S::completed, 0, 0, 100.0f, 2}, {S::cancelled, 1, 3, 25.0f, 3}, {S::interrupted, 2, 0, 100.0f, 3},
      {S::failed, 0, 0, 0.0f, 4},
  };
  for (const auto& [status, files, queued, percent, state] : cases) {
    const MirrorJobRow row = build_mirror_job_row(job(status, files, queued), "");
    EXPECT_FLOAT_EQ(row.percent, percent) << static_cast<int>(status) << " " << files << "/" << queued;
    EXPECT_EQ(row.state, state);
  }
}

TEST(MirrorRows, TargetErrorAndOfflineIndex) {
  service::MirrorJob three = job(service::MirrorJobStatus::interrupted, 1, 1);
  three.options.urls = {"https://a.test/", "https://b.test/", "https://c.test/"};
  three.options.directory_prefix = "/tmp/site";
  MirrorJobRow row = build_mirror_job_row(three, "saving a.html");
  EXPECT_EQ(row.target, "https://a.test/ (+2 more)");
  EXPECT_EQ(row.folder, "/tmp/site");
  EXPECT_EQ(row.activity, "saving a.html");
  EXPECT_EQ(row.error, std::string(kInterruptedDownload));
  EXPECT_FALSE(row.offline_index);

  service::MirrorJob done = job(service::MirrorJobStatus::failed, 1, 0);
  done.options.urls.clear();
  done.error = "network down";
  done.report = mirror::MirrorReport{};
  EXPECT_FALSE(build_mirror_job_row(done, "").offline_index);
  done.report->root_index_path = "/tmp/site/index.html";
  row = build_mirror_job_row(done, "");
  EXPECT_EQ(row.target, "");
  EXPECT_EQ(row.error, "network down");
  EXPECT_EQ(row.offline_index, "/tmp/site/index.html");
}

}  // namespace
}  // namespace quarnel::app
