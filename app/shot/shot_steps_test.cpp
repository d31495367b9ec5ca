#include "app/shot/shot_steps.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSplitter>
#include <QTest>
#include <filesystem>

#include "app/backend/demo/demo_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/right/right_panel.h"
#include "app/screens/crawl/table/url_grid_view.h"
#include "app/ui/background_executor.h"
#include "app/window/main_window.h"
#include "app/window/root_view.h"
#include "testing/temp_dir.h"

namespace quarnel::app::shot {
namespace {

class ShotSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
    window_ = std::make_unique<MainWindow>(backend_, "");
    window_->resize(1480, 920);
    window_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen()->filter_counts.empty(); }, 10000));
  }
  void step(const std::string& key, const std::string& value) { apply_shot_step(key, value, *root(), *window_); }
  QuarnelApp* root() const { return window_->root(); }
  screens::CrawlScreen* screen() const { return root()->crawl_screen(); }

  std::shared_ptr<demo::DemoBackend> backend_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ShotSteps, DemoRestartsTheCrawlAndReloadsTheGridAndTheCounts) {
  const std::uint64_t generation = screen()->pages_table()->generation();
  step("demo", "40");
  EXPECT_GT(screen()->pages_table()->generation(), generation);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen()->pages_table()->total_rows() > 0 && !screen()->refreshing; }, 10000));
  EXPECT_LE(screen()->pages_table()->total_rows(), 40u);
}

TEST_F(ShotSteps, FitAnythingButAiFitsTheShownTable) {
  QHeaderView* header = root()->crawl_view()->grid()->horizontalHeader();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen()->pages_table()->row(0) != nullptr; }, 10000));
  // The address column fits its addresses, far wider than 100 px.
  for (const char* value : {"", "cols", "grid"}) {
    header->resizeSection(0, 100);
    ASSERT_EQ(header->sectionSize(0), 100);
    step("fit", value);
    EXPECT_GT(header->sectionSize(0), 200) << value;
  }
}

TEST_F(ShotSteps, FitRightGivesTheRightPanelItsNaturalWidth) {
  auto* split = root()->crawl_view()->findChild<QSplitter*>("crawl-hsplit");
  ASSERT_NE(split, nullptr);
  const int total = split->sizes()[0] + split->sizes()[1];
  split->setSizes({total - 650, 650});
  step("fitright", "");
  EXPECT_EQ(split->sizes()[1],
            static_cast<int>(screens::right_panel_natural_width(screen()->has_log_data, root()->crawl_view()->font())));
}

TEST_F(ShotSteps, ExportViewAndExportAllWriteWhereTheScriptSays) {
  testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "view.csv";
  step("exportview", file.string());
  const std::filesystem::path folder = dir.path() / "tabs";
  std::filesystem::create_directory(folder);
  step("exportall", folder.string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(file); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::is_empty(folder); }, 20000));
  EXPECT_GT(std::filesystem::file_size(file), 0u);
  // Both jobs end before their folder goes.
  ui::background_executor()->waitForDone();
  QTest::qWait(20);
}

}  // namespace
}  // namespace quarnel::app::shot
