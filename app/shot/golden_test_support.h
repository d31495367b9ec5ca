// The golden-picture check the desktop's picture tests share: the program is
// run in screenshot mode on the demo backend (pinned fonts, scale 1, a
// steady caret and the demo's fixed clock make every run draw the same
// pixels), the script's staging ends in one shot, and the picture is compared
// with the golden one, or replaces it while QUARNEL_UPDATE_GOLDENS is set
// (`make update-goldens`). Tests only: it asserts with GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/shot/golden_compare.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::app::shot {

inline void expect_golden_picture(const std::string& binary, const std::filesystem::path& goldens,
                                  const std::string& name, const std::string& lang,
                                  const std::string& staging) {
  quarnel::testing::TempDir dir;
  auto run = quarnel::testing::run_program(
      {"env", "-u", "QUARNEL_SHOT_SIZE", "-u", "QUARNEL_SHOT_MAXIMIZED",
       "QT_QPA_PLATFORM=offscreen", "QT_SCALE_FACTOR=1", "QUARNEL_BACKEND=mock",
       "QUARNEL_LANG=" + lang, "QUARNEL_SCREENSHOT=" + dir.path().string(),
       "QUARNEL_SCRIPT=" + staging + ";shot=" + name + ";quit", binary});
  ASSERT_TRUE(static_cast<bool>(run));
  ASSERT_EQ(run->exit_code, 0) << run->output;
  const std::filesystem::path shot = dir.path() / (name + ".png");
  const QImage taken(QString::fromStdString(shot.string()));
  ASSERT_FALSE(taken.isNull()) << run->output;
  const std::filesystem::path golden = goldens / (name + ".png");
  if (std::getenv("QUARNEL_UPDATE_GOLDENS") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "rewrote " << golden;
  }
  const QImage expected(QString::fromStdString(golden.string()));
  ASSERT_FALSE(expected.isNull()) << golden << " is missing: run make update-goldens";
  const golden::Difference d = golden::compare(taken, expected);
  ASSERT_TRUE(d.same_size) << taken.width() << "x" << taken.height();
  EXPECT_LE(d.share, golden::kPixelShare) << name << ": " << d.share * 100
                                  << "% of pixels differ; the new picture is " << shot
                                  << " (kept only while the test runs)";
}

}  // namespace quarnel::app::shot
