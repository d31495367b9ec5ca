// The two import forms without a window: which view each state shows, the
// checks before a run and their texts, the column menus and the summary
// texts, on the demo backend with the screen's tasks held by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/backend/demo/demo_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/imports/data_import.h"
#include "app/screens/crawl/imports/import_dialog_parts.h"
#include "app/screens/crawl/imports/log_import.h"
#include "app/screens/form_screens_test_support.h"
#include "app/ui/ui_text.h"
#include "service/service_testing.h"
#include "testing/temp_dir.h"

namespace quarnel::app::screens {
namespace {

// The demo backend with the log import's host recorded.
class RecordingBackend : public demo::DemoBackend {
 public:
  RecordingBackend() : demo::DemoBackend(std::make_shared<demo::InstantDemoClock>()) {}
  Failable<service::LogImportResult> import_logs(const std::vector<std::string>& paths,
                                                 const std::optional<std::string>& host, service::LogFormat format,
                                                 service::LogProgress progress, service::LogCancel cancel) override {
    // Recorded before the call is passed on, so this is the host exactly as the screen sent it. A
    // run the screen refuses leaves no entry, which lets the tests count the runs by the size of
    // `hosts`.
    hosts.push_back(host);
    return demo::DemoBackend::import_logs(paths, host, format, std::move(progress), std::move(cancel));
  }
  std::vector<std::optional<std::string>> hosts;
};

// Each test gets its own screen over the demo backend. Work the screen queues stays in the
// ManualTaskRunner until finish_all(), so a test can look at the state between a request and its
// result and count the requests with waiting().
class ImportForms : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<RecordingBackend>();
    tasks_ = std::make_shared<ManualTaskRunner>();
    screen_ = std::make_unique<CrawlScreen>(backend_, tasks_, 1480.0f);
    // Finishes what the screen's constructor may have queued, so that later waiting() counts
    // concern the test's own calls.
    tasks_->finish_all();
  }

  std::shared_ptr<RecordingBackend> backend_;
  std::shared_ptr<ManualTaskRunner> tasks_;
  std::unique_ptr<CrawlScreen> screen_;
};

// The cases set flags of lower rank as well, to prove the order: with no crawl open, running and
// summary are both true and still lose, and in the second case running wins over a summary.
TEST(LogImportView, NoCrawlComesFirstThenRunningThenTheSummary) {
  struct Case {
    bool crawl_open, running, summary;
    LogImportView view;
  } const cases[] = {
      {false, true, true, LogImportView::needs_crawl}, {true, true, true, LogImportView::progress},
      {true, false, false, LogImportView::form},       {true, false, true, LogImportView::summary},
  };
  for (const Case& c : cases) {
    LogImportDialogState state;
    state.running = c.running;
    // An empty result is enough, because the view depends on whether a summary is present and not
    // on its figures.
    if (c.summary) state.summary = service::LogImportResult{};
    EXPECT_EQ(log_import_view(state, c.crawl_open), c.view) << c.crawl_open << c.running << c.summary;
  }
}

TEST(LogImportTexts, WindowCurrentImportProgressFormatsAndReadings) {
  register_translations();
  set_current_locale("en");
  service::LogImportResult current;
  current.summary.files = {"access.log"};
  // Just `first` is set and `last` stays empty, so the window has one end and its text falls back
  // to the dash.
  current.summary.first = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  EXPECT_EQ(log_window_text(current.summary), "\u2013") << "a window needs both ends";
  // One file takes the singular and, after the push below, two take the plural. The second check
  // stops at the opening bracket, so it covers the count alone.
  EXPECT_EQ(current_import_text(current),
            "The crawl already has an import from 1 file (\u2013); a new import replaces it.");
  current.summary.files.push_back("access.log.1.gz");
  EXPECT_TRUE(current_import_text(current).starts_with("The crawl already has an import from 2 files ("));

  EXPECT_EQ(log_progress_text(1.05f, "access.log"), "Reading access.log (105%)") << "the figure is not clamped";
  // 0.004 is 0.4 percent and shows as a whole 0.
  EXPECT_EQ(log_progress_text(0.004f, "a.log"), "Reading a.log (0%)");
  EXPECT_EQ(log_format_display_name("w3c"), "W3C Extended");
  EXPECT_EQ(log_format_display_name("combined"), "Combined");
  // A format without a display name of its own comes back as it was given, in its own case.
  EXPECT_EQ(log_format_display_name("common"), "common");
  // An unknown reading shows its key unchanged. The next check asks the opposite of a known key:
  // getting the key back would mean that no text was found for it.
  EXPECT_EQ(reading_label("logs.no_such_reading"), "logs.no_such_reading");
  EXPECT_NE(reading_label("page_titles.missing"), "page_titles.missing");
}

