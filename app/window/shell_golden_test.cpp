// Golden pictures of the empty shell in both themes, in English, the
// accented pseudo-locale and three translations: pinned fonts, scale 1, a
// steady caret and the demo backend's fixed clock make every run draw the
// same pixels. `make update-goldens` rewrites them after a deliberate change
// of the look.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/shot/golden_compare.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace {

using quarnel::app::golden::compare;
using quarnel::app::golden::Difference;
using quarnel::app::golden::kPixelShare;

// The picture taken matches its golden one, or rewrites it when asked to.
void expect_golden(const std::filesystem::path& shot, const std::string& name, const std::string& output) {
  const QImage taken(QString::fromStdString(shot.string()));
  ASSERT_FALSE(taken.isNull()) << output;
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
  expect_golden(dir.path() / (name + ".png"), name, run->output);
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ShellGolden,
                         ::testing::Values(std::pair{"light", "en"}, std::pair{"dark", "en"}, std::pair{"light", "xx"},
                                           std::pair{"dark", "xx"}, std::pair{"light", "de"},
                                           std::pair{"light", "ja"}, std::pair{"light", "pl"}),
                         [](const auto& info) { return std::string(info.param.first) + "_" + info.param.second; });

// A dialog of many texts, the keyboard shortcuts, in the languages whose
// texts run longest or use another script.
class DialogGolden : public ::testing::TestWithParam<const char*> {};

TEST_P(DialogGolden, MatchesItsPicture) {
  const std::string lang = GetParam();
  const std::string name = "dialog-shortcuts-light-" + lang;
  quarnel::testing::TempDir dir;
  auto run = quarnel::testing::run_program(
      {"env", "-u", "QUARNEL_SHOT_SIZE", "-u", "QUARNEL_SHOT_MAXIMIZED", "QT_QPA_PLATFORM=offscreen",
       "QT_SCALE_FACTOR=1", "QUARNEL_BACKEND=mock", "QUARNEL_LANG=" + lang, "QUARNEL_SCREENSHOT=" + dir.path().string(),
       "QUARNEL_SCRIPT=theme=light;wait=200;dialog=shortcuts;wait=300;shot=" + name + ";quit", QUARNEL_BINARY});
  ASSERT_TRUE(static_cast<bool>(run));
  ASSERT_EQ(run->exit_code, 0) << run->output;
  expect_golden(dir.path() / (name + ".png"), name, run->output);
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogGolden, ::testing::Values("en", "de", "ja", "pl"));

// The crawl screen on the demo crawl: finished with the right panel and a
// row's detail, the filter bar on a finding filter with the findings list,
// and the detail tabs with another tab chosen.
struct CrawlScene {
  const char* name;
  const char* theme;
  const char* lang;
  const char* steps;
};

class CrawlGolden : public ::testing::TestWithParam<CrawlScene> {};

// The data-import scene reads this file from one fixed path, since the
// dialog shows the path and the picture must not depend on the checkout.
constexpr const char* kImportFixture = "/tmp/quarnel-goldens/gsc.csv";

