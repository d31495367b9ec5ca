/*
 * Drives a real HistoryScreen against the demo backend and checks what the user would see: widgets
 * found by object name, notifications and actions kept by a ScreenRecorder, and the calls that
 * reached the backend. WatchedBackend sits between the two; a test can count list loads, swap the
 * stored list or hold deletions in it. List loads and deletions are answered later, so a test
 * starts an operation, waits for `loading` to clear or a note to arrive, and only then reads rows.
 * Row widgets carry their index in the name, so a name such as "h-del-0" means whichever crawl is
 * first at that moment.
 */
#include "app/screens/history/history_screen.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QDialog>
#include <atomic>
#include <future>
#include <mutex>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/i18n/apply_locale.h"
#include "app/screens/form_screens_test_support.h"
#include "app/screens/screen_test_support.h"
#include "app/ui/number_format.h"

namespace quarnel::app::screens {
namespace {

// Counts the list loads and holds deletions until the test lets them go.
class WatchedBackend : public ForwardingBackend {
 public:
  WatchedBackend()
      : ForwardingBackend(
            std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>())) {}
  // A load returns `newer` in front of either `stored` or the demo's list, so a crawl added there
  // becomes row 0 and pushes the others down by one. The mutex is held for the whole call, so a
  // test must let go of it before it waits for a load.
  std::vector<StoredCrawlRow> list_crawls() override {
    ++lists;
    std::lock_guard lock(mutex);
    std::vector<StoredCrawlRow> rows = stored ? *stored : inner_->list_crawls();
    rows.insert(rows.begin(), newer.begin(), newer.end());
    return rows;
  }
  // The id is noted in `deleted` whether or not the deletion then succeeds. With `stored` set, the
  // demo is not asked at all: its rows are the test's own, so the matching one is erased here and
  // the answer is success even for an id that is not listed. Rows in `newer` are not touched.
  Failable<void> delete_crawl(const std::string& id) override {
    // The wait comes before the lock. Were the mutex held while waiting, a list load or a test
    // changing the lists would block until the release.
    if (hold_deletes) gate.wait();
    std::lock_guard lock(mutex);
    deleted.push_back(id);
    if (stored) {
      std::erase_if(*stored, [&](const StoredCrawlRow& r) { return r.path_text == id; });
      return {};
    }
    return inner_->delete_crawl(id);
  }
  Failable<void> rename_crawl(const std::string& id, const std::string& name) override {
    renamed.emplace_back(id, name);
    return inner_->rename_crawl(id, name);
  }
  // Atomic because a test reads it without taking the mutex.
  std::atomic<int> lists{0};
  bool hold_deletes = false;
  std::promise<void> release;
  // Initialised from `release`, so it must stay declared after it. The future is shared because
  // several deletions wait on it: one set_value lets the held one go and makes the wait return at
  // once for those after it. A second set_value on the same promise would throw.
  std::shared_future<void> gate = release.get_future().share();
  std::vector<std::pair<std::string, std::string>> renamed;
  // Set by a test: the list instead of the demo's, and crawls stored since.
  std::mutex mutex;
  std::optional<std::vector<StoredCrawlRow>> stored;
  std::vector<StoredCrawlRow> newer;
  std::vector<std::string> deleted;
};

// Builds a crawl whose run ended but which has a start problem, the pair the screen shows as
// "Failed". The last character of `name` becomes the last digit of the start minute: "c-3" starts
// at 09:13, "c-1" at 09:11. The name must not be empty, as substr would throw.
StoredCrawlRow failed_try(const std::string& name, const std::string& url) {
  StoredCrawlRow r;
  r.path_text = r.file_text = "/data/crawls/" + name + ".quarnel";
  r.name = name;
  r.start_url = url;
  r.created_text = "2026-11-06 09:1" + name.substr(name.size() - 1);
  r.pages = 1;
  r.state = crawler::CrawlState::finished;
  r.start_problem = core::StartProblem{};
  return r;
}

class HistoryScreenTest : public ::testing::Test {
 protected:
  // Showing the screen starts the first list load, so every test begins with its rows in place and
  // `lists` at 1. A width of 1400 shows all the columns and leaves room for the badges beside the
  // address.
  void SetUp() override {
    use_english();
    backend_ = std::make_shared<WatchedBackend>();
    screen_ = std::make_unique<HistoryScreen>(recorder_.context(backend_));
    screen_->resize(1400, 800);
    screen_->show();
    ASSERT_TRUE(wait_until([&] { return !screen_->loading(); }));
  }
  // The dialog is closed while the screen it belongs to still exists; only then is the screen
  // destroyed.
  void TearDown() override {
    if (screen_->open_dialog()) screen_->open_dialog()->close();
    screen_.reset();
    settle();
  }
  template <class T>
  T* find(const QString& id) const {
    return screen_->findChild<T*>(id);
  }
  // The path is the id that the screen hands to the backend for delete and rename; the row's name
  // is only what is displayed and copied.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const StoredCrawlRow& row : screen_->rows()) out.push_back(row.path_text);
    return out;
  }

