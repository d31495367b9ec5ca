// Golden pictures of the settings sections (both themes), the twelve pages
// of the crawl configuration, the download screen with a running job, the
// scheduler with a change summary and the about section in each update
// state, in English and the accented pseudo-locale. The program stages each
// screen with its screenshot script on the demo backend; HOME and the
// temporary folder are fixed so that the paths it shows are the same on
// every machine. `make update-goldens` rewrites the pictures after a
// deliberate change of the look.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shot/golden_compare.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace {

struct Golden {
  std::string name;
  std::string script;  // the staging steps before the shot
  // Parts that move while the picture is taken (a running job's figures).
  std::vector<QRect> moving;
};

void PrintTo(const Golden& golden, std::ostream* out) { *out << golden.name; }

std::vector<Golden> goldens() {
  std::vector<Golden> out;
  const std::pair<const char*, const char*> sections[] = {
      {"appearance", "appearance"},   {"rendering", "rendering"},     {"mcp", "mcp server"},
      {"cli", "cli"},                 {"background", "background service"}, {"data", "data & storage"},
      {"defaults", "crawl defaults"}, {"about", "about and updates"}};
  for (const char* lang : {"en", "xx"}) {
    for (const char* theme : {"light", "dark"}) {
      for (const auto& [short_name, section] : sections) {
        out.push_back({std::string("settings-") + short_name + "-" + theme + "-" + lang,
                       std::string("theme=") + theme + ";screen=settings;ssec=" + section + ";wait=500", {}});
      }
    }
    for (int page = 0; page < 12; ++page) {
      out.push_back({"config-" + std::to_string(page) + "-" + lang,
                     "theme=light;config=" + std::to_string(page) + ";wait=400", {}});
    }
    // The job's bar, figures and current file move with time; its title,
    // state and buttons do not.
    out.push_back({std::string("download-") + lang,
                   "theme=light;screen=download;dl=url:https://www.northwind-outdoor.example/;"
                   "mirror=https://www.northwind-outdoor.example/;wait=800",
                   {QRect(830, 150, 640, 62)}});
    out.push_back({std::string("scheduler-") + lang, "theme=light;screen=scheduler;wait=500", {}});
    // The update states of the about section, staged before the screen is
    // switched to, since the switch is what redraws it.
    for (const char* state : {"ready", "downloading", "failed:checksum", "nofeed"}) {
      std::string short_state = state;
      short_state = short_state.substr(0, short_state.find(':'));
      out.push_back({"settings-updates-" + short_state + "-" + lang,
                     std::string("theme=light;updates=") + state + ";screen=settings;ssec=about and updates;wait=500",
                     {}});
    }
  }
  return out;
}

class ShellGoldenScreens : public ::testing::TestWithParam<Golden> {};

TEST_P(ShellGoldenScreens, MatchesItsPicture) {
  const Golden& golden = GetParam();
  const std::string lang = golden.name.substr(golden.name.rfind('-') + 1);
  quarnel::testing::TempDir dir;
  auto run = quarnel::testing::run_program(
      {"env", "-u", "QUARNEL_SHOT_SIZE", "-u", "QUARNEL_SHOT_MAXIMIZED", "-u", "XDG_CONFIG_HOME", "-u",
       "XDG_DOWNLOAD_DIR", "QT_QPA_PLATFORM=offscreen", "QT_SCALE_FACTOR=1", "QUARNEL_BACKEND=mock",
       "HOME=/home/quarnel", "TMPDIR=/tmp", "QUARNEL_LANG=" + lang, "QUARNEL_SCREENSHOT=" + dir.path().string(),
       "QUARNEL_SCRIPT=" + golden.script + ";shot=" + golden.name + ";quit", QUARNEL_BINARY});
  ASSERT_TRUE(static_cast<bool>(run));
  ASSERT_EQ(run->exit_code, 0) << run->output;
  const std::filesystem::path shot = dir.path() / (golden.name + ".png");
  const QImage taken(QString::fromStdString(shot.string()));
  ASSERT_FALSE(taken.isNull()) << run->output;
  const std::filesystem::path expected_path = std::filesystem::path(QUARNEL_GOLDENS_DIR) / (golden.name + ".png");
  if (std::getenv("QUARNEL_UPDATE_GOLDENS") != nullptr) {
    std::filesystem::create_directories(expected_path.parent_path());
    std::filesystem::copy_file(shot, expected_path, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "rewrote " << expected_path;
  }
  const QImage expected(QString::fromStdString(expected_path.string()));
  ASSERT_FALSE(expected.isNull()) << expected_path << " is missing: run make update-goldens";
  const quarnel::app::golden::Difference difference = quarnel::app::golden::compare(taken, expected, golden.moving);
  ASSERT_TRUE(difference.same_size) << golden.name;
  EXPECT_LE(difference.share, quarnel::app::golden::kPixelShare)
      << golden.name << ": " << difference.share * 100 << "% of pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Screens, ShellGoldenScreens, ::testing::ValuesIn(goldens()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
