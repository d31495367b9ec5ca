// Golden pictures of the history, URL list, snippet preview, compare,
// visualisation (both views) and plug-ins screens on the demo backend, in
// English and the accented pseudo-locale, drawn by the program's own
// screenshot mode. `make update-goldens` rewrites them after a deliberate
// change of the look.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "app/shot/picture_difference.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace {

struct ScreenShot {
  const char* name;
  const char* steps;  // staging before the picture
};

// The layout settles in about 150 worker cycles; the waits leave room for a loaded machine.
constexpr ScreenShot kShots[] = {
    {"history", "screen=history;wait=600"},
    {"list",
     "screen=list;click=900,400;type=https://outdoor.example/;key=Return;type=outdoor.example/"
     "x;wait=300"},
    {"serp", "screen=serp;wait=800"},
    {"compare", "screen=compare;wait=600;compare=1,0;wait=800"},
    {"visualise-links", "screen=visualise;wait=6000"},
    {"visualise-dirs", "vmode=dirs;screen=visualise;wait=6000"},
    {"plugins", "screen=plugins;wait=400"},
};

void PrintTo(const ScreenShot& shot, std::ostream* out) {
  *out << shot.name;
}

class ScreenGolden : public ::testing::TestWithParam<std::pair<ScreenShot, const char*>> {};

TEST_P(ScreenGolden, MatchesItsPicture) {
  const auto [shot_of, lang] = GetParam();
  const std::string name = std::string(shot_of.name) + "-light-" + lang;
  quarnel::testing::TempDir dir;
  auto run = quarnel::testing::run_program(
      {"env", "-u", "QUARNEL_SHOT_SIZE", "-u", "QUARNEL_SHOT_MAXIMIZED",
       "QT_QPA_PLATFORM=offscreen", "QT_SCALE_FACTOR=1", "QUARNEL_BACKEND=mock",
       std::string("QUARNEL_LANG=") + lang, "QUARNEL_SCREENSHOT=" + dir.path().string(),
       std::string("QUARNEL_SCRIPT=theme=light;") + shot_of.steps + ";shot=" + name + ";quit",
       QUARNEL_BINARY});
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
  const auto d = quarnel::app::shot::picture_difference(taken, expected);
  ASSERT_TRUE(d.same_size) << taken.width() << "x" << taken.height();
  EXPECT_LE(d.share, quarnel::app::shot::kPixelShare)
      << name << ": " << d.share * 100 << "% of pixels differ; the new picture is " << shot
      << " (kept only while the test runs)";
}

std::vector<std::pair<ScreenShot, const char*>> all_shots() {
  std::vector<std::pair<ScreenShot, const char*>> out;
  for (const ScreenShot& s : kShots) {
    out.emplace_back(s, "en");
    out.emplace_back(s, "xx");
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(ScreensAndLanguages, ScreenGolden, ::testing::ValuesIn(all_shots()),
                         [](const auto& info) {
                           std::string name =
                               std::string(info.param.first.name) + "_" + info.param.second;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
