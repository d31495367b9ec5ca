// For the golden-picture tests: runs the desktop program in screenshot mode
// on the demo backend with a script that ends in one shot, and compares the
// picture with the golden of the same name (or rewrites the golden when
// QUARNEL_UPDATE_GOLDENS is set). Pinned fonts, scale 1, a steady caret and
// the demo backend's fixed clock make every run draw the same pixels.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/shot/golden_compare.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::app::test {

// `script` runs before "shot=<name>;quit".
inline void expect_golden(const std::string& name, const std::string& lang, const std::string& script) {
  quarnel::testing::TempDir dir;
  auto run = quarnel::testing::run_program(
      {"env", "-u", "QUARNEL_SHOT_SIZE", "-u", "QUARNEL_SHOT_MAXIMIZED", "QT_QPA_PLATFORM=offscreen",
       "QT_SCALE_FACTOR=1", "QUARNEL_BACKEND=mock", "QUARNEL_LANG=" + lang, "QUARNEL_SCREENSHOT=" + dir.path().string(),
       "QUARNEL_SCRIPT=" + script + ";shot=" + name + ";quit", QUARNEL_BINARY});
  ASSERT_TRUE(static_cast<bool>(run));
  ASSERT_EQ(run->exit_code, 0) << run->output;
  const std::filesystem::path shot = dir.path() / (name + ".png");
  const QImage taken(QString::fromStdString(shot.string()));
  ASSERT_FALSE(taken.isNull()) << run->output;
  const std::filesystem::path golden = std::filesystem::path(QUARNEL_GOLDENS_DIR) / (name + ".png");
  if (std::getenv("QUARNEL_UPDATE_GOLDENS") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "rewrote " << golden;
  }
  const QImage expected(QString::fromStdString(golden.string()));
  ASSERT_FALSE(expected.isNull()) << golden << " is missing: run make update-goldens";
  const golden::Difference d = golden::compare(taken, expected);
  ASSERT_TRUE(d.same_size) << taken.width() << "x" << taken.height();
  EXPECT_LE(d.share, golden::kPixelShare) << name << ": " << d.share * 100 << "% of pixels differ; the new picture is "
                                  << shot << " (kept only while the test runs)";
}

}  // namespace quarnel::app::test