  ScreenRecorder recorder_;
  std::shared_ptr<WatchedBackend> backend_;
  std::unique_ptr<HistoryScreen> screen_;
};

TEST_F(HistoryScreenTest, ListsEveryStoredCrawlWithItsActions) {
  ASSERT_EQ(screen_->rows().size(), 5u);
  EXPECT_EQ(backend_->lists.load(), 1);
  EXPECT_TRUE(find<QPushButton>("h-del-all")->isVisibleTo(screen_.get()));
  EXPECT_EQ(find<QLabel>("h-url-0")->text().toStdString(), screen_->rows()[0].start_url);
  EXPECT_EQ(find<QLabel>("h-id-0")->toolTip().toStdString(), screen_->rows()[0].name);
  // Only the interrupted crawl can be resumed; open, rename and delete are on every row.
  for (std::size_t i = 0; i < 5; ++i) {
    const QString n = QString::number(i);
    EXPECT_NE(find<QPushButton>("h-open-" + n), nullptr);
    EXPECT_NE(find<QPushButton>("h-ren-" + n), nullptr);
    EXPECT_NE(find<QPushButton>("h-del-" + n), nullptr);
    // The resume button exists on every row and is merely hidden where the crawl cannot be
    // resumed, so visibility is compared and not presence.
    EXPECT_EQ(find<QPushButton>("h-res-" + n)->isVisibleTo(screen_.get()), screen_->rows()[i].resumable) << i;
  }
}

// A list load keeps the row of every crawl still listed: the button the
// user holds keeps its focus, also when a new crawl moves its row down.
TEST_F(HistoryScreenTest, AReloadKeepsTheRowsWidgetsAndTheFocusedButton) {
  // A QPointer becomes null when its widget is destroyed, so the later check tells a kept button
  // from a new one with the same name.
  QPointer<QPushButton> held = find<QPushButton>("h-ren-2");
  ASSERT_TRUE(held);
  held->setFocus();
  const std::string crawl = screen_->rows()[2].path_text;
  const ::quarnel::app::screens::testing::WidgetCensus census(screen_.get());
  screen_->reload();
  ASSERT_TRUE(wait_until([&] { return !screen_->loading(); }));
  settle();
  EXPECT_EQ(census.gone(), 0u);
  EXPECT_EQ(census.added(), 0u);
  {
    std::lock_guard lock(backend_->mutex);
    // The new crawl goes to the front, so the held row moves from index 2 to 3 and its button is
    // renamed from "h-ren-2" to "h-ren-3". From here only `gone` is checked, since the new row
    // rightly adds widgets.
    backend_->newer.push_back(failed_try("c-new", "https://new.example/"));
  }
  screen_->reload();
  ASSERT_TRUE(wait_until([&] { return !screen_->loading(); }));
  settle();
  ASSERT_EQ(screen_->rows().size(), 6u);
  EXPECT_EQ(census.gone(), 0u);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->hasFocus());
  EXPECT_EQ(held->objectName().toStdString(), "h-ren-3");
  EXPECT_EQ(screen_->rows()[3].path_text, crawl);
  EXPECT_EQ(find<QLabel>("h-url-0")->text().toStdString(), "https://new.example/");
}

