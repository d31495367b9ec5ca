// The two import dialogs and the accept dialog on the service backend, over
// a crawl of a loopback site in a temporary data directory: what the
// buttons start is written to the crawl file (a second backend opening the
// same file reads it back) and shows in the screen's tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/imports/data_import.h"
#include "app/screens/crawl/imports/log_import.h"
#include "app/screens/crawl/right/accept_dialog.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/side/imported_delegate.h"
#include "app/screens/crawl/tab_catalogue.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

namespace fs = std::filesystem;

// Looks through the top-level windows, so a dialog opened with a null parent is found too. The
// visibility test skips a closed dialog of the same name that Qt may still list, and null means
// none is showing, which callers assert on before using the result.
QWidget* open_dialog(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String(name) && widget->isVisible()) return widget;
  }
  return nullptr;
}

// The dialogs draw themselves anew on every change and drop the old
// widgets later: those go first, so a lookup finds what is shown.
// The dialog's button of that id while its view shows it.
QPushButton* button_in(QWidget* dialog, const char* id) {
  // With a null receiver this deletes pending widgets of the whole application at once. A button
  // pointer taken before a redraw may therefore dangle after the next call, which is why the tests
  // fetch a button again once the state has changed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QPushButton* button = dialog == nullptr ? nullptr : dialog->findChild<QPushButton*>(QLatin1String(id));
  // isHidden looks at the button's own state, while isVisible would also depend on its ancestors
  // being shown.
  return button != nullptr && !button->isHidden() ? button : nullptr;
}

void close_dialogs() {
  // topLevelWidgets returns a list by value, so closing windows does not disturb the loop.
  for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
  QApplication::processEvents();
}

// Opens the crawl file the first backend wrote with a backend of its own.
std::shared_ptr<ServiceBackend> reopen(const fs::path& data_dir, const std::string& crawl_path) {
  // Failure is thrown because gtest's ASSERT macros return without a value and so cannot be used
  // in a function that returns a pointer.
  auto backend = testing::open_backend(data_dir);
  const Failable<void> opened = backend->open_crawl(crawl_path);
  if (!opened) throw std::runtime_error("the crawl did not open again: " + opened.error());
  return backend;
}

class ImportsOnService : public ::testing::Test {
 protected:
  // The locale is set before the screen exists, because the tests compare English text. A failed
  // ASSERT here makes gtest skip the test body, so the bodies can rely on a finished crawl and a
  // loaded screen.
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    env.crawl_to_the_end();
    const std::vector<StoredCrawlRow> crawls = env.backend->list_crawls();
    ASSERT_EQ(crawls.size(), 1u);
    // Kept as text, since the backend that could list the crawl is gone by the time the file is
    // opened again.
    crawl_path = crawls[0].path_text;
    // Work started by the screen stays pending until finish_all, which lets a test look at the
    // state in between, such as a running import with its Cancel button.
    tasks = std::make_shared<ManualTaskRunner>();
    screen = std::make_unique<CrawlScreen>(env.backend, tasks, 1480.0f);
    screen->refresh_once();
    tasks->finish_all();
  }
  void TearDown() override {
    // The dialogs draw from the screen's fields, so they close before it goes. After reopen_crawl
    // the screen may already be null, and the reset then does nothing.
    close_dialogs();
    screen.reset();
  }

  // The closing reopen reads the file, so the screen's backend lets go first.
  std::shared_ptr<ServiceBackend> reopen_crawl() {
    close_dialogs();
    screen.reset();
    // Needs a non-null env.backend and leaves it null. A test that wants to call this twice, or
    // build another screen, must first put a backend back.
    env.backend->shutdown();
    env.backend.reset();
    return reopen(env.data_dir(), crawl_path);
  }

  // Members are destroyed in reverse order, so the screen and the task runner go before the
  // environment that holds the backend and the directory.
  testing::BackendSite env{12};
  std::string crawl_path;
  std::shared_ptr<ManualTaskRunner> tasks;
  std::unique_ptr<CrawlScreen> screen;
};

