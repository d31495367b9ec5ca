// Quit during a crawl, in each state a crawl can be in when the user quits:
// once the question is answered the toolkit's event loop ends within a few
// seconds, without asking again, and the crawl is stored as one to resume.
// And Stop ends a paused crawl from the toolbar, the menu and the key
// without an error toast.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fstream>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/backend/service/service_backend_fixture.h"
#include "app/dialogs/confirmation_dialogs.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/view_export.h"
#include "app/window/main_window.h"
#include "app/window/menu_bar.h"
#include "app/window/root_view.h"
#include "app/ui/background_executor.h"
#include "app/ui/toast.h"
#include "export/output_file.h"

namespace quarnel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quarnel::testing::eventually;

// A site whose every page answers slowly, crawled on one thread, and a
// plug-in whose crawl-end hook keeps the analysis going for a while.
struct SlowCrawl {
  quarnel::testing::TempDir dir{"quarnel-quit"};
  quarnel::testing::FixtureServer server;
  quarnel::testing::SiteManifest site;
  std::shared_ptr<ServiceBackend> backend;

  SlowCrawl() {
    quarnel::testing::SiteSpec spec;
    spec.pages = 30;
    spec.base_url = server.base_url();
    spec.slow = 30;
    spec.slow_delay_ms = 150;
    auto generated = quarnel::testing::generate_site(dir / "site", spec);
    if (!generated) throw std::runtime_error(generated.error());
    site = std::move(*generated);
    service::testing::serve_site(server, site);
    fs::create_directories(dir / "data" / "plugins");
    // Runs until its operation budget is spent: a few seconds of analysis.
    std::ofstream(dir / "data" / "plugins" / "slow_end.rhai")
        << "//! id = \"slow_end\"\n//! name = \"Slow end\"\nfn on_crawl_complete(ctx) { let n = 0; loop { n += 1; } }\n";
    backend = testing::open_backend(dir / "data");
  }
  ~SlowCrawl() {
    // Whatever the test left running ends before the folder goes.
    backend->stop_crawl();
    (void)eventually([&] {
      const CrawlState state = backend->crawl_state();
      return state != CrawlState::running && state != CrawlState::analysing;
    }, 60s, 20ms);
    backend->shutdown();
  }
  // Every page answers at once from now on.
  void speed_up() {
    for (const auto& slow : site.slow) server.remove(slow.path);
  }
  std::string start() {
    core::CrawlConfig config;
    config.start_urls = {server.url("/")};
    config.threads = 1;
    auto id = backend->start_crawl(config);
    if (!id) throw std::runtime_error(id.error());
    return *id;
  }
};

// Dispatches Quit, answers the question once, and runs the event loop until
// it ends (the loop's exit code) or 20 seconds have passed (-1).
int quit_and_answer(MainWindow& window, int* questions, std::string* asked = nullptr) {
  QTimer::singleShot(0, &window, [&window] { window.dispatch(Action::Quit); });
  // A timer of this scope: the loop ends before it does.
  QTimer answer;
  answer.setInterval(50);
  QObject::connect(&answer, &QTimer::timeout, &window, [&window, questions, asked] {
    for (auto* dialog : window.findChildren<ConfirmationDialog*>()) {
      if (!dialog->isVisible()) continue;
      ++*questions;
      if (auto* text = dialog->findChild<QLabel*>("confirm-description"); text && asked) {
        *asked = text->text().toStdString();
      }
      if (*questions == 1) {
        dialog->findChild<QPushButton*>("confirm-ok")->click();
      }
    }
  });
  answer.start();
  QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(-1); });
  return QApplication::exec();
}

std::optional<StoredCrawlRow> stored(Backend& backend, const std::string& id) {
  for (const StoredCrawlRow& row : backend.list_crawls()) {
    if (row.file_text.find(id) != std::string::npos) return row;
  }
  return std::nullopt;
}

class QuitDuringACrawl : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
};