// The same address tried again while its site was down is one row; its
// delete asks for all of them and removes all of them.
// A narrow crawl column puts the badges under the address, which would
// otherwise be cut to "…" beside them; a wider one takes them back onto the
// address's line. The same widgets move, none is built again.
TEST_F(HistoryScreenTest, BadgesGoUnderTheAddressWhenTheyWouldLeaveItLessThanHalf) {
  QLabel* url = find<QLabel>("h-url-0");
  ASSERT_NE(url, nullptr);
  QWidget* row = find<QWidget>("h-row-0");
  QPointer<QWidget> badge;
  for (QLabel* label : row->findChildren<QLabel*>()) {
    // The badge is found by its text, so this relies on the English locale and on row 0 being a
    // site crawl.
    if (label->text() == QStringLiteral("Site crawl")) badge = label;
  }
  ASSERT_TRUE(badge);
  // Both positions are mapped to the row, because the label and the badge may have different
  // parents and their own y values could not be compared. The badge counts as beside the address
  // when its top lies above the address's bottom edge.
  auto top_of = [&](QWidget* w) { return w->mapTo(row, QPoint(0, 0)).y(); };
  auto beside = [&] { return top_of(badge) < top_of(url) + url->height(); };
  const ::quarnel::app::screens::testing::WidgetCensus census(screen_.get());
  EXPECT_TRUE(beside());
  // The screen starts at 1400, so going to 1000 and back moves the badges both ways.
  for (const auto& [width, expected] : {std::pair{1000, false}, std::pair{1400, true}}) {
    screen_->resize(width, 800);
    settle();
    EXPECT_EQ(beside(), expected) << width;
    EXPECT_TRUE(badge->isVisible()) << width;
    // The address must have at least half the width of the widget two levels up. The one pixel
    // allows for halving an odd width: 150 of 301 gives 300 >= 300 and passes.
    EXPECT_GE(url->width() * 2, url->parentWidget()->parentWidget()->width() - 1) << width;
  }
  ASSERT_TRUE(badge);
  EXPECT_EQ(census.gone(), 0u);
  EXPECT_EQ(census.added(), 0u);
}

TEST_F(HistoryScreenTest, FailedTriesOfOneAddressAreOneRowAndGoTogether) {
  {
    std::lock_guard lock(backend_->mutex);
    // Three neighbouring tries of one address and one of another: four stored rows, but two
    // entries in the table.
    backend_->stored = std::vector<StoredCrawlRow>{
        failed_try("c-3", "https://down.example/"), failed_try("c-2", "https://down.example/"),
        failed_try("c-1", "https://down.example/"), failed_try("c-0", "https://other.example/")};
  }
  screen_->reload();
  ASSERT_TRUE(wait_until([&] { return !screen_->loading(); }));
  settle();
  ASSERT_EQ(screen_->entries().size(), 2u);
  EXPECT_TRUE(find<QWidget>("h-row-1")->isVisibleTo(screen_.get()));
  EXPECT_EQ(find<QWidget>("h-row-2"), nullptr);
  EXPECT_TRUE(find<QLabel>("h-problem-0")->toolTip().startsWith(QStringLiteral("3 tries  \u00b7  ")));
  EXPECT_FALSE(find<QLabel>("h-problem-1")->toolTip().contains(QStringLiteral("tries")));
  // Their runs ended, but they reached no page: they failed.
  for (const char* status : {"h-status-0", "h-status-1"}) {
    EXPECT_EQ(find<QWidget>(status)->findChild<QLabel*>()->text().toStdString(), "Failed") << status;
  }
  find<QPushButton>("h-del-0")->click();
  QDialog* dialog = screen_->open_dialog();
  ASSERT_NE(dialog, nullptr);
  // The range runs from the oldest try to the newest, though the list holds them the other way
  // round: c-1 gives 9:11 and c-3 gives 9:13.
  EXPECT_EQ(dialog->findChild<QLabel*>("confirm-description")->text().toStdString(),
            "https://down.example/\nTries from 11/6/2026 9:11 AM to 11/6/2026 9:13 AM\n"
            "The crawl files of all 3 tries and their data will be removed. This cannot be undone.");
  dialog->findChild<QPushButton*>("confirm-ok")->click();
  ASSERT_TRUE(wait_until([&] { return screen_->rows().size() == 1 && !screen_->loading(); }));
  // All three ids of the group reach the backend, in list order, yet the user gets a single
  // notification.
  EXPECT_EQ(backend_->deleted, (std::vector<std::string>{"/data/crawls/c-3.quarnel", "/data/crawls/c-2.quarnel",
                                                         "/data/crawls/c-1.quarnel"}));
  EXPECT_EQ(recorder_.texts(), std::vector<std::string>{"Crawl deleted"});
}

