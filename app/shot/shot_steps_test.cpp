/*
 * Drives the staging steps one at a time against a real main window over a demo backend, and
 * checks what each leaves behind: backend calls, crawl screen state, widget sizes, files or a line
 * on standard error. The fixture builds the backend, then the window on it, and waits for the
 * first filter counts, so a step meets a filled screen. What a step starts on the background
 * executor or through the event loop has to be waited for before it is checked.
 */
#include "app/shot/shot_steps.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSplitter>
#include <QTest>
#include <filesystem>
#include <mutex>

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

// The demo backend whose settings cannot be stored, with its MCP starts
// counted and the exports it is asked for noted.
class StagingBackend : public demo::DemoBackend {
 public:
  StagingBackend() : demo::DemoBackend(std::make_shared<demo::InstantDemoClock>()) {}
  using demo::DemoBackend::save_settings;
  // An override hides the base's other overloads of the same name, which the using-declaration
  // above keeps callable. Storing fails whatever the settings hold, so a step must get its work
  // done without it.
  Failable<void> save_settings(const DesktopSettings&, const DesktopSettings&) override {
    return core::fail(std::string("settings.json: read-only file system"));
  }
  // Counted before the call is passed on, so a start that fails counts too.
  Failable<McpServerStatus> start_mcp_server() override {
    ++mcp_starts;
    return demo::DemoBackend::start_mcp_server();
  }
  // Exports run on the background executor.
  Failable<std::uint64_t> export_tab(const std::string& filter_id, const std::string& path) override {
    // Noted before the export runs: a test that sees the line knows the job has begun, not that
    // its file is complete.
    note("tab " + filter_id + " " + path);
    return demo::DemoBackend::export_tab(filter_id, path);
  }
  Failable<std::uint64_t> export_broken_links(const store::BrokenLinkQuery& query, const std::string& path) override {
    note("broken " + std::to_string(static_cast<int>(query.filter)) + " " + path);
    return demo::DemoBackend::export_broken_links(query, path);
  }
  // Returns a copy made under the lock, because the test polls on the UI thread while an executor
  // thread may be appending.
  std::vector<std::string> exports() {
    std::lock_guard lock(mutex_);
    return exports_;
  }
  int mcp_starts = 0;

 private:
  void note(std::string line) {
    std::lock_guard lock(mutex_);
    exports_.push_back(std::move(line));
  }
  std::mutex mutex_;
  std::vector<std::string> exports_;
};

class ShotSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the language before the window is built, whatever an earlier test in the process left
    // current.
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<StagingBackend>();
    window_ = std::make_unique<MainWindow>(backend_, "");
    window_->resize(1480, 920);
    window_->show();
    // qWaitFor runs the event loop, so answers queued to the UI thread can arrive. A fatal failure
    // here keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen()->filter_counts.empty(); }, 10000));
  }
  void step(const std::string& key, const std::string& value) { apply_shot_step(key, value, *root(), *window_); }
  QuarnelApp* root() const { return window_->root(); }
  screens::CrawlScreen* screen() const { return root()->crawl_screen(); }

  std::shared_ptr<StagingBackend> backend_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ShotSteps, ExportViewExportsTheBrokenLinksWhileThatViewShows) {
  testing::TempDir dir;
  const std::string file = (dir.path() / "broken.csv").string();
  // The order matters: this step brings up the broken-links view, and the export step that follows
  // exports the view it finds showing.
  step("broken", "client_error");
  step("exportview", file);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !backend_->exports().empty(); }, 20000));
  // The wait above ends when the export is noted, so this one lets the job finish writing before
  // the folder goes.
  ui::background_executor()->waitForDone();
  const auto client_error = static_cast<int>(store::BrokenLinkFilter::client_error);
  // Comparing the whole list also catches a second export or a tab export made by mistake.
  EXPECT_EQ(backend_->exports(), std::vector<std::string>{"broken " + std::to_string(client_error) + " " + file});
}

TEST_F(ShotSteps, SelectReadsTheScriptsNumbersAndSaysWhetherTheRowsRecordIsLoaded) {
  // Without row 2 loaded, "record present = true" would depend on timing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen()->pages_table()->row(2) != nullptr; }, 10000));
  const std::pair<const char*, const char*> cases[] = {
      {"+2", "select row 2: record present = true\n"},
      {"2", "select row 2: record present = true\n"},
      // Not a number: the first row.
      {"-2", "select row 0: record present = true\n"},
      {"2x", "select row 0: record present = true\n"},
      {"", "select row 0: record present = true\n"},
      {"900000", "select row 900000: record present = false\n"},
  };
  for (const auto& [value, line] : cases) {
    ::testing::internal::CaptureStderr();
    step("select", value);
    // The toolkit may write its own warnings beside the step's line.
    const std::string written = ::testing::internal::GetCapturedStderr();
    // Cuts out one line with its newline: from at, the count is the newline's position + 1 - at.
    // If no newline follows, the comparison fails, since each expected line ends in one.
    const std::size_t at = written.find("select row");
    ASSERT_NE(at, std::string::npos) << value << ": " << written;
    EXPECT_EQ(written.substr(at, written.find('\n', at) + 1 - at), line) << value;
  }
}

TEST_F(ShotSteps, CrawlScreenStepsTakeAPlusSignBeforeTheirNumber) {
  step("dtab", "+3");
  EXPECT_EQ(screen()->detail_tab, 3);
  // A sign without digits gives 0. Tab 3 was chosen first, so the 0 is a change made by this step.
  step("dtab", "+");
  EXPECT_EQ(screen()->detail_tab, 0);
  step("demo", "+40");
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen()->pages_table()->total_rows() > 0 && !screen()->refreshing; }, 10000));
  EXPECT_LE(screen()->pages_table()->total_rows(), 40u);
}

TEST_F(ShotSteps, McpStartsTheServerEvenWhenTheSwitchCannotBeStored) {
  step("mcp", "");
  EXPECT_EQ(backend_->mcp_starts, 1);
}

TEST_F(ShotSteps, DemoRestartsTheCrawlAndReloadsTheGridAndTheCounts) {
  const std::uint64_t generation = screen()->pages_table()->generation();
  step("demo", "40");
  // Read without running the event loop in between, so the reload must have begun inside the step
  // itself.
  EXPECT_GT(screen()->pages_table()->generation(), generation);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen()->pages_table()->total_rows() > 0 && !screen()->refreshing; }, 10000));
  EXPECT_LE(screen()->pages_table()->total_rows(), 40u);
}

TEST_F(ShotSteps, FitAnythingButAiFitsTheShownTable) {
  QHeaderView* header = root()->crawl_view()->grid()->horizontalHeader();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen()->pages_table()->row(0) != nullptr; }, 10000));
  // The address column fits its addresses, far wider than 100 px.
  for (const char* value : {"", "cols", "grid"}) {
    // Narrowed again on each pass, or the width left by the previous value would satisfy the
    // check.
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
  // Starts the right panel at 650 px and keeps the sum of both sides, so the step has a width to
  // change.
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
  // Runs the event loop briefly, so answers the finished jobs queued to the UI thread are handled
  // while the window still exists.
  QTest::qWait(20);
}

}  // namespace
}  // namespace quarnel::app::shot