TEST_F(QuitDuringACrawl, EndsInEveryStateAndLeavesTheCrawlResumable) {
  enum class Reach { running, paused, stopped_with_urls_left, analysing };
  const struct {
    const char* name;
    Reach reach;
    CrawlState shown;
    int questions;  // a stopped crawl has nothing running to ask about
    const char* question;
  } cases[] = {
      {"running", Reach::running, CrawlState::running, 1, "app.quit.body"},
      {"paused", Reach::paused, CrawlState::paused, 1, "app.quit.body_paused"},
      {"stopped with URLs left", Reach::stopped_with_urls_left, CrawlState::paused, 0, nullptr},
      {"analysing", Reach::analysing, CrawlState::analysing, 1, "app.quit.body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlowCrawl crawl;
    const std::string id = crawl.start();
    ServiceBackend& backend = *crawl.backend;
    ASSERT_TRUE(eventually([&] { return backend.crawl_progress().crawled >= 2; }, 60s, 10ms));
    if (c.reach == Reach::paused) backend.pause_crawl();
    if (c.reach == Reach::stopped_with_urls_left) backend.stop_crawl();
    if (c.reach == Reach::analysing) crawl.speed_up();  // the rest of the site, then the slow crawl-end hook
    ASSERT_TRUE(eventually([&] { return backend.crawl_state() == c.shown; }, 90s, 10ms));

    MainWindow window(crawl.backend, std::string());
    window.show();
    ASSERT_TRUE(eventually([&] {
      QApplication::processEvents();
      return window.root()->crawl_state() == c.shown;
    }, 10s, 10ms));
    int questions = 0;
    const auto started = std::chrono::steady_clock::now();
    std::string asked;
    EXPECT_EQ(quit_and_answer(window, &questions, &asked), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(questions, c.questions);
    if (c.question) {
      EXPECT_EQ(asked, translate(c.question).str());
    }
    EXPECT_FALSE(window.isVisible());
    if (c.reach == Reach::analysing) continue;  // the analysis goes on; the next start runs it again
    const auto row = stored(backend, id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->resumable);
    EXPECT_EQ(row->state, CrawlState::paused);
  }
}

TEST_F(QuitDuringACrawl, EndsADemoRun) {
  auto backend = std::make_shared<demo::DemoBackend>();
  core::CrawlConfig config;
  config.start_urls = {"https://shop.example/"};
  ASSERT_TRUE(backend->start_crawl(config));
  ASSERT_EQ(backend->crawl_state(), CrawlState::running);
  MainWindow window(backend, std::string());
  window.show();
  ASSERT_TRUE(eventually([&] {
    QApplication::processEvents();
    return window.root()->crawl_state() == CrawlState::running;
  }, 10s, 10ms));
  int questions = 0;
  EXPECT_EQ(quit_and_answer(window, &questions), 0);
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(eventually([&] { return backend->crawl_state() != CrawlState::running; }, 10s, 10ms));
}

// A tab export that writes part of its file, then waits until it is let go,
// as a large export does for a while.
// The window's exports write a tab through the grid's query, a page of
// kExportPageRows rows at a time: the first such page waits until the test
// lets it go, with the export's file open beside it.
class SlowExport : public ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;
  GridPage query_urls(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) override {
    if (limit == screens::kExportPageRows) {
      std::unique_lock lock(mutex_);
      let_go_.wait_for(lock, 30s, [&] { return go_; });
    }
    return ForwardingBackend::query_urls(query, offset, limit);
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    go_ = true;
    let_go_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable let_go_;
  bool go_ = false;
};

std::vector<fs::path> hidden_files(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".")) out.push_back(entry.path());
  }
  return out;
}

// Quit while an export is being written asks as for a running crawl; once
// answered the program ends without waiting for the export, and the
// export's hidden temporary file goes with it: neither it nor a half-written
// file under the export's name is left in the folder.
TEST_F(QuitDuringACrawl, QuitDuringAnExportAsksAndLeavesNoTemporaryFile) {
  quarnel::testing::TempDir folder("quarnel-export");
  auto backend = std::make_shared<SlowExport>(std::make_shared<demo::DemoBackend>(demo::fixed_demo_clock()));
  MainWindow window(backend, std::string());
  window.show();
  window.export_all_tabs_to(folder.path().string());
  ASSERT_TRUE(eventually([&] { return hidden_files(folder.path()).size() == 1; }, 10s, 10ms));
  int questions = 0;
  std::string asked;
  EXPECT_EQ(quit_and_answer(window, &questions, &asked), 0);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(asked, translate("app.quit.body_export").str());
  EXPECT_EQ(hidden_files(folder.path()), std::vector<fs::path>{});
  backend->let_go();
  ui::background_executor()->waitForDone();
  EXPECT_TRUE(fs::is_empty(folder.path())) << "the cut export lands under no name";
}