// The form's labels stand on one line in every language: a short Japanese
// label ("ファイルまたはフォルダー") is never broken inside its word.
TEST_F(ImportForms, TheLogFormsLabelsStandOnOneLine) {
  for (const char* locale : {"en", "de", "ja", "ko", "pl", "tr"}) {
    SCOPED_TRACE(locale);
    // The locale is set before the dialog opens, so that its labels are made in this language.
    ASSERT_TRUE(set_current_locale(locale));
    open_log_import(*screen_, nullptr);
    tasks_->finish_all();
    QApplication::processEvents();
    QWidget* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // Visibility matters here: a dialog closed in an earlier pass may still be among the
      // top-level widgets under the same name.
      if (widget->objectName() == QLatin1String("logs-import-dialog") && widget->isVisible()) dialog = widget;
    }
    ASSERT_NE(dialog, nullptr);
    std::size_t seen = 0;
    for (const char* key : {"crawl.logs.dialog.files", "crawl.logs.dialog.host", "crawl.logs.dialog.format"}) {
      for (QLabel* shown : dialog->findChildren<QLabel*>()) {
        // Labels are found by their translated text, not by an object name.
        if (shown->text() != ui::tr_key(key) || !shown->isVisible()) continue;
        ++seen;
        // These labels wrap, so a narrow one would still show its whole text on two lines.
        // Comparing the inner width with the advance of the text is what tells one line from two.
        EXPECT_GE(shown->contentsRect().width(), shown->fontMetrics().horizontalAdvance(shown->text()))
            << key << " breaks across lines";
      }
    }
    // Without the count the test would pass when no label matched at all: three keys, one visible
    // label each.
    EXPECT_EQ(seen, 3u);
    dialog->close();
  }
  // The locale is shared by the whole process, so it is put back for the tests that follow.
  set_current_locale("en");
}

// A running import's progress moves the dialog every tenth of a second: the
// Cancel button the user is about to press stays, with its focus, and the
// dialog keeps every widget it had.
TEST_F(ImportForms, ProgressLeavesTheCancelButtonAndTheDialogsWidgetsInPlace) {
  open_log_import(*screen_, nullptr);
  tasks_->finish_all();
  QWidget* dialog = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("logs-import-dialog") && widget->isVisible()) dialog = widget;
  }
  ASSERT_NE(dialog, nullptr);
  set_log_paths(*screen_, {"/var/log/nginx/access.log"});
  // The flag is set by hand and no import is started, so no task finishes or moves the progress
  // behind the test's back.
  screen_->log_import.running = true;
  Q_EMIT screen_->changed();
  // A QPointer turns null when its widget is destroyed, so a button that was replaced by an equal
  // one is caught after the loop.
  QPointer<QPushButton> cancel = dialog->findChild<QPushButton*>(QStringLiteral("logs-import-cancel"));
  ASSERT_TRUE(cancel && !cancel->isHidden());
  cancel->setFocus();
  // Taken after the switch from the form to the progress view, so that only the effect of the
  // progress updates is counted.
  const ::quarnel::app::screens::testing::WidgetCensus census(dialog);
  for (int step = 1; step <= 5; ++step) {
    {
      // The lock ends with this block, before changed() is emitted, which leaves the mutex free
      // for a slot that reads the progress on this same thread.
      std::lock_guard lock(screen_->log_import.progress->mutex);
      screen_->log_import.progress->fraction = static_cast<float>(step) / 10;
      screen_->log_import.progress->file = "access.log";
    }
    Q_EMIT screen_->changed();
    // Runs the event loop for longer than a tenth of a second, so deferred deletions and timed
    // updates have happened before the widgets are compared.
    QTest::qWait(120);
  }
  ASSERT_TRUE(cancel);
  EXPECT_TRUE(cancel->hasFocus());
  // The fifth and last step sets 5 / 10, which the bar shows as 50.
  EXPECT_EQ(dialog->findChild<QProgressBar*>(QStringLiteral("logs-import-progress"))->value(), 50);
  EXPECT_EQ(census.gone(), 0u);
  EXPECT_EQ(census.added(), 0u);
  // No task will end this run, so the flag is cleared by hand before the dialog closes.
  screen_->log_import.running = false;
  dialog->close();
}

