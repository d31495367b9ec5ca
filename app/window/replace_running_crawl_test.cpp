// Every way of starting or opening another crawl while one runs asks first,
// Cancel first: a stray Enter, an Enter meant for the address bar that
// lands on the question, leaves the running crawl as it was. A confirmed
// question stops it (stored as one to resume) and goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/backend/service/service_backend_fixture.h"
#include "app/dialogs/confirmation_dialogs.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/history/history_screen.h"
#include "app/window/main_window.h"
#include "app/window/root_view.h"

namespace quarnel::app {
namespace {

using namespace std::chrono_literals;

// The question on show, if one is.
ConfirmationDialog* shown_question(MainWindow& window) {
  for (auto* dialog : window.findChildren<ConfirmationDialog*>()) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

ConfirmationDialog* wait_for_question(MainWindow& window) {
  ConfirmationDialog* found = nullptr;
  (void)QTest::qWaitFor([&] { return (found = shown_question(window)) != nullptr; }, 5000);
  return found;
}

class ReplaceRunningCrawl : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
};

TEST_F(ReplaceRunningCrawl, EveryWayAsksFirstAndACancelLeavesTheCrawlRunning) {
  // Every page answers slowly: one thread keeps the crawl going for minutes.
  testing::BackendSite env(80, 80, 400);
  ServiceBackend& backend = *env.backend;
  // A stored crawl to open from History.
  core::CrawlConfig short_crawl = env.config(1);
  short_crawl.max_urls = 1;
  ASSERT_TRUE(backend.start_crawl(short_crawl));
  ASSERT_TRUE(testing::eventually([&] { return backend.crawl_state() == CrawlState::finished; }, 60s, 10ms));
  const auto running_id = backend.start_crawl(env.config(1));
  ASSERT_TRUE(running_id) << running_id.error();
  ASSERT_TRUE(testing::eventually([&] { return backend.crawl_progress().crawled >= 1; }, 60s, 10ms));

  MainWindow window(env.backend, std::string());
  window.resize(1480, 920);
  window.show();
  QuarnelApp& root = *window.root();
  screens::CrawlScreen& screen = *root.crawl_screen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return root.crawl_state() == CrawlState::running; }, 10000));

  auto enter_in_address_bar = [&](const QString& address) {
    root.switch_screen(Screen::Crawl);
    QLineEdit* field = root.crawl_view()->url_field();
    field->setText(address);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
  };
  auto crawl_the_list = [&] {
    root.switch_screen(Screen::List);
    auto* list = root.screen_view(Screen::List);
    list->findChild<QPlainTextEdit*>("l-input")->setPlainText(QString::fromStdString(env.server.url("/a")));
    list->findChild<QPushButton*>("l-start")->click();
  };
  auto open_stored = [&] {
    root.switch_screen(Screen::History);
    auto* history = static_cast<screens::HistoryScreen*>(root.screen_view(Screen::History));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history->loading() && history->rows().size() == 2; }, 10000));
    for (std::size_t i = 0; i < history->rows().size(); ++i) {
      if (history->rows()[i].is_loaded) continue;
      history->findChild<QPushButton*>(QStringLiteral("h-open-%1").arg(i))->click();
    }
  };
  const struct {
    const char* name;
    std::function<void()> act;
    const char* question;
  } ways[] = {
      {"Enter in the address bar", [&] { enter_in_address_bar("other.example"); }, "app.replace_crawl.start_title"},
      {"Crawl N URLs on the URL list screen", crawl_the_list, "app.replace_crawl.start_title"},
      {"the mode menu's URL list", [&] { screen.choose_mode(true); }, "app.replace_crawl.start_title"},
      {"Open on a stored crawl's History row", open_stored, "app.replace_crawl.open_title"},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    way.act();
    ConfirmationDialog* question = wait_for_question(window);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle().toStdString(), translate(way.question).str());
    // The stray Enter: it lands on Cancel.
    QWidget* focus = question->focusWidget() != nullptr ? question->focusWidget() : question;
    QTest::keyClick(focus, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown_question(window) == nullptr; }, 5000));
    QTest::qWait(0);
    EXPECT_EQ(backend.current_crawl_id(), *running_id);
    EXPECT_EQ(backend.crawl_state(), CrawlState::running);
    EXPECT_FALSE(screen.list_mode) << "the running site crawl keeps its mode";
    EXPECT_FALSE(screen.starting);
    // The address bar names the crawl that runs, not the one cancelled.
    root.switch_screen(Screen::Crawl);
    root.crawl_view()->render();
    EXPECT_EQ(root.crawl_view()->url_field()->text().toStdString(), env.server.url("/"));
  }
  // Still running, and still crawling.
  const std::uint64_t crawled = backend.crawl_progress().crawled;
  EXPECT_TRUE(testing::eventually([&] { return backend.crawl_progress().crawled > crawled; }, 60s, 10ms));

  // Confirmed: the running crawl stops and stays resumable; the new one runs.
  enter_in_address_bar(QString::fromStdString(env.server.url("/")));
  ConfirmationDialog* question = wait_for_question(window);
  ASSERT_NE(question, nullptr);
  question->findChild<QPushButton*>("confirm-ok")->click();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return backend.current_crawl_id() && *backend.current_crawl_id() != *running_id; }, 30000));
  std::optional<StoredCrawlRow> stopped;
  ASSERT_TRUE(testing::eventually([&] {
    for (const StoredCrawlRow& row : backend.list_crawls()) {
      if (row.path_text.find(*running_id) != std::string::npos && row.state == CrawlState::paused) stopped = row;
    }
    return stopped.has_value();
  }, 30s, 20ms));
  EXPECT_TRUE(stopped->resumable);
  backend.stop_crawl();
  (void)testing::eventually([&] { return backend.crawl_state() != CrawlState::running; }, 30s, 20ms);
}

