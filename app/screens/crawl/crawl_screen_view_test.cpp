#include "app/screens/crawl/crawl_screen_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include "app/backend/demo/demo_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/root_view.h"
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

TEST_F(CrawlScreenWidgets, EmptyPagesByCrawlSearchAndTab) {
  EXPECT_EQ(empty_page_for(false, false, false, 0), EmptyPage::start);
  EXPECT_EQ(empty_page_for(false, true, false, 0), EmptyPage::no_match);
  EXPECT_EQ(empty_page_for(true, false, true, 27), EmptyPage::needs_rendering);
  EXPECT_EQ(empty_page_for(true, false, true, 0), EmptyPage::empty);
  EXPECT_EQ(empty_page_for(true, true, true, 15), EmptyPage::no_match);
}

}  // namespace
}  // namespace quarnel::app::screens