TEST_F(ImportsOnService, AServerLogImportedFromItsDialogIsWrittenToTheCrawlAndShownInTheBotHitsTab) {
  std::string log;
  // One request for the start page and two for the second page: with the browser line below, that
  // makes 4 lines read, 3 bot lines and 2 rows in the table.
  for (const std::string& page : {std::string("/"), env.site.pages[1], env.site.pages[1]}) {
    log += "66.249.66.1 - - [10/Oct/2024:13:55:36 +0000] \"GET " + page + " HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)\"\n";
  }
  log += "10.0.0.1 - - [10/Oct/2024:13:56:00 +0000] \"GET / HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0 (X11; Linux)\"\n";
  const fs::path access = env.dir.write("access.log", log);

  open_log_import(*screen, nullptr);
  tasks->finish_all();
  QWidget* dialog = open_dialog("logs-import-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(screen->log_import.current) << "a fresh crawl holds no import";
  QPushButton* run = button_in(dialog, "logs-import-run");
  ASSERT_NE(run, nullptr);
  EXPECT_FALSE(run->isEnabled());

  set_log_paths(*screen, {access.string()});
  screen->log_import.host_input = "   ";  // blank: the start URL's host
  // Choosing paths changes the state the dialog is drawn from, so the disabled button fetched
  // above may no longer be the one shown.
  run = button_in(dialog, "logs-import-run");
  ASSERT_TRUE(run != nullptr && run->isEnabled());
  run->click();
  EXPECT_TRUE(screen->log_import.running);
  EXPECT_NE(button_in(dialog, "logs-import-cancel"), nullptr);
  tasks->finish_all();

  // The streamed text is evaluated only when the assertion fails, that is, when the error is set,
  // so reading the optional here is sound.
  ASSERT_FALSE(screen->log_import.error) << *screen->log_import.error;
  ASSERT_TRUE(screen->log_import.summary);
  EXPECT_EQ(screen->log_import.summary->summary.bot_lines, 3u);
  EXPECT_EQ(screen->log_import.summary->summary.lines_read, 4u);
  // A finished import swaps the form for its summary, so Close is there and Run is not.
  EXPECT_NE(button_in(dialog, "logs-import-close"), nullptr);
  EXPECT_EQ(button_in(dialog, "logs-import-run"), nullptr);
  EXPECT_TRUE(screen->has_log_data);

  screen->show_bot_hits_view(0);
  tasks->finish_all();
  BotHitsDelegate* table = screen->bot_hits_table();
  ASSERT_EQ(table->row_count(), 2u);
  // Cells arrive by window: the row count is known first, then the rows are requested, and
  // finish_all must deliver them before cell_text is read.
  table->load_window(0, table->row_count());
  tasks->finish_all();
  ASSERT_TRUE(table->row_loaded(0) && table->row_loaded(1));
  // Both requested pages, each matched to a crawled URL.
  QStringList shown{table->cell_text(0, 0), table->cell_text(1, 0)};
  // Sorted so that the check does not depend on the table's row order. The start page's URL is a
  // prefix of the other and comes first.
  shown.sort();
  EXPECT_EQ(shown, QStringList({ui::qtext(env.server.url("/")), ui::qtext(env.server.url(env.site.pages[1]))}))
      << shown.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(table->cell_text(0, 1), QStringLiteral("In crawl"));
  EXPECT_EQ(table->cell_text(1, 1), QStringLiteral("In crawl"));

  // Opening the dialog again shows the form with the stored import as the current one.
  open_log_import(*screen, nullptr);
  tasks->finish_all();
  ASSERT_TRUE(screen->log_import.current);
  EXPECT_FALSE(screen->log_import.summary);
  EXPECT_EQ(screen->log_import.current->summary.files.size(), 1u);

  // From here the screen, its table and the dialog are gone, and only the new backend may be used.
  auto again = reopen_crawl();
  const std::optional<service::LogImportResult> stored = again->log_import_summary();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->summary.bot_lines, 3u);
  const auto hits = again->bot_hit_rows({});
  ASSERT_TRUE(hits) << hits.error();
  EXPECT_EQ(hits->rows.size(), 2u);
  again->shutdown();
}

