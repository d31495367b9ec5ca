/*
 * Drives a real ListScreen through its input area, buttons and file chooser, and checks the
 * labels, the dispatched actions and the configurations that reach the backend. The backend is a
 * demo one wrapped so that it records each start and can refuse it. Imports and starts finish
 * asynchronously, so the tests wait for a visible change of state, such as busy() or error(),
 * before they check results.
 */
#include "app/screens/list/list_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <fstream>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/screens/list/list_screen_state.h"
#include "app/screens/screen_test_support.h"
#include "testing/temp_dir.h"

namespace quarnel::app::screens {
namespace {

// Keeps the configuration of the crawl it is asked to start.
class StartWatch : public ForwardingBackend {
 public:
  StartWatch()
      : ForwardingBackend(
            std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>())) {}
  Failable<std::string> start_crawl(core::CrawlConfig config) override {
    // Recorded before the refusal, so a refused attempt is in the list as well.
    started.push_back(config);
    if (refuse) return core::fail(std::string("A crawl is already running"));
    return inner_->start_crawl(std::move(config));
  }
  std::vector<core::CrawlConfig> started;
  bool refuse = false;
};

class ListScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_english();
    backend_ = std::make_shared<StartWatch>();
    screen_ = std::make_unique<ListScreen>(recorder_.context(backend_));
  }
  void TearDown() override {
    // The screen goes first, while the recorder and the backend it was given still exist; settle()
    // then runs with no screen left.
    screen_.reset();
    settle();
  }
  // The result of findChild is not checked, so the id must be that of an existing QLabel.
  QString text_of(const char* id) const { return screen_->findChild<QLabel*>(id)->text(); }
  bool shown(const char* id) const {
    // The fixture never shows the screen, so isVisible() would be false throughout; isVisibleTo()
    // tells whether the widget would show if the screen did.
    return screen_->findChild<QWidget*>(id)->isVisibleTo(screen_.get());
  }
  QPushButton* start() const { return screen_->findChild<QPushButton*>("l-start"); }

  ScreenRecorder recorder_;
  std::shared_ptr<StartWatch> backend_;
  std::unique_ptr<ListScreen> screen_;
  testing::TempDir dir_;
};

TEST_F(ListScreenTest, CountsFollowTheTextAtEveryEdit) {
  EXPECT_EQ(start()->text().toStdString(), "Crawl 0 URLs");
  EXPECT_FALSE(start()->isEnabled());
  EXPECT_EQ(text_of("l-valid").toStdString(), "0 valid URLs");
  EXPECT_FALSE(shown("l-ignored"));

  // An address without a scheme is not completed to http; it counts as an ignored line.
  screen_->input()->setPlainText("outdoor.example/tents");
  EXPECT_EQ(text_of("l-valid").toStdString(), "0 valid URLs");
  EXPECT_EQ(text_of("l-ignored").toStdString(), "1 line ignored (not http/https)");
  EXPECT_FALSE(start()->isEnabled());

  QString many;
  // Each address ends in a newline, so the text has an empty last line; it counts neither as valid
  // nor as ignored.
  for (int i = 0; i < 1500; ++i) many += QStringLiteral("https://outdoor.example/p%1\n").arg(i);
  screen_->input()->setPlainText(many);
  EXPECT_EQ(start()->text().toStdString(), "Crawl 1500 URLs");
  EXPECT_EQ(text_of("l-valid").toStdString(), "1,500 valid URLs");
  EXPECT_TRUE(start()->isEnabled());
  EXPECT_FALSE(shown("l-ignored"));
}

TEST_F(ListScreenTest, StartsAListCrawlOfTheValidUrlsWithTheDefaults) {
  // Four lines give two URLs: the ftp line is ignored and the second /a is a duplicate, which
  // leaves /a and /b in the order they were typed.
  screen_->input()->setPlainText(
      "https://outdoor.example/a\nftp://outdoor.example/\nhttps://outdoor.example/a\nhttps://"
      "outdoor.example/b");
  // The whole configuration is compared below, so a start that changed anything besides the start
  // URLs and the mode would fail.
  core::CrawlConfig defaults = backend_->settings().default_config;
  start()->click();
  EXPECT_TRUE(screen_->busy());
  EXPECT_FALSE(start()->isEnabled());
  // The configuration was built at the click, so /c must not turn up among the started URLs
  // either.
  screen_->input()->appendPlainText(
      "https://outdoor.example/c");  // edits keep it disabled while it starts
  EXPECT_FALSE(start()->isEnabled());
  ASSERT_TRUE(wait_until([&] { return !screen_->busy(); }));
  EXPECT_EQ(recorder_.actions, std::vector<Action>{Action::GoCrawl});
  ASSERT_EQ(backend_->started.size(), 1u);
  defaults.start_urls = {"https://outdoor.example/a", "https://outdoor.example/b"};
  defaults.mode = core::CrawlMode::list;
  EXPECT_EQ(backend_->started[0], defaults);
  EXPECT_TRUE(screen_->input()->toPlainText().contains("outdoor.example/b"));  // the list stays
}