// "Never hit" counts only over a week of logs: a shorter import says so
// instead of a 0 beside the bot hits' pages no bot requested; the other
// readings are counts in the window's number format.
TEST(LogImportTexts, NeverHitSaysItNeedsAWeekOfLogs) {
  register_translations();
  set_current_locale("en");
  service::LogImportResult result;
  const auto start = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  // Without a first and last time there is no span to measure, and the reading counts as too
  // short.
  EXPECT_EQ(reading_value(result, "logs.indexable_never_hit", 0), "– (needs 7 days of logs)");
  result.summary.first = start;
  // One minute under 168 hours is still too short, while exactly 168 hours below is enough: the
  // limit itself belongs to the long side.
  result.summary.last = start + std::chrono::hours(24 * 7) - std::chrono::minutes(1);
  EXPECT_EQ(reading_value(result, "logs.indexable_never_hit", 0), "– (needs 7 days of logs)");
  // Checked while the span is still too short, to show that the limit leaves other readings alone.
  EXPECT_EQ(reading_value(result, "logs.bot_error", 1234), "1,234");
  result.summary.last = start + std::chrono::hours(24 * 7);
  EXPECT_EQ(reading_value(result, "logs.indexable_never_hit", 98), "98");
}

TEST_F(ImportForms, ALogRunNeedsAPathTakesABlankHostAsNoneAndRunsOnceAtATime) {
  open_log_import(*screen_, nullptr);
  tasks_->finish_all();
  run_log_import(*screen_);
  // The refusal comes from the form's own check: the error is set and nothing reaches the task
  // runner.
  EXPECT_EQ(screen_->log_import.error, "Choose at least one log file or a folder.");
  EXPECT_EQ(tasks_->waiting(), 0u);

  set_log_paths(*screen_, {"/var/log/nginx/access.log"});
  EXPECT_FALSE(screen_->log_import.error) << "a new choice clears the line";
  // Spaces and a tab are trimmed to nothing, and the backend must then receive no host instead of
  // an empty string.
  screen_->log_import.host_input = " \t ";
  run_log_import(*screen_);
  run_log_import(*screen_);
  EXPECT_EQ(tasks_->waiting(), 1u) << "a second click while the first runs does nothing";
  tasks_->finish_all();
  // One recorded host confirms that the second call was dropped and not merely delayed until the
  // first had finished.
  ASSERT_EQ(backend_->hosts.size(), 1u);
  EXPECT_EQ(backend_->hosts[0], std::nullopt);
  ASSERT_TRUE(screen_->log_import.summary);

  screen_->log_import.host_input = "  www.example.org ";
  set_log_paths(*screen_, {"/var/log/nginx/access.log"});
  EXPECT_FALSE(screen_->log_import.summary) << "a new choice leaves the summary for the form";
  run_log_import(*screen_);
  tasks_->finish_all();
  ASSERT_EQ(backend_->hosts.size(), 2u);
  EXPECT_EQ(backend_->hosts[1], "www.example.org");
}