// After an import of one day of logs, the import's summary and the Bot hits
// table's filters never show two figures under one name: the finding "Never
// hit" waits for a week of logs, while the table's pages that no bot
// requested are there from the first day.
TEST_F(ImportsOnService, AfterALogImportEachNameShowsOneFigure) {
  std::string log;
  for (const std::string& page : {std::string("/"), env.site.pages[1]}) {
    log += "66.249.66.1 - - [10/Oct/2024:13:55:36 +0000] \"GET " + page +
           " HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)\"\n";
  }
  // A bot request for a page outside the crawl: the single hit behind the figure 1 expected for
  // logs.hit_not_in_crawl below.
  log += "66.249.66.1 - - [10/Oct/2024:14:00:00 +0000] \"GET /gone-away HTTP/1.1\" 404 0 \"-\" "
         "\"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)\"\n";
  const fs::path access = env.dir.write("access.log", log);
  open_log_import(*screen, nullptr);
  tasks->finish_all();
  set_log_paths(*screen, {access.string()});
  run_log_import(*screen);
  tasks->finish_all();
  ASSERT_TRUE(screen->log_import.summary) << screen->log_import.error.value_or("");
  // Guards the test's point: with no unhit page, the table's figure would be 0 like the finding's,
  // and a shared name would go unnoticed.
  ASSERT_GT(screen->bot_totals.never_hit, 0u);

  // In every language the window speaks.
  for (const std::string_view locale : register_translations().locales) {
    set_current_locale(locale);
    // A new map for each locale, so that labels are compared only within one language. Two names
    // may be distinct in one translation and equal in another.
    std::map<std::string, std::uint64_t> shown;
    auto add = [&](const std::string& name, std::uint64_t figure, const char* where) {
      // emplace keeps the first figure under a name. A second 0 after a 0 passes, while a 5 after
      // a 0 fails and reports both.
      const auto [at, fresh] = shown.emplace(name, figure);
      EXPECT_TRUE(fresh || at->second == figure)
          << locale << ": " << name << ": " << at->second << " and " << figure << " in " << where;
    };
    for (const auto& [id, count] : screen->log_import.summary->readings) add(reading_label(id), count, "the summary");
    for (std::uint8_t code = 1; code < kBotHitsFilterCount; ++code) {
      add(bot_hits_filter_label(code), bot_hits_filter_count(screen->bot_totals, code), "the Bot hits filter");
    }
    // The finding stays at 0 although the table counts pages never hit. A label that was not added
    // makes at throw, which fails the test as well.
    EXPECT_EQ(shown.at(reading_label("logs.indexable_never_hit")), 0u) << locale;
    EXPECT_EQ(shown.at(reading_label("logs.hit_not_in_crawl")), 1u) << locale;
  }
  set_current_locale("en");
}