TEST_F(ListScreenTest, ARefusedStartShowsTheBackendsTextAndEnablesTheButton) {
  backend_->refuse = true;
  screen_->input()->setPlainText("https://outdoor.example/a");
  start()->click();
  ASSERT_TRUE(wait_until([&] { return !screen_->busy(); }));
  EXPECT_EQ(screen_->error(), "A crawl is already running");
  EXPECT_EQ(text_of("l-error").toStdString(), "A crawl is already running");
  // The text was not touched by the refusal, so its one valid URL enables the button again as soon
  // as busy_ is cleared.
  EXPECT_TRUE(start()->isEnabled());
  EXPECT_TRUE(recorder_.actions.empty());
}

TEST_F(ListScreenTest, ImportReplacesTheTextAndAFailureKeepsIt) {
  const auto sitemap = dir_.path() / "sitemap.xml";
  std::ofstream(sitemap) << "<urlset><url><loc>https://outdoor.example/</loc></url>"
                            "<url><loc> https://outdoor.example/tents </loc></url></urlset>";
  screen_->input()->setPlainText("typed before");
  // The chooser holds this by reference, so changing it later makes the same chooser answer with
  // another file.
  std::string asked = "missing";
  screen_->set_file_chooser([&](QWidget*, const QString& prompt) -> std::optional<std::string> {
    EXPECT_EQ(prompt.toStdString(), "Import");
    return (dir_.path() / asked).string();
  });
  screen_->import_file();
  ASSERT_TRUE(wait_until([&] { return screen_->error().has_value(); }));
  // rfind from position 0 can match only at the start, which makes this a prefix check; the reason
  // after it is left open.
  EXPECT_EQ(screen_->error()->rfind("Could not import: ", 0), 0u) << *screen_->error();
  EXPECT_EQ(screen_->input()->toPlainText().toStdString(), "typed before");
  screen_->clear();
  EXPECT_TRUE(screen_->input()->toPlainText().isEmpty());
  EXPECT_TRUE(shown("l-error"));  // clearing keeps the error line

  asked = "sitemap.xml";
  screen_->import_file();
  // The earlier failure left an error set, so its going away marks the import's success. The
  // callback clears it and puts the text in place in one go, so the text can be checked straight
  // after.
  ASSERT_TRUE(wait_until([&] { return !screen_->error().has_value(); }));
  EXPECT_EQ(screen_->input()->toPlainText().toStdString(),
            "https://outdoor.example/\nhttps://outdoor.example/tents");
  EXPECT_EQ(text_of("l-valid").toStdString(), "2 valid URLs");
  EXPECT_FALSE(shown("l-error"));

  // An empty answer returns before any task is started, so text, counts and error all stay.
  screen_->set_file_chooser([](QWidget*, const QString&) { return std::optional<std::string>(); });
  screen_->import_file();  // cancelled: nothing changes
  settle();
  EXPECT_EQ(text_of("l-valid").toStdString(), "2 valid URLs");
}

// An imported file crawls the URLs its reader read, as `crawl --list` does:
// a comma or semicolon inside a URL and a scheme in capitals stay; once the
// text is edited it reads as typed text again.
TEST_F(ListScreenTest, AnImportedListCrawlsWhatTheFileReaderRead) {
  const auto list = dir_.path() / "urls.txt";
  std::ofstream(list) << "https://outdoor.example/p?a=1,2\nHTTPS://outdoor.example/B\n"
                         "https://outdoor.example/c;v=1\n";
  screen_->set_file_chooser([&](QWidget*, const QString&) { return std::optional<std::string>(list.string()); });
  screen_->import_file();
  // No error was set before this import, so the new text is the sign to wait for. The stored list
  // is set in the same callback, so the counts below are already those of the file reader.
  ASSERT_TRUE(wait_until([&] { return screen_->input()->toPlainText().contains("outdoor.example/B"); }));
  EXPECT_EQ(text_of("l-valid").toStdString(), "3 valid URLs");
  EXPECT_FALSE(shown("l-ignored"));
  start()->click();
  ASSERT_TRUE(wait_until([&] { return !screen_->busy(); }));
  ASSERT_EQ(backend_->started.size(), 1u);
  EXPECT_EQ(backend_->started[0].start_urls,
            (std::vector<std::string>{"https://outdoor.example/p?a=1,2", "HTTPS://outdoor.example/B",
                                      "https://outdoor.example/c;v=1"}));

  screen_->input()->appendPlainText("https://outdoor.example/d");
  // The count is 3 again, but of other URLs: /p?a=1, /c and the new /d, while the HTTPS line is no
  // longer valid. Only the ignored label below tells the two readings apart.
  EXPECT_EQ(text_of("l-valid").toStdString(), "3 valid URLs");  // typed: cut at "," and ";", "HTTPS" ignored
  EXPECT_TRUE(shown("l-ignored"));
}

}  // namespace
}  // namespace quarnel::app::screens