TEST(PathsPrompt, TakesAFolderAsWellAsFiles) {
  ::quarnel::testing::TempDir dir;
  const std::filesystem::path folder = dir.path() / "logs";
  std::filesystem::create_directory(folder);
  std::ofstream(dir.path() / "access.log") << "x";
  struct Case {
    const char* chosen;
    std::filesystem::path expected;
  };
  // The two cases take the two branches of accept(): the folder goes through the override's own
  // signal, the file through the one QFileDialog emits.
  const Case cases[] = {{"logs", folder}, {"access.log", dir.path() / "access.log"}};
  for (const Case& c : cases) {
    PathsPrompt prompt(nullptr, QStringLiteral("Choose"));
    QSignalSpy spy(&prompt, &QFileDialog::filesSelected);
    prompt.setDirectory(QString::fromStdString(dir.path().string()));
    // The name is relative to the directory set on the line before, so the order of the two calls
    // matters.
    prompt.selectFile(QString::fromLatin1(c.chosen));
    prompt.accept();
    // Exactly one signal: none would lose the choice, and two would report it twice.
    ASSERT_EQ(spy.count(), 1) << c.chosen;
    const QStringList paths = spy.front().front().toStringList();
    ASSERT_EQ(paths.size(), 1) << c.chosen;
    EXPECT_EQ(std::filesystem::path(paths.front().toStdString()), c.expected) << c.chosen;
    EXPECT_EQ(prompt.result(), QDialog::Accepted) << c.chosen;
  }
}

// The log files' prompt opens in the home folder at first, never in the
// program's working folder, and after a choice in the folder it was made in.
TEST_F(ImportForms, TheLogPromptOpensWhereTheLastFilesWereChosenElseAtHome) {
  ::quarnel::testing::TempDir home("quarnel-home");
  ::quarnel::testing::TempDir work("quarnel-work");
  ::quarnel::testing::TempDir logs("quarnel-logs");
  // The file lies in a subfolder, so the folder expected later is nginx and not the root of the
  // temporary directory.
  const std::filesystem::path chosen = logs.write("nginx/access.log", "x");
  // QDir::homePath() reads HOME on Unix, which makes the empty temporary folder the home for this
  // test.
  service::testing::ScopedEnv home_env("HOME", home.path().string());
  const QString working = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(work.path().string())));
  // A temporary directory may be reached through a symbolic link, so both sides are resolved
  // before they are compared.
  const auto canonical = [](const QString& path) { return QFileInfo(path).canonicalFilePath(); };
  QWidget window;
  open_log_import(*screen_, &window);
  // Clicks the visible choose button and returns the prompt it opened, or null when either is not
  // found. The click does not block, because the prompt is shown with open() and not exec().
  const auto open_prompt = [&]() -> QFileDialog* {
    QPushButton* choose = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
      if (widget->objectName() == "logs-choose" && widget->isVisible()) choose = qobject_cast<QPushButton*>(widget);
    }
    if (choose == nullptr) return nullptr;
    choose->click();
    for (QWidget* widget : QApplication::allWidgets()) {
      if (widget->objectName() == "logs-prompt" && widget->isVisible()) return qobject_cast<QFileDialog*>(widget);
    }
    return nullptr;
  };
  QFileDialog* first = open_prompt();
  ASSERT_NE(first, nullptr);
  // Remembered folders last as long as the process, so this holds as long as no earlier test has
  // made a choice in logs-prompt whose folder still exists.
  EXPECT_EQ(canonical(first->directory().absolutePath()), canonical(QString::fromStdString(home.path().string())));
  // Stands in for the user's choice: the block's listener hears the signal and remembers the
  // file's folder. Closing the prompt alone would remember nothing.
  Q_EMIT first->filesSelected({QString::fromStdString(chosen.string())});
  first->close();
  QApplication::processEvents();
  QFileDialog* second = open_prompt();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(canonical(second->directory().absolutePath()),
            canonical(QString::fromStdString(chosen.parent_path().string())));
  second->close();
  // The working folder belongs to the process and has to be left before `work` is removed at the
  // end of the scope.
  QDir::setCurrent(working);
}