// Quit while a crawl, an export or a website download runs asks first,
// with Cancel the default: an Enter meant for something else, and Cancel
// itself, keep the window open and the work running. Closing the window
// asks the same as File > Quit.
TEST_F(QuitDuringACrawl, QuitAsksForEachRunningJobAndCancelLeavesItRunning) {
  enum class Work { crawl, export_file, download };
  const struct {
    const char* name;
    Work work;
    const char* question;
  } cases[] = {
      {"crawl", Work::crawl, "app.quit.body"},
      {"export", Work::export_file, "app.quit.body_export"},
      {"download", Work::download, "app.quit.body_download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlowCrawl env;
    quarnel::testing::TempDir folder("quarnel-quit-work");
    auto backend = std::make_shared<SlowExport>(env.backend);
    MainWindow window(backend, std::string());
    window.show();
    std::function<bool()> running;
    switch (c.work) {
      case Work::crawl:
        env.start();
        running = [&] { return env.backend->crawl_state() == CrawlState::running; };
        ASSERT_TRUE(eventually([&] {
          QApplication::processEvents();
          return window.root()->crawl_state() == CrawlState::running;
        }, 30s, 10ms));
        break;
      case Work::export_file:
        window.export_all_tabs_to(folder.path().string());
        running = [&] { return hidden_files(folder.path()).size() == 1; };
        break;
      case Work::download: {
        MirrorOptions options = MirrorOptions::defaults();
        options.urls = {env.server.url("/")};
        options.recursive = true;
        options.directory_prefix = folder.path() / "copy";
        ASSERT_TRUE(env.backend->start_mirror(options));
        running = [&] {
          const std::vector<MirrorJobRow> jobs = env.backend->list_mirrors();
          return !jobs.empty() && jobs.front().state == 1;
        };
        break;
      }
    }
    ASSERT_TRUE(eventually(running, 10s, 10ms));
    const struct {
      const char* name;
      std::function<void()> leave;
    } ways[] = {
        {"File > Quit", [&] { window.dispatch(Action::Quit); }},
        {"the window's close", [&] { window.close(); }},
    };
    for (const auto& way : ways) {
      SCOPED_TRACE(way.name);
      way.leave();
      QPointer<ConfirmationDialog> question;
      for (auto* dialog : window.findChildren<ConfirmationDialog*>()) {
        if (dialog->isVisible()) question = dialog;
      }
      ASSERT_NE(question.data(), nullptr) << "nothing was asked";
      const std::string asked = question->findChild<QLabel*>("confirm-description")->text().toStdString();
      EXPECT_NE(asked.find(translate(c.question).str()), std::string::npos) << asked;
      auto* cancel = question->findChild<QPushButton*>("confirm-cancel");
      ASSERT_NE(cancel, nullptr);
      EXPECT_TRUE(cancel->isDefault());
      // The stray Enter lands on Cancel.
      QTest::keyClick(question->focusWidget() != nullptr ? question->focusWidget() : question.data(), Qt::Key_Return);
      for (int i = 0; i < 10; ++i) QApplication::processEvents();
      EXPECT_TRUE(!question || !question->isVisible());
      EXPECT_TRUE(window.isVisible());
      EXPECT_TRUE(running()) << "the cancelled quit ended the work";
    }
    // What the case started ends before its folder goes.
    if (c.work == Work::export_file) {
      backend->let_go();
      ui::background_executor()->waitForDone();
    }
    if (c.work == Work::download) {
      for (const MirrorJobRow& job : env.backend->list_mirrors()) env.backend->cancel_mirror(job.id);
      ASSERT_TRUE(eventually([&] { return !running(); }, 30s, 10ms));
    }
  }
}

// Stop ends a paused crawl from the toolbar, the menu and the key, and never
// with an error toast. The crawl then reads as stopped: Stop is disabled in
// both places, and the key finds nothing to stop.
TEST_F(QuitDuringACrawl, StopEndsAPausedCrawlFromEveryPlace) {
  enum class From { toolbar, menu, key };
  const auto menu_stop_disabled = [](bool stopped) {
    MenuBarState state;
    state.paused = true;
    state.stopped = stopped;
    std::optional<bool> disabled;
    for (const Menu& menu : build_menu_bar(state)) {
      for (const MenuEntry& entry : menu.entries) {
        const auto* command = std::get_if<MenuCommand>(&entry);
        if (command && command->action == Action::StopCrawl) disabled = command->disabled;
      }
    }
    return disabled;
  };
  for (From from : {From::toolbar, From::menu, From::key}) {
    SCOPED_TRACE(static_cast<int>(from));
    SlowCrawl crawl;
    const std::string id = crawl.start();
    ServiceBackend& backend = *crawl.backend;
    ASSERT_TRUE(eventually([&] { return backend.crawl_progress().crawled >= 2; }, 60s, 10ms));
    backend.pause_crawl();
    ASSERT_TRUE(eventually([&] { return backend.crawl_state() == CrawlState::paused; }, 30s, 10ms));
    MainWindow window(crawl.backend, std::string());
    window.show();
    ASSERT_TRUE(eventually([&] {
      QApplication::processEvents();
      return window.root()->crawl_state() == CrawlState::paused;
    }, 10s, 10ms));
    auto* stop = window.findChild<QPushButton*>("stop");
    ASSERT_NE(stop, nullptr);
    switch (from) {
      case From::toolbar:
        ASSERT_TRUE(stop->isEnabled());
        stop->click();
        break;
      case From::menu:
        EXPECT_EQ(menu_stop_disabled(false), std::optional<bool>(false));
        window.dispatch(Action::StopCrawl);
        break;
      case From::key:
        QTest::keyClick(&window, Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier);
        break;
    }
    // The crawl stays one to resume, and says it is stopped.
    ASSERT_TRUE(eventually([&] {
      QApplication::processEvents();
      const auto row = stored(backend, id);
      return row && row->resumable && backend.crawl_state() == CrawlState::paused && window.root()->crawl_stopped();
    }, 30s, 10ms));
    ASSERT_TRUE(eventually([&] {
      QApplication::processEvents();
      return !stop->isEnabled();
    }, 5s, 10ms));
    EXPECT_EQ(menu_stop_disabled(true), std::optional<bool>(true));
    QTest::keyClick(&window, Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier);
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents();
      QTest::qWait(10);
    }
    for (const std::string& toast : window.root()->visible_toasts()) ADD_FAILURE() << "toast: " << toast;
  }
}

}  // namespace
}  // namespace quarnel::app