TEST_F(HistoryScreenTest, OneLoadAtATimeAndNoneWhileDeletingAll) {
  // The first call sets `loading` and the second finds it set, so two calls add one load to the
  // one from SetUp, making 2.
  screen_->reload();
  screen_->reload();
  ASSERT_TRUE(wait_until([&] { return !screen_->loading(); }));
  EXPECT_EQ(backend_->lists.load(), 2);

  // Must be set before delete_all, because the backend reads it at the start of each deletion.
  backend_->hold_deletes = true;
  screen_->delete_all(ids());
  screen_->reload();  // the screen was shown meanwhile
  screen_->reload();
  settle();
  EXPECT_EQ(backend_->lists.load(), 2);
  backend_->release.set_value();
  // Both conditions are needed: the note alone may come before the closing reload is done, and
  // `loading` alone says nothing about the note. That reload is the third load; the two asked for
  // during the deletion were dropped, not queued.
  ASSERT_TRUE(wait_until([&] { return !recorder_.notes.empty() && !screen_->loading(); }));
  EXPECT_EQ(backend_->lists.load(), 3);
  EXPECT_EQ(recorder_.texts(), std::vector<std::string>{"5 crawls deleted"});
  EXPECT_TRUE(screen_->rows().empty());
  EXPECT_EQ(find<QLabel>("empty-title")->text().toStdString(), "No saved crawls");
  EXPECT_EQ(find<QLabel>("empty-body")->text().toStdString(),
            "Run a crawl and it will show up here automatically.");
  EXPECT_FALSE(find<QPushButton>("h-del-all")->isVisibleTo(screen_.get()));
}

TEST_F(HistoryScreenTest, DeleteAllReportsTheFailuresAndTheFirstError) {
  const std::vector<std::string> rows = ids();
  // The unknown ids stand between real ones, so the count of 3 also shows that a failure does not
  // end the run. Five rows less three leaves two.
  screen_->delete_all({rows[0], "gone-1", rows[1], "gone-2", rows[2]});
  ASSERT_TRUE(wait_until([&] { return !recorder_.notes.empty() && !screen_->loading(); }));
  ASSERT_EQ(recorder_.notes.size(), 1u);
  EXPECT_EQ(recorder_.notes[0].first, ui::ToastKind::Error);
  EXPECT_EQ(recorder_.notes[0].second, "Deleted: 3. Not deleted: 2 (Crawl not found)");
  EXPECT_EQ(screen_->rows().size(), 2u);  // reloaded after the run
}

TEST_F(HistoryScreenTest, DeleteDialogNamesTheAddressAndDeletesOnConfirm) {
  // A copy, because the reload after the delete changes the rows it would otherwise refer to.
  const StoredCrawlRow first = screen_->rows()[0];
  find<QPushButton>("h-del-0")->click();
  QDialog* dialog = screen_->open_dialog();
  ASSERT_NE(dialog, nullptr);
  auto* description = dialog->findChild<QLabel*>("confirm-description");
  // Every crawl of a site has its address: the next line names this one.
  EXPECT_TRUE(description->text().startsWith(QString::fromStdString(first.start_url + "\nCrawl " + first.name +
                                                                    ", started " + ui::format_date_time_text(first.created_text) + "\n")))
      << description->text().toStdString();
  dialog->findChild<QPushButton*>("confirm-ok")->click();
  ASSERT_TRUE(wait_until([&] { return !recorder_.notes.empty() && !screen_->loading(); }));
  EXPECT_EQ(recorder_.texts(), std::vector<std::string>{"Crawl deleted"});
  EXPECT_EQ(screen_->rows().size(), 4u);
  for (const StoredCrawlRow& row : screen_->rows()) EXPECT_NE(row.path_text, first.path_text);
}