// One state is carried through the steps of an import, each check changing a field or two, so
// later checks also show which field wins over those set earlier.
TEST(DataImportForm, ViewsAndWhenImportCanBePressed) {
  DataImportState state;
  EXPECT_EQ(data_import_view(state, false), DataImportView::needs_crawl);
  EXPECT_EQ(data_import_view(state, true), DataImportView::no_preview);
  state.loading = true;
  EXPECT_EQ(data_import_view(state, true), DataImportView::loading);
  EXPECT_FALSE(data_import_ready(state));
  state.loading = false;
  state.preview = ImportPreview{};
  EXPECT_EQ(data_import_view(state, true), DataImportView::form);
  EXPECT_FALSE(data_import_ready(state)) << "no URL column yet";
  // Column 0 is a real choice: what counts is that the optional holds a value, not that the value
  // differs from zero.
  state.url_column = 0;
  EXPECT_TRUE(data_import_ready(state));
  state.running = true;
  EXPECT_FALSE(data_import_ready(state));
  // The preview and the running flag are still set here, and the report wins over both.
  state.report = service::ImportReport{};
  EXPECT_EQ(data_import_view(state, true), DataImportView::summary);
}

// The last extension decides, so a.csv.gz is refused for its gz, and a name without an extension
// is refused too.
TEST(DataImportForm, TheExtensionsItTakes) {
  const std::pair<const char*, bool> cases[] = {
      {"/d/gsc.csv", true},    {"/d/GSC.CSV", true},  {"/d/a.tsv", true},      {"/d/a.xlsx", true},
      {"/d/a.xlsm", true},     {"/d/a.xls", true},    {"/d/a.ods", true},      {"/d/a.txt", false},
      {"/d/export", false},    {"/d/a.csv.gz", false}, {"/d/a.numbers", false},
  };
  for (const auto& [path, taken] : cases) EXPECT_EQ(importable_extension(path), taken) << path;
}

TEST_F(ImportForms, AFileIsCheckedBeforeItsPreviewAndTheFormBeforeItsRun) {
  quarnel::testing::TempDir dir;
  // This file does not exist either, yet the message is about its type: the extension is checked
  // before the disk. The next path has a good extension and so gets as far as the reading error.
  load_import_file(*screen_, (dir / "export").string());
  EXPECT_EQ(screen_->data_import.error, "Choose a CSV, TSV or XLSX file.");
  EXPECT_EQ(data_import_view(screen_->data_import, true), DataImportView::no_preview);
  load_import_file(*screen_, (dir / "missing.csv").string());
  EXPECT_EQ(screen_->data_import.error, "The file cannot be read: choose another file or check its permissions.");
  // Both refusals happen before a task is queued.
  EXPECT_EQ(tasks_->waiting(), 0u);

  // The semicolons have to be detected, and of the three columns only clicks holds numbers in both
  // rows.
  const auto file = dir.write("clicks.csv", "page;clicks;label\n/a;3;x\n/b;4;y\n");
  screen_->data_import.name_input = "kept";
  load_import_file(*screen_, file.string());
  EXPECT_FALSE(screen_->data_import.error);
  tasks_->finish_all();
  ASSERT_TRUE(screen_->data_import.preview) << screen_->data_import.error.value_or("");
  EXPECT_EQ(screen_->data_import.name_input, "kept") << "a typed name stays";
  EXPECT_EQ(separator_name(screen_->data_import.preview->delimiter), "semicolon");
  EXPECT_EQ(separator_name(std::nullopt), "spreadsheet cells");

  const auto priority = priority_column_entries(screen_->data_import);
  ASSERT_EQ(priority.size(), 2u) << "None and the one numeric column";
  EXPECT_EQ(priority[0], (std::pair<std::optional<std::uint64_t>, std::string>{std::nullopt, "None"}));
  EXPECT_EQ(priority[1].first, 1u) << "an index among all the columns";
  // Chosen by hand, so the menu check does not depend on whether the preview recognised a URL
  // column.
  screen_->data_import.url_column = 0;
  const auto urls = url_column_choices(screen_->data_import);
  ASSERT_EQ(urls.size(), 3u);
  EXPECT_TRUE(urls[0].checked);
  EXPECT_FALSE(urls[1].checked);

  // The URL column is still chosen, so the blank name is the one thing wrong. The next run
  // reverses this, with a good name and no column, and each error can then have a single cause.
  screen_->data_import.name_input = "   ";
  run_data_import(*screen_);
  EXPECT_EQ(screen_->data_import.error, "Give the source a name, for example gsc, and import again.");
  screen_->data_import.name_input = "gsc";
  screen_->data_import.url_column.reset();
  run_data_import(*screen_);
  EXPECT_EQ(screen_->data_import.error,
            "No URL column was recognised. Choose the URL column above, or export the file with a column of full URLs.");
  // Neither refused run was queued or marked as running, so the form stays usable.
  EXPECT_EQ(tasks_->waiting(), 0u);
  EXPECT_FALSE(screen_->data_import.running);

  // A blank name takes the stem of the next file chosen.
  screen_->data_import.name_input = " ";
  load_import_file(*screen_, file.string());
  tasks_->finish_all();
  EXPECT_EQ(screen_->data_import.name_input, "clicks");
}