// A crawl that runs until it is told to stop, and the order in which the
// window told it and started, opened or cleared another.
class RunningCrawlBackend : public ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;
  CrawlState crawl_state() const override { return stopped_ ? CrawlState::paused : CrawlState::running; }
  bool crawl_stopped() const override { return stopped_; }
  void stop_crawl() override {
    stopped_ = true;
    record("stop");
  }
  Failable<std::string> start_crawl(core::CrawlConfig) override {
    record("start");
    return std::string("c-next");
  }
  Failable<void> open_crawl(const std::string&) override { return record("open"), Failable<void>(); }
  Failable<void> resume_crawl(const std::string&) override { return record("resume"), Failable<void>(); }
  void clear_crawl() override { record("clear"); }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // The new crawl's call comes from a background task.
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::atomic<bool> stopped_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Every way that asks before it takes the place of a running crawl,
// answered with yes: the running crawl is told to stop before the next one
// starts or opens (or, for the mode menu and New crawl, before the screen
// clears): none goes on unseen behind a cleared screen.
TEST_F(ReplaceRunningCrawl, AYesStopsTheRunningCrawlBeforeTheNextOne) {
  auto demo = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
  auto open_stored = [](QuarnelApp& root, bool resume) {
    root.switch_screen(Screen::History);
    auto* history = static_cast<screens::HistoryScreen*>(root.screen_view(Screen::History));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history->loading() && !history->rows().empty(); }, 10000));
    history->open_or_resume(history->rows().back().path_text, resume);
  };
  const struct {
    const char* name;
    std::function<void(QuarnelApp&)> act;
    const char* next;
  } ways[] = {
      {"Enter in the address bar",
       [](QuarnelApp& root) {
         QLineEdit* field = root.crawl_view()->url_field();
         field->setText(QStringLiteral("other.example"));
         QTest::keyClick(field, Qt::Key_Return);
       },
       "start"},
      // The screen heard of the last crawl's end; this one started since
      // (an agent's, say), so Start starts rather than pauses.
      {"Start",
       [](QuarnelApp& root) {
         root.crawl_screen()->crawl_state = CrawlState::finished;
         root.crawl_view()->url_field()->setText(QStringLiteral("other.example"));
         root.crawl_view()->findChild<QPushButton*>("start")->click();
       },
       "start"},
      {"Crawl N URLs on the URL list screen",
       [](QuarnelApp& root) {
         root.switch_screen(Screen::List);
         auto* list = root.screen_view(Screen::List);
         list->findChild<QPlainTextEdit*>("l-input")->setPlainText(QStringLiteral("https://other.example/a"));
         list->findChild<QPushButton*>("l-start")->click();
       },
       "start"},
      {"the mode menu's URL list", [](QuarnelApp& root) { root.crawl_screen()->choose_mode(true); }, "clear"},
      {"New crawl", [](QuarnelApp& root) { root.dispatch(Action::NewCrawl); }, "clear"},
      {"Open on a stored crawl's History row", [&](QuarnelApp& root) { open_stored(root, false); }, "open"},
      {"Resume on a stored crawl's History row", [&](QuarnelApp& root) { open_stored(root, true); }, "resume"},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    auto backend = std::make_shared<RunningCrawlBackend>(demo);
    QWidget window;
    window.resize(1480, 920);
    auto* root = new QuarnelApp(backend, &window);
    root->resize(1480, 920);
    int asked = 0;
    RootHooks hooks;
    hooks.open_replace_crawl_dialog = [&](ReplaceCrawl, std::function<void()> confirmed, std::function<void()>) {
      ++asked;
      confirmed();
    };
    hooks.open_new_crawl_dialog = [&](std::function<void()> confirmed) {
      ++asked;
      confirmed();
    };
    root->set_hooks(hooks);
    window.show();
    way.act(*root);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const auto calls = backend->calls();
      return std::find(calls.begin(), calls.end(), way.next) != calls.end();
    }, 10000));
    EXPECT_EQ(asked, 1);
    const std::vector<std::string> calls = backend->calls();
    const auto stop = std::find(calls.begin(), calls.end(), "stop");
    EXPECT_LT(stop - calls.begin(), std::find(calls.begin(), calls.end(), way.next) - calls.begin())
        << ::testing::PrintToString(calls);
  }
}

}  // namespace
}  // namespace quarnel::app
