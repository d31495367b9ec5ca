// Closing the main window on the service backend: with a crawl running,
// paused or analysing it asks the question the menu's Quit asks (Cancel keeps
// the window and the crawl, Quit stops and saves the crawl); with none it
// closes at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/backend/service/service_backend_fixture.h"
#include "app/dialogs/confirmation_dialogs.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/window/main_window.h"
#include "app/window/root_view.h"

namespace quarnel::app {
namespace {

ConfirmationDialog* quit_question(QWidget& window) {
  for (auto* dialog : window.findChildren<ConfirmationDialog*>()) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

TEST(ServiceWindowClose, ClosingDuringACrawlAsksTheQuitQuestion) {
  register_translations();
  set_current_locale("en");
  testing::BackendSite env{40, 36, 400};
  MainWindow window(env.backend, std::string());
  window.resize(1480, 920);
  window.show();
  screens::CrawlScreen& screen = *window.root()->crawl_screen();
  screen.url_input = env.server.url("/");
  screen.config.threads = 1;
  screen.start_from_input();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.root()->crawl_state() == CrawlState::running; }, 30000));

  struct Step {
    const char* name;
    CrawlState state;
  };
  for (const Step& step : {Step{"running", CrawlState::running}, Step{"paused", CrawlState::paused}}) {
    SCOPED_TRACE(step.name);
    if (step.state == CrawlState::paused) {
      // Asked again while the pause has not taken: a page in flight can outrun it.
      ASSERT_TRUE(QTest::qWaitFor([&] {
        if (env.backend->crawl_state() == CrawlState::running) env.backend->pause_crawl();
        QTest::qWait(300);
        return window.root()->crawl_state() == CrawlState::paused;
      }, 30000)) << int(env.backend->crawl_state());
      (void)env.backend->take_notices();
    }
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    ConfirmationDialog* question = quit_question(window);
    ASSERT_NE(question, nullptr) << "closing did not ask";
    EXPECT_EQ(question->windowTitle().toStdString(), translate("app.quit.title").str());
    question->reject();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(env.backend->crawl_state(), step.state);
  }

  // Quit stops the crawl and saves it; the program then ends.
  EXPECT_FALSE(window.close());
  ConfirmationDialog* question = quit_question(window);
  ASSERT_NE(question, nullptr);
  question->confirm();
  EXPECT_NE(env.backend->crawl_state(), CrawlState::running);
  EXPECT_FALSE(env.backend->list_crawls().empty());
}

TEST(ServiceWindowClose, ClosingWithoutACrawlAsksNothing) {
  register_translations();
  set_current_locale("en");
  quarnel::testing::TempDir dir{"quarnel-close"};
  auto backend = testing::open_backend(dir / "data");
  {
    MainWindow window(backend, std::string());
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(quit_question(window), nullptr);
  }
  backend->shutdown();
}

}  // namespace
}  // namespace quarnel::app