TEST_F(ImportForms, ThePreviewNumbersItsCellsFromTheHeaderRowDown) {
  quarnel::testing::TempDir dir;
  // The second data row is one field short, and the preview is expected to fill the gap with an
  // empty cell, import-cell-2002.
  const auto file = dir.write("clicks.csv", "page,clicks,label\n/a,3,x\n/b,4\n");
  open_data_import(*screen_, nullptr);
  load_import_file(*screen_, file.string());
  tasks_->finish_all();
  ASSERT_TRUE(screen_->data_import.preview) << screen_->data_import.error.value_or("");
  QWidget* dialog = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("import-dialog") && widget->isVisible()) dialog = widget;
  }
  ASSERT_NE(dialog, nullptr);
  // Deletes the widgets waiting for deleteLater(), so that cells of a replaced preview are not
  // found beside the new ones.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* preview = dialog->findChild<QWidget*>(QStringLiteral("import-preview"));
  ASSERT_NE(preview, nullptr);
  std::map<QString, QString> cells;
  for (auto* cell : preview->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^import-cell")))) {
    // emplace refuses a name that is already there, so two cells with the same number fail here
    // and do not hide each other.
    EXPECT_TRUE(cells.emplace(cell->objectName(), cell->text()).second) << cell->objectName().toStdString();
  }
  // The number is row times 1000 plus column, with the header as row 0: import-cell-1002 is the
  // first data row's third cell, x. Comparing whole maps also rejects a cell too many.
  const std::map<QString, QString> expected = {
      {"import-cell-0", "page"},    {"import-cell-1", "clicks"},  {"import-cell-2", "label"},
      {"import-cell-1000", "/a"},   {"import-cell-1001", "3"},    {"import-cell-1002", "x"},
      {"import-cell-2000", "/b"},   {"import-cell-2001", "4"},    {"import-cell-2002", ""},
  };
  EXPECT_EQ(cells, expected);
  dialog->close();
}

// Gives the visible data-import dialog, or null, after deleting what waits for deleteLater(). The
// callers can then search its children without meeting widgets that were already replaced.
QWidget* shown_import_dialog() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("import-dialog") && widget->isVisible()) return widget;
  }
  return nullptr;
}