TEST_F(HistoryScreenTest, RenameTrimsKeepsBlankNamesOpenAndPresetsEachCrawlsName) {
  find<QPushButton>("h-ren-1")->click();
  EXPECT_EQ(screen_->rename_input()->text().toStdString(), screen_->rows()[1].name);
  // One input serves every rename dialog, so text left by a cancelled one must be replaced by the
  // next crawl's own name.
  screen_->rename_input()->setText("typed but cancelled");
  screen_->open_dialog()->findChild<QPushButton*>("rn-cancel")->click();
  settle();
  find<QPushButton>("h-ren-2")->click();
  EXPECT_EQ(screen_->rename_input()->text().toStdString(), screen_->rows()[2].name);

  // Besides space and tab this holds U+3000, the ideographic space, which must count as blank too.
  screen_->rename_input()->setText(" \t\u3000 ");
  screen_->open_dialog()->findChild<QPushButton*>("rn-ok")->click();
  settle();
  EXPECT_NE(screen_->open_dialog(), nullptr);
  EXPECT_TRUE(backend_->renamed.empty());
  EXPECT_TRUE(recorder_.notes.empty());

  const std::string id = screen_->rows()[2].path_text;
  // Typed into the same dialog, which the blank name left open. The screen trims it to "Spring
  // audit" for the backend, and the dash appears only in the name the backend stores.
  screen_->rename_input()->setText("  Spring audit ");
  screen_->open_dialog()->findChild<QPushButton*>("rn-ok")->click();
  ASSERT_TRUE(wait_until([&] { return !recorder_.notes.empty() && !screen_->loading(); }));
  EXPECT_EQ(backend_->renamed,
            (std::vector<std::pair<std::string, std::string>>{{id, "Spring audit"}}));
  // A file name keeps no space: the toast names the name it has now.
  EXPECT_EQ(recorder_.texts(), std::vector<std::string>{"Crawl renamed to “Spring-audit”"});
  EXPECT_EQ(screen_->rows()[2].name, "Spring-audit");
  settle();
  EXPECT_EQ(screen_->open_dialog(), nullptr);
  // Qt deletes children with their parent, so the input has to be back under the screen before the
  // dialog is destroyed.
  EXPECT_EQ(screen_->rename_input()->parent(), screen_.get());  // kept for the next dialog
}

// The dialog says what the file will be called while the typed text is not
// a file name, and nothing while it is.
TEST_F(HistoryScreenTest, TheRenameDialogSaysWhatTheFileWillBeCalled) {
  find<QPushButton>("h-ren-1")->click();
  auto* saved_as = screen_->open_dialog()->findChild<QLabel*>("rn-saved-as");
  ASSERT_NE(saved_as, nullptr);
  const struct {
    const char* typed;
    // In "a/b: c?" the slash, the colon and the space each become a dash and the question mark at
    // the end leaves nothing, hence "a-b--c". Letters outside ASCII stay as they are.
    const char* saved;  // none: the note is hidden
  } cases[] = {
      {"Spring audit", "Spring-audit"},
      {"Spring-audit", nullptr},
      {"  Spring-audit ", nullptr},  // trimmed as the rename trims
      {"週次 点検", "週次-点検"},
      {"a/b: c?", "a-b--c"},
      {" \t ", nullptr},  // no name: the dialog keeps it open instead
  };
  for (const auto& c : cases) {
    screen_->rename_input()->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(saved_as->isVisibleTo(screen_->open_dialog()), c.saved != nullptr) << c.typed;
    if (c.saved) {
      EXPECT_TRUE(saved_as->text().startsWith(QStringLiteral("Saved as “") + QString::fromUtf8(c.saved) + "”"))
          << c.typed << ": " << saved_as->text().toStdString();
    }
  }
  screen_->open_dialog()->findChild<QPushButton*>("rn-cancel")->click();
  settle();
  // The second dialog has its own note label, which must follow the input that was already used in
  // the first.
  find<QPushButton>("h-ren-2")->click();
  screen_->rename_input()->setText("next one");
  EXPECT_TRUE(screen_->open_dialog()->findChild<QLabel*>("rn-saved-as")->text().contains("next-one"));
}