TEST_F(ImportsOnService, ACancelledOrFailedLogImportLeavesTheFormWithItsLine) {
  const fs::path access = env.dir.write("access.log",
                                        "66.249.66.1 - - [10/Oct/2024:13:55:36 +0000] \"GET / HTTP/1.1\" 200 512 \"-\" "
                                        "\"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)\"\n");
  open_log_import(*screen, nullptr);
  tasks->finish_all();
  QWidget* dialog = open_dialog("logs-import-dialog");
  ASSERT_NE(dialog, nullptr);

  set_log_paths(*screen, {access.string()});
  button_in(dialog, "logs-import-run")->click();
  QPushButton* cancel = button_in(dialog, "logs-import-cancel");
  ASSERT_NE(cancel, nullptr);
  // Clicked before finish_all, so the request is in place before the import can report back. The
  // running flag is checked only after that.
  cancel->click();
  tasks->finish_all();
  EXPECT_FALSE(screen->log_import.running);
  EXPECT_EQ(screen->log_import.error, "The import was cancelled; no data was written.");
  EXPECT_NE(button_in(dialog, "logs-import-run"), nullptr);
  EXPECT_FALSE(env.backend->log_import_summary());

  // A path that is not there: the backend's message after the dialog's words.
  set_log_paths(*screen, {(env.dir / "missing.log").string()});
  EXPECT_FALSE(screen->log_import.error) << "a new choice clears the line";
  button_in(dialog, "logs-import-run")->click();
  // The cancelled run above raised this flag. Left up, it would end this run as a cancellation,
  // and the missing file would never be reported.
  EXPECT_FALSE(screen->log_import.cancel.requested()) << "a run starts with the flag down";
  tasks->finish_all();
  ASSERT_TRUE(screen->log_import.error);
  EXPECT_TRUE(screen->log_import.error->starts_with("The import did not run: ")) << *screen->log_import.error;
  // The backend's wording is not pinned down, only that some text follows the prefix.
  EXPECT_GT(screen->log_import.error->size(), std::string("The import did not run: ").size());
  const auto* line = dialog->findChild<QLabel*>(QStringLiteral("logs-import-error"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text().toStdString(), *screen->log_import.error);
}

TEST_F(ImportsOnService, ADataFileImportedFromItsDialogIsWrittenToTheCrawlAndShownInTheImportedTab) {
  // The URLs sit in the middle column, so detection cannot pass by simply taking the first one.
  std::string csv = "clicks,page,position\n";
  for (std::size_t i = 0; i < env.site.pages.size(); ++i) {
    // For example, i = 1 gives 11 clicks and position 1.1.
    csv += std::to_string(10 + i) + "," + env.server.url(env.site.pages[i]) + ",1." + std::to_string(i) + "\n";
  }
  // This row serves two checks: its URL is not in the crawl, and its empty last cell must show as
  // a dash.
  csv += "3,https://elsewhere.test/x,\n";  // no position
  const fs::path file = env.dir.write("gsc-export.csv", csv);

  open_data_import(*screen, nullptr);
  QWidget* dialog = open_dialog("import-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(button_in(dialog, "import-run")->isEnabled());

  load_import_file(*screen, file.string());
  EXPECT_TRUE(screen->data_import.loading);
  tasks->finish_all();
  ASSERT_FALSE(screen->data_import.error) << *screen->data_import.error;
  ASSERT_TRUE(screen->data_import.preview);
  EXPECT_EQ(screen->data_import.url_column, 1u) << "the URL column is found from its cells";
  // The suggested name is the file name without its extension.
  EXPECT_EQ(screen->data_import.name_input, "gsc-export");
  // The URL column is left out, so list position and column index differ: entry 1 is column 0
  // (clicks) and entry 2 is column 2 (position).
  const auto entries = priority_column_entries(screen->data_import);
  ASSERT_EQ(entries.size(), 3u) << "None, clicks and position";
  EXPECT_EQ(entries[1].first, 0u);
  EXPECT_EQ(entries[2].first, 2u);

  // Column 0 is a real choice, distinct from the empty optional that stands for none.
  screen->data_import.priority_column = 0;
  screen->data_import.name_input = "  gsc ";
  // The fields were written directly, so the signal is what makes the dialog draw itself from
  // them.
  Q_EMIT screen->changed();
  QPushButton* run = button_in(dialog, "import-run");
  ASSERT_TRUE(run != nullptr && run->isEnabled());
  run->click();
  EXPECT_TRUE(screen->data_import.running);
  tasks->finish_all();
  ASSERT_FALSE(screen->data_import.error) << *screen->data_import.error;
  ASSERT_TRUE(screen->data_import.report);
  EXPECT_EQ(screen->data_import.report->rows_matched, env.site.pages.size());
  EXPECT_EQ(screen->data_import.report->rows_not_in_crawl, 1u);
  EXPECT_NE(button_in(dialog, "import-close"), nullptr);
  EXPECT_EQ(button_in(dialog, "import-run"), nullptr);

  screen->select_tab(kImportedTab);
  tasks->finish_all();
  ImportedDelegate* table = screen->imported_table();
  ASSERT_EQ(screen->imported_sources.size(), 1u);
  EXPECT_EQ(screen->imported_sources[0].name, "gsc") << "the name goes trimmed";
  // The row outside the crawl is kept and shown too, hence one more than the pages.
  EXPECT_EQ(table->row_count(), env.site.pages.size() + 1);
  table->load_window(0, table->row_count());
  tasks->finish_all();
  EXPECT_TRUE(table->row_loaded(0));
  // The value the file left empty reads as a dash, not as an empty cell.
  QStringList outside;
  for (std::uint64_t r = 0; r < table->row_count(); ++r) {
    if (table->cell_text(r, 0) != QStringLiteral("https://elsewhere.test/x")) continue;
    // The file's own columns start at table column 3, so two of them would be columns 3 and 4. If
    // the URL is not found, the list stays empty and the check below fails.
    for (std::size_t c = 3; c < table->columns.size() + 3; ++c) outside << table->cell_text(r, c);
  }
  EXPECT_TRUE(outside.contains(QStringLiteral("\u2013"))) << outside.join(QLatin1Char(' ')).toStdString();

  auto again = reopen_crawl();
  const auto sources = again->list_imported_sources();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].name, "gsc");
  service::ImportedRowsQuery query;
  query.source = "gsc";
  const auto rows = again->imported_rows(query);
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(rows->total, env.site.pages.size() + 1);
  // The priority column is stored by source and header name, not by the index 0 chosen in the
  // dialog.
  EXPECT_EQ(again->priority_column(), (core::ImportRef{"gsc", "clicks"}));
  again->shutdown();
}

