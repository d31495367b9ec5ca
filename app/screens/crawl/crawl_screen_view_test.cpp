#include "app/screens/crawl/crawl_screen_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "app/backend/demo/demo_backend.h"
#include "app/shot/golden_compare.h"
#include "app/window/main_window.h"
#include "app/window/theme.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/window/root_view.h"
#include "app/screens/crawl/right/right_panel.h"
#include "app/screens/crawl/table/url_grid_view.h"

namespace quarnel::app::screens {
namespace {

class CrawlScreenWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
    window_ = std::make_unique<QWidget>();
    window_->resize(1480, 920);
    root_ = new QuarnelApp(backend_, window_.get());
    root_->resize(1480, 920);
    window_->show();
  }
  void TearDown() override { window_.reset(); }

  std::shared_ptr<demo::DemoBackend> backend_;
  std::unique_ptr<QWidget> window_;
  QuarnelApp* root_ = nullptr;
};

TEST_F(CrawlScreenWidgets, EnterInTheUrlInputStartsACrawlFollowedToFinished) {
  CrawlScreen* screen = root_->crawl_screen();
  CrawlScreenView* view = root_->crawl_view();
  QLineEdit* input = view->url_field();
  ASSERT_NE(input, nullptr);
  input->setFocus();
  QTest::keyClicks(input, "example.com");
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_TRUE(screen->starting);
  auto* start = view->findChild<QAbstractButton*>("start");
  ASSERT_NE(start, nullptr);
  view->render();
  EXPECT_FALSE(start->isEnabled());  // Starting…
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->crawl_id.has_value(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->crawl_state == CrawlState::finished; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->pages_table()->row(0) != nullptr; }, 10000));
  EXPECT_EQ(backend_->recent_urls().front(), "https://example.com");
  view->render();
  EXPECT_EQ(start->text().toStdString(), "Start");
  // The finished crawl's rows are browsable: a row's detail loads.
  view->grid()->selectRow(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->detail && screen->detail->record; }, 10000));
  EXPECT_EQ(screen->detail->address, screen->pages_table()->row(0)->url);
}

// The right panel waits for the first counts rather than being built with
// zeros and again as soon as they arrive.
TEST_F(CrawlScreenWidgets, TheRightPanelIsFirstBuiltWithTheFirstCounts) {
  CrawlScreen* screen = root_->crawl_screen();
  CrawlScreenView* view = root_->crawl_view();
  ASSERT_TRUE(screen->show_right_panel);
  ASSERT_TRUE(screen->refreshing);
  view->render();
  EXPECT_EQ(view->findChild<QWidget*>("right-panel"), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->filter_counts.empty(); }, 10000));
  view->render();
  EXPECT_NE(view->findChild<QWidget*>("right-panel"), nullptr);
}

TEST_F(CrawlScreenWidgets, ADoubleClickOnTheRightDividerRestoresTheNaturalWidth) {
  CrawlScreenView* view = root_->crawl_view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !root_->crawl_screen()->filter_counts.empty(); }, 10000));
  view->render();
  auto* split = view->findChild<QSplitter*>("crawl-hsplit");
  ASSERT_NE(split, nullptr);
  const int total = split->sizes()[0] + split->sizes()[1];
  split->setSizes({total - 600, 600});
  const int natural = static_cast<int>(right_panel_natural_width(root_->crawl_screen()->has_log_data, view->font()));
  ASSERT_NE(split->sizes()[1], natural);
  QSplitterHandle* handle = split->handle(1);
  QTest::mouseDClick(handle, Qt::RightButton);
  EXPECT_EQ(split->sizes()[1], 600);  // another button changes nothing
  QTest::mouseDClick(handle, Qt::LeftButton);
  EXPECT_EQ(split->sizes()[1], natural);
  EXPECT_EQ(split->sizes()[0] + split->sizes()[1], total);
  EXPECT_GE(natural, 340);
  EXPECT_LE(natural, 680);
}

TEST_F(CrawlScreenWidgets, EmptyPagesByCrawlSearchAndTab) {
  EXPECT_EQ(empty_page_for(false, false, false, 0), EmptyPage::start);
  EXPECT_EQ(empty_page_for(false, true, false, 0), EmptyPage::no_match);
  EXPECT_EQ(empty_page_for(true, false, true, 27), EmptyPage::needs_rendering);
  EXPECT_EQ(empty_page_for(true, false, true, 0), EmptyPage::empty);
  EXPECT_EQ(empty_page_for(true, true, true, 15), EmptyPage::no_match);
}

// A data folder without a crawl: the demo's pages, cleared, and no crawl id.
class NoCrawlBackend : public demo::DemoBackend {
 public:
  NoCrawlBackend() : demo::DemoBackend(demo::fixed_demo_clock()) { clear_crawl(); }
  std::optional<std::string> current_crawl_id() const override { return std::nullopt; }
};

class CrawlGoldenStartPage : public ::testing::TestWithParam<const char*> {};

// The start page as a first run shows it, drawn with the program's pinned font.
TEST_P(CrawlGoldenStartPage, MatchesItsPicture) {
  const std::string lang = GetParam();
  register_translations();
  set_current_locale(lang);
  apply_theme(ThemeMode::Light, std::nullopt);
  const QFont before = QApplication::font();
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(14);
  QApplication::setFont(font);
  QApplication::setCursorFlashTime(0);
  {
    MainWindow window(std::make_shared<NoCrawlBackend>(), "");
    style_window(&window);
    window.resize(1480, 920);
    window.show();
    CrawlScreen* screen = window.root()->crawl_screen();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return !screen->refreshing && !screen->pages_table()->loading() &&
             window.root()->crawl_view()->findChild<QWidget*>("start-page") != nullptr;
    }, 10000));
    QTest::qWait(300);
    window.root()->crawl_view()->render();
    QApplication::processEvents();
    const QImage taken = window.grab().toImage();
    const std::string name = "crawl-start-light-" + lang;
    const std::filesystem::path golden = std::filesystem::path(QUARNEL_GOLDENS_DIR) / (name + ".png");
    if (std::getenv("QUARNEL_UPDATE_GOLDENS") != nullptr) {
      ASSERT_TRUE(taken.save(QString::fromStdString(golden.string())));
      QApplication::setFont(before);
      GTEST_SKIP() << "rewrote " << golden;
    }
    const QImage expected(QString::fromStdString(golden.string()));
    ASSERT_FALSE(expected.isNull()) << golden << " is missing: run make update-goldens";
    const golden::Difference d = golden::compare(taken, expected);
    ASSERT_TRUE(d.same_size) << taken.width() << "x" << taken.height();
    const std::filesystem::path kept = std::filesystem::temp_directory_path() / (name + ".png");
    if (d.share > golden::kPixelShare) taken.save(QString::fromStdString(kept.string()));
    EXPECT_LE(d.share, golden::kPixelShare) << name << ": " << d.share * 100 << "% differ; see " << kept;
  }
  QApplication::setFont(before);
  set_current_locale("en");
}

INSTANTIATE_TEST_SUITE_P(Languages, CrawlGoldenStartPage, ::testing::Values("en", "xx"));

}  // namespace
}  // namespace quarnel::app::screens