TEST_F(HistoryScreenTest, OpenGoesToTheCrawlScreenAndAFailedResumeSaysSo) {
  // Taken before the click to show that opening a crawl does not load the list again.
  const int loads = backend_->lists.load();
  find<QPushButton>("h-open-0")->click();
  ASSERT_TRUE(wait_until([&] { return !recorder_.actions.empty(); }));
  EXPECT_EQ(recorder_.actions, std::vector<Action>{Action::GoCrawl});
  EXPECT_TRUE(recorder_.notes.empty());
  EXPECT_EQ(backend_->lists.load(), loads);

  recorder_.actions.clear();
  screen_->open_or_resume("gone", true);
  // No events are processed between the call and this check, so the note must have been made
  // inside the call itself. The failure then follows as a second note, and the screen does not go
  // to the crawl.
  ASSERT_EQ(recorder_.notes.size(), 1u);  // before the backend answers
  EXPECT_EQ(recorder_.notes[0], std::make_pair(ui::ToastKind::Success, std::string("Resuming…")));
  ASSERT_TRUE(wait_until([&] { return recorder_.notes.size() == 2; }));
  EXPECT_EQ(recorder_.notes[1],
            std::make_pair(ui::ToastKind::Error, std::string("Crawl not found")));
  EXPECT_TRUE(recorder_.actions.empty());
}

TEST_F(HistoryScreenTest, CopyPutsTheNameOnTheClipboard) {
  find<QPushButton>("h-copy-1")->click();
  // What is copied is the crawl's name, not the path used as its id elsewhere.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), screen_->rows()[1].name);
  EXPECT_EQ(recorder_.texts(), std::vector<std::string>{"Crawl ID copied"});
}

TEST_F(HistoryScreenTest, NarrowWindowsLeaveOutSizeAndDuration) {
  auto head_labels = [&] {
    std::vector<std::string> labels;
    for (QLabel* l : find<QWidget>("history-head")->findChildren<QLabel*>()) {
      // Labels of left-out columns are hidden, not deleted, so findChildren still returns them and
      // they have to be filtered.
      if (l->isVisibleTo(screen_.get())) labels.push_back(l->text().toStdString());
    }
    return labels;
  };
  const std::vector<std::string> wide = {"ID",   "Crawl",    "URLs",  "Health",
                                         "Size", "Duration", "Status"};
  EXPECT_EQ(head_labels(), wide);
  // The limit lies between these two widths: 1099 drops both columns and 1100 has them again.
  screen_->resize(1099, 800);
  settle();
  EXPECT_EQ(head_labels(), (std::vector<std::string>{"ID", "Crawl", "URLs", "Health", "Status"}));
  screen_->resize(1100, 800);
  settle();
  EXPECT_EQ(head_labels(), wide);
}

TEST_F(HistoryScreenTest, TheRenamePlaceholderFollowsTheLanguage) {
  EXPECT_EQ(screen_->rename_input()->placeholderText().toStdString(), "New name");
  // With this locale the texts are their own keys, so the placeholder shows which key it was read
  // from. The locale applies beyond this screen, so English is set again at the end.
  ASSERT_TRUE(apply_locale("xx-keys"));
  screen_->render();
  EXPECT_EQ(screen_->rename_input()->placeholderText().toStdString(), "history.rename.placeholder");
  ASSERT_TRUE(apply_locale("en"));
}

}  // namespace
}  // namespace quarnel::app::screens

namespace quarnel::app::screens {
namespace {

// The demo's running crawl is its loaded one: its row follows the crawl on
// the demo data as on the service's.
TEST(HistoryOnTheDemo, TheRunningCrawlsRowFollowsIt) {
  use_english();
  // Built without the instant clock the other tests use, since the crawl here has to advance while
  // the test watches.
  auto backend = std::make_shared<demo::DemoBackend>();
  core::CrawlConfig config;
  config.start_urls = {"https://shop.example/"};
  config.max_rps = 40;
  // At 40 requests a second, a million URLs would take about 25,000 seconds, so the crawl cannot
  // run out of work while the test waits for a change.
  config.max_urls = 1'000'000;
  ASSERT_TRUE(backend->start_crawl(config));
  ScreenRecorder recorder;
  HistoryScreen screen(recorder.context(backend));
  screen.resize(1400, 800);
  screen.show();
  ASSERT_TRUE(wait_until([&] { return !screen.loading() && !screen.rows().empty(); }));
  ASSERT_TRUE(screen.rows()[0].is_loaded);
  settle();
  // The label is kept across updates because a row's widgets are reused. Its text changes without
  // any reload from the test: the screen follows the live crawl each second while it is shown.
  auto* urls = screen.findChild<QLabel*>("h-urls-0");
  ASSERT_NE(urls, nullptr);
  const QString first = urls->text();
  EXPECT_TRUE(wait_until([&] { return urls->text() != first; })) << first.toStdString();
  backend->stop_crawl();
}

}  // namespace
}  // namespace quarnel::app::screens
