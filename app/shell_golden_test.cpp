// Golden pictures of the empty shell in both themes and in English and the
// accented pseudo-locale: pinned fonts, scale 1, a steady caret and the demo
// backend's fixed clock make every run draw the same pixels. `make
// update-goldens` rewrites them after a deliberate change of the look.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace {

struct Difference {
  bool same_size = false;
  double share = 1;  // of pixels whose channels differ by more than the tolerance
};

// Anti-aliased edges may move by a shade between font rasteriser builds.
constexpr int kChannelTolerance = 24;
constexpr double kPixelShare = 0.002;

Difference compare(const QImage& a, const QImage& b) {
  Difference d;
  if (a.size() != b.size()) return d;
  d.same_size = true;
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
  const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
  std::uint64_t off = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < x.width(); ++i) {
      int worst = 0;
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(p[4 * i + c]) - int(q[4 * i + c])));
      off += worst > kChannelTolerance;
    }
  }
  d.share = double(off) / (double(x.width()) * x.height());
  return d;
}

class ShellGolden : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(ShellGolden, MatchesItsPicture) {
  const auto [theme, lang] = GetParam();
  const std::string name = std::string("shell-") + theme + "-" + lang;
  quarnel::testing::TempDir dir;
  auto run = quarnel::testing::run_program(
      {"env", "-u", "QUARNEL_SHOT_SIZE", "-u", "QUARNEL_SHOT_MAXIMIZED", "QT_QPA_PLATFORM=offscreen",
       "QT_SCALE_FACTOR=1", "QUARNEL_BACKEND=mock", std::string("QUARNEL_LANG=") + lang,
       "QUARNEL_SCREENSHOT=" + dir.path().string(),
       std::string("QUARNEL_SCRIPT=theme=") + theme + ";wait=200;shot=" + name + ";quit", QUARNEL_BINARY});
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
  const Difference d = compare(taken, expected);
  ASSERT_TRUE(d.same_size) << taken.width() << "x" << taken.height();
  EXPECT_LE(d.share, kPixelShare) << name << ": " << d.share * 100 << "% of pixels differ; the new picture is "
                                  << shot << " (kept only while the test runs)";
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ShellGolden,
                         ::testing::Values(std::pair{"light", "en"}, std::pair{"dark", "en"}, std::pair{"light", "xx"},
                                           std::pair{"dark", "xx"}),
                         [](const auto& info) { return std::string(info.param.first) + "_" + info.param.second; });

}  // namespace