TEST_F(ImportsOnService, AFindingAcceptedFromItsDialogStaysAcceptedInTheCrawlFileAndCanBeRestored) {
  ASSERT_FALSE(screen->issues.empty()) << "the generated site has findings";
  // Copied, because accepting the finding changes the issue list it is read from.
  const std::string rule = screen->issues.front().id;

  // No URL means the rule is accepted as a whole, which accepted_here checks by requiring an entry
  // without one.
  open_accept_dialog(*screen, rule, std::nullopt, nullptr);
  QWidget* dialog = open_dialog("accept-dialog");
  ASSERT_NE(dialog, nullptr);
  // The spaces around the note test trimming: the file must hold it without them.
  dialog->findChild<QLineEdit*>(QStringLiteral("accept-note"))->setText(QStringLiteral("  known, by design  "));
  button_in(dialog, "accept-ok")->click();
  tasks->finish_all();

  // Captures by reference and reads the screen at each call, so it also works on the second screen
  // made below.
  const auto accepted_here = [&] {
    return std::ranges::any_of(screen->accepted_findings,
                               [&](const store::AcceptedFinding& a) { return a.rule == rule && !a.url; });
  };
  ASSERT_TRUE(accepted_here());
  EXPECT_TRUE(std::ranges::none_of(screen->issues, [&](const IssueRow& issue) { return issue.id == rule; }));

  {
    auto again = reopen_crawl();
    const IssueList list = again->list_issues();
    ASSERT_EQ(list.accepted.size(), 1u);
    EXPECT_EQ(list.accepted[0].rule, rule);
    EXPECT_EQ(list.accepted[0].note, "known, by design");
    // reopen_crawl left env.backend null. The reopened backend takes its place, to serve the next
    // screen and to be shut down by the second reopen_crawl.
    env.backend = std::move(again);
  }

  // Restored from the panel of a screen on the reopened crawl, and gone from the file.
  screen = std::make_unique<CrawlScreen>(env.backend, tasks, 1480.0f);
  screen->refresh_once();
  tasks->finish_all();
  ASSERT_TRUE(accepted_here());
  // Takes the same pair as the acceptance, the rule and no URL.
  restore_accepted(*screen, rule, std::nullopt);
  tasks->finish_all();
  EXPECT_FALSE(accepted_here());
  EXPECT_TRUE(std::ranges::any_of(screen->issues, [&](const IssueRow& issue) { return issue.id == rule; }));
  // A third backend reads the file, showing that the restore was written and not just applied to
  // the screen's lists.
  auto last = reopen_crawl();
  EXPECT_TRUE(last->list_issues().accepted.empty());
  last->shutdown();
}

}  // namespace
}  // namespace quarnel::app::screens