void stage_import_fixture() {
  const std::filesystem::path target(kImportFixture);
  std::filesystem::create_directories(target.parent_path());
  // Copied aside and renamed, so a scene running beside never reads half a file.
  const std::filesystem::path part = target.string() + "." + std::to_string(::getpid());
  std::filesystem::copy_file(std::filesystem::path(QUARNEL_GOLDENS_DIR) / ".." / "imports" / "gsc.csv", part,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(part, target);
}

TEST_P(CrawlGolden, MatchesItsPicture) {
  const CrawlScene scene = GetParam();
  stage_import_fixture();
  const std::string name = std::string("crawl-") + scene.name + "-" + scene.theme + "-" + scene.lang;
  quarnel::testing::TempDir dir;
  auto run = quarnel::testing::run_program(
      {"env", "-u", "QUARNEL_SHOT_SIZE", "-u", "QUARNEL_SHOT_MAXIMIZED", "QT_QPA_PLATFORM=offscreen",
       "QT_SCALE_FACTOR=1", "QUARNEL_BACKEND=mock", std::string("QUARNEL_LANG=") + scene.lang,
       "QUARNEL_SCREENSHOT=" + dir.path().string(),
       std::string("QUARNEL_SCRIPT=theme=") + scene.theme + ";wait=1200;" + scene.steps + ";wait=900;shot=" + name +
           ";quit",
       QUARNEL_BINARY});
  ASSERT_TRUE(static_cast<bool>(run));
  ASSERT_EQ(run->exit_code, 0) << run->output;
  expect_golden(dir.path() / (name + ".png"), name, run->output);
}

constexpr const char* kFinished = "select=3";
constexpr const char* kFilterBar = "tab=page_titles;filter=page_titles.missing;rtab=issues";
constexpr const char* kDetailTabs = "select=3;dtab=8";

INSTANTIATE_TEST_SUITE_P(Scenes, CrawlGolden,
                         ::testing::Values(CrawlScene{"finished", "light", "en", kFinished},
                                           CrawlScene{"finished", "dark", "en", kFinished},
                                           CrawlScene{"finished", "light", "xx", kFinished},
                                           CrawlScene{"finished", "dark", "xx", kFinished},
                                           CrawlScene{"finished", "light", "de", kFinished},
                                           CrawlScene{"finished", "light", "ja", kFinished},
                                           CrawlScene{"finished", "light", "pl", kFinished},
                                           CrawlScene{"filter", "light", "en", kFilterBar},
                                           CrawlScene{"filter", "light", "xx", kFilterBar},
                                           CrawlScene{"detail", "light", "en", kDetailTabs},
                                           CrawlScene{"detail", "light", "xx", kDetailTabs}),
                         [](const auto& info) {
                           return std::string(info.param.name) + "_" + info.param.theme + "_" + info.param.lang;
                         });

// The crawl panels: each detail tab of a selected row, each side table, the
// findings panel and the two import dialogs (the log import also with the
// demo's summary), in English and the pseudo-locale.
constexpr const char* kPanelScenes[][2] = {
    {"detail-properties", "select=3;dtab=0"},
    {"detail-serp", "select=3;dtab=1"},
    {"detail-inlinks", "select=3;dtab=2"},
    {"detail-outlinks", "select=3;dtab=3"},
    {"detail-grade", "select=3;dtab=4"},
    {"detail-phrases", "select=3;dtab=5"},
    {"detail-assets", "select=3;dtab=6"},
    {"detail-schema", "select=3;dtab=7"},
    {"detail-source", "select=3;dtab=9"},
    {"detail-bots", "select=3;dtab=10"},
    // The columns fit the rows on show once they are all in, whatever order
    // the pages and the detail arrived in.
    {"side-broken", "broken=;wait=900;fitcols"},
    {"side-opportunities", "filter=links.internal_link_opportunities"},
    {"side-imported", "imported="},
    {"side-bots", "logs="},
    {"findings", "rtab=issues"},
    {"speed", "rtab=times"},
    {"logs-dialog", "logsimport=/var/log/nginx/access.log"},
    {"logs-summary", "logsimport=/var/log/nginx/access.log;logsrun;wait=1500"},
    {"data-dialog", "importdialog=/tmp/quarnel-goldens/gsc.csv"},
};

std::vector<CrawlScene> panel_scenes() {
  std::vector<CrawlScene> scenes;
  for (const auto& [name, steps] : kPanelScenes) {
    for (const char* lang : {"en", "xx"}) scenes.push_back(CrawlScene{name, "light", lang, steps});
  }
  return scenes;
}

INSTANTIATE_TEST_SUITE_P(Panels, CrawlGolden, ::testing::ValuesIn(panel_scenes()), [](const auto& info) {
  std::string name = std::string(info.param.name) + "_" + info.param.theme + "_" + info.param.lang;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

}  // namespace