// The preview gives the URL column room for its addresses: an address of
// the file reads whole, while a column of figures keeps its narrow cell.
TEST_F(ImportForms, ThePreviewShowsTheAddressesWhole) {
  quarnel::testing::TempDir dir;
  const std::string address = "https://www.example.org/products/outdoor/waterproof-hiking-jacket-42";
  // The long address stands beside a short one and a column of single digits, so the width has to
  // follow the longest address and the kind of column.
  const auto file = dir.write("gsc.csv", "page,clicks\n" + address + ",3\nhttps://www.example.org/,4\n");
  open_data_import(*screen_, nullptr);
  load_import_file(*screen_, file.string());
  tasks_->finish_all();
  ASSERT_TRUE(screen_->data_import.preview) << screen_->data_import.error.value_or("");
  // The preview recognised this column by itself; the test never chooses it.
  ASSERT_EQ(screen_->data_import.url_column, 0u);
  QWidget* dialog = shown_import_dialog();
  ASSERT_NE(dialog, nullptr);
  auto* url = dialog->findChild<QLabel*>(QStringLiteral("import-cell-1000"));
  auto* clicks = dialog->findChild<QLabel*>(QStringLiteral("import-cell-1001"));
  ASSERT_NE(url, nullptr);
  ASSERT_NE(clicks, nullptr);
  // Text and width are checked together, since a shortened text would fit its cell and a full text
  // could still be cut by it.
  EXPECT_EQ(url->text().toStdString(), address);
  EXPECT_GE(url->width(), url->fontMetrics().horizontalAdvance(url->text())) << "the address is cut";
  EXPECT_EQ(clicks->width(), 90);
  EXPECT_EQ(url->toolTip().toStdString(), address);
  dialog->close();
}

// The summary's labels read whole in every language: the longest,
// "Discarded (duplicate or unreadable URL)", lost its ")" at a fixed width.
TEST_F(ImportForms, TheSummaryLabelsReadWholeInEveryLanguage) {
  for (const char* locale : {"en", "de", "es", "fr", "it", "ja", "ko", "nl", "pl", "pt-BR", "pt-PT", "tr"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(set_current_locale(locale));
    open_data_import(*screen_, nullptr);
    service::ImportReport report;
    report.rows_read = 12345;
    report.rows_skipped = 45;
    report.columns = {{"clicks", true}};
    // The report is placed in the state directly and no import runs; with a crawl open its
    // presence is enough to bring up the summary.
    screen_->data_import.report = report;
    Q_EMIT screen_->changed();
    // Lets the layout settle, because the checks below read real widths and heights.
    QApplication::processEvents();
    QWidget* dialog = shown_import_dialog();
    ASSERT_NE(dialog, nullptr);
    std::size_t seen = 0;
    for (const auto& [label, value] : import_summary_rows(report)) {
      for (QLabel* shown : dialog->findChildren<QLabel*>()) {
        if (shown->text().toStdString() != label || !shown->isVisible()) continue;
        ++seen;
        // A label that wraps is whole when it is tall enough for its width, and one that does not
        // when it is wide enough for its text.
        if (shown->wordWrap()) {
          EXPECT_GE(shown->height(), shown->heightForWidth(shown->width())) << label;
        } else {
          EXPECT_GE(shown->width(), shown->fontMetrics().horizontalAdvance(shown->text())) << label << " is cut";
        }
      }
    }
    // Five rows, each label found once among the visible ones. A label missing from the dialog
    // would otherwise go unnoticed.
    EXPECT_EQ(seen, 5u);
    dialog->close();
  }
  set_current_locale("en");
}

TEST(DataImportForm, SummaryCountsAreGroupedAndTheColumnCountIsPlain) {
  register_translations();
  set_current_locale("en");
  service::ImportReport report;
  report.rows_read = 12345;
  // The parts add up to the rows read: 12,000 matched, 300 not in the crawl and 45 skipped make
  // 12,345.
  report.rows_matched = 12000;
  report.rows_not_in_crawl = 300;
  report.rows_skipped = 45;
  report.columns = {{"clicks", true}, {"impressions", true}, {"position", true}};
  const auto rows = import_summary_rows(report);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Rows read", "12,345"}));
  EXPECT_EQ(rows[1].second, "12,000");
  EXPECT_EQ(rows[3].first, "Discarded (duplicate or unreadable URL)");
  // The columns come last, their names joined in the order of the report.
  EXPECT_EQ(rows[4], (std::pair<std::string, std::string>{"Columns", "3 (clicks, impressions, position)"}));
}

}  // namespace
}  // namespace quarnel::app::screens
