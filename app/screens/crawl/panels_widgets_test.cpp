// The crawl panels in the window: they answer "enter" and "space" as they
// answer a click (the tabs of the detail and right panels, the summary's
// category headers and filter rows; other keys do nothing there), and the
// import actions bring the crawl screen forward with a fresh dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <QLabel>
#include <QRegularExpression>
#include <QSplitter>
#include <QTest>

#include "app/backend/demo/demo_backend.h"
#include "app/window/actions.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/window/root_view.h"
#include "app/window/root_window_fixture.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_figures.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/detail/detail_panel.h"
#include "app/screens/crawl/detail/detail_tabs.h"
#include <QTableWidget>
#include "app/screens/crawl/right/right_panel.h"
#include "app/screens/crawl/table/url_grid_view.h"
#include "app/ui/number_format.h"

namespace quarnel::app::screens {
namespace {

// Runs the real app widget over the demo backend with an instant clock, so the tests go through
// the same render, key and event path as the window. The window is shown because focus and key
// delivery depend on it.
class PanelWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
    window_ = std::make_unique<QWidget>();
    window_->resize(1480, 920);
    // root_ is made with window_ as its parent argument and is not deleted by the fixture;
    // TearDown just resets window_. Treat root_ and screen_ as borrowed pointers that end with the
    // window.
    root_ = new QuarnelApp(backend_, window_.get());
    root_->resize(1480, 920);
    window_->show();
    screen_ = root_->crawl_screen();
    // The counts and the log flag arrive through the event loop. has_log_data also decides which
    // tabs are offered, so a test that indexes the tab lists must not start before it is set. A
    // failed ASSERT in SetUp makes gtest skip the test body.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen_->filter_counts.empty() && screen_->has_log_data; }, 10000));
  }
  void TearDown() override { window_.reset(); }

  // The element as the last render drew it.
  QWidget* element(const QString& id) {
    // Rendering may replace widgets, and a replaced one lives on under the same object name until
    // its deferred delete runs. Sending those events first keeps findChild from returning the
    // outgoing widget. It also means that a pointer from an earlier call may be dead after this
    // one, so look the element up again.
    root_->crawl_view()->render();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return root_->crawl_view()->findChild<QWidget*>(id);
  }
  // The ASSERT returns from this helper alone, not from the calling test: a missing element is
  // reported as a failure and the test goes on to its next expectation.
  void press(const QString& id, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = element(id);
    ASSERT_NE(target, nullptr) << id.toStdString();
    target->setFocus(Qt::TabFocusReason);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }

  std::shared_ptr<demo::DemoBackend> backend_;
  std::unique_ptr<QWidget> window_;
  QuarnelApp* root_ = nullptr;
  CrawlScreen* screen_ = nullptr;
};

// `activates` says whether the key must do what a click does; with false the state has to stay as
// it was before the key.
struct KeyCase {
  int key;
  Qt::KeyboardModifiers modifiers;
  bool activates;
};

// The keypad's Enter has its own key code, so it stands beside Return. The Shift and Control rows
// show that a modifier does not stop activation. Five keys activate and three do not; the category
// test below depends on the state this leaves.
const KeyCase kKeys[] = {
    {Qt::Key_Space, Qt::NoModifier, true},   {Qt::Key_Return, Qt::NoModifier, true},
    {Qt::Key_Enter, Qt::KeypadModifier, true}, {Qt::Key_Return, Qt::ShiftModifier, true},
    {Qt::Key_Space, Qt::ControlModifier, true}, {Qt::Key_Escape, Qt::NoModifier, false},
    {Qt::Key_Tab, Qt::NoModifier, false},    {Qt::Key_Left, Qt::NoModifier, false},
};

// Only a cell whose text may be cut carries it as a tooltip.
TEST(DetailGrid, TooltipsOnlyOnCellsThatMayBeCut) {
  // 20 characters of address and 70 of path make 90, which is past what a flexible column shows
  // whole.
  const std::string long_url = "https://example.com/" + std::string(70, 'a');
  // A width of 0 stands for a flexible column, other values for a fixed one.
  struct Case {
    std::string text;
    int width;
    bool cut;
  };
  // The same kind of text falls on either side depending on the column: 31 characters are too many
  // for a width of 60, while 70 still pass at width 0 and 90 do not.
  const Case cases[] = {
      {"200", 60, false},          {"https://example.com/a/long/path", 60, true},
      {long_url, 0, true},         {"https://example.com/", 0, false},
      {std::string(70, 'x'), 0, false},  // 70 characters fit a flexible column
  };
  for (const Case& c : cases) EXPECT_EQ(cell_may_be_cut(c.text, c.width), c.cut) << c.text << " " << c.width;

  // The same rule seen through a built table. Both columns borrow one header key, since the widths
  // 60 and 0 are what matters here.
  QWidget host;
  QWidget* grid = simple_table(QStringLiteral("g"), {{"crawl.grid.status", 60}, {"crawl.grid.status", 0}},
                               {{"200", "https://example.com/"}, {"404", long_url}}, 2, ui::UiPalette{}, &host);
  auto* table = grid->findChild<QTableWidget*>(QStringLiteral("g-table"));
  ASSERT_NE(table, nullptr);
  // Row 0 holds short texts in both columns and must have no tooltips; in row 1 the 90-character
  // URL must carry itself whole.
  EXPECT_TRUE(table->item(0, 0)->toolTip().isEmpty());
  EXPECT_TRUE(table->item(0, 1)->toolTip().isEmpty());
  EXPECT_EQ(table->item(1, 1)->toolTip().toStdString(), long_url);
}

// A URL's findings and its structured data stand in titled cards: a card
// box whose header holds the icon and the title.
TEST_F(PanelWidgets, FindingsAndStructuredDataStandInTitledCards) {
  // Climbs from the widget itself through its parents to the nearest card, or gives null at the
  // top. The cast in the last return is needed because a lambda's return statements must agree on
  // one type, and a bare nullptr has its own.
  auto card_of = [](QWidget* widget) {
    for (QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
      if (up->objectName() == QStringLiteral("detail-card")) return up;
    }
    return static_cast<QWidget*>(nullptr);
  };
  // Looks through the first 40 rows for a URL that has findings and stops at the first, leaving
  // its detail loaded for the checks below. row() gives null until its range has arrived, hence
  // the load and the wait before the URL is read.
  for (std::uint64_t row = 0; row < 40; ++row) {
    if (!screen_->pages_table()->row(row)) screen_->pages_table()->load_range(0, 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->pages_table()->row(row) != nullptr; }, 10000));
    screen_->load_url_detail(screen_->pages_table()->row(row)->url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->detail && screen_->detail->record; }, 10000));
    if (!screen_->detail->record->findings.empty()) break;
  }
  // Tells a search that ended with a break from one that ran through the 40 rows without success.
  ASSERT_FALSE(screen_->detail->record->findings.empty());
  screen_->pick_detail_tab(0);
  QWidget* fix = element(QStringLiteral("fix-ai"));
  ASSERT_NE(fix, nullptr);
  QWidget* card = card_of(fix);
  ASSERT_NE(card, nullptr);
  auto* header = card->findChild<QWidget*>(QStringLiteral("detail-card-header"));
  ASSERT_NE(header, nullptr);
  // The button must be a direct child of the header, not merely somewhere inside the card.
  EXPECT_EQ(fix->parentWidget(), header);
  bool titled = false;
  // The title may be in whichever of the header's labels, so one match is enough. The text
  // compared is English, which SetUp has chosen.
  for (QLabel* label : header->findChildren<QLabel*>()) titled = titled || label->text() == "Findings on this URL";
  EXPECT_TRUE(titled);

  screen_->pick_detail_tab(7);
  QWidget* schema = element(QStringLiteral("sd"));
  // A URL without structured data has no such element, and then there is nothing to check on this
  // tab.
  if (schema != nullptr) {
    EXPECT_FALSE(schema->findChildren<QWidget*>(QStringLiteral("detail-card")).isEmpty());
  }
}

// The snippet preview's meter labels and the phrase length's choice show
// whole in every language: "Breite der Beschreibung" was cut to "Breite der
// Beschreibun…", the choice kept the width of its first language.
TEST_F(PanelWidgets, TheDetailTabsLabelsShowWholeInEveryLanguage) {
  screen_->pages_table()->load_range(0, 10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->pages_table()->row(3) != nullptr; }, 10000));
  screen_->load_url_detail(screen_->pages_table()->row(3)->url);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->detail && screen_->detail->record; }, 10000));
  screen_->pick_detail_tab(1);
  for (const char* locale : {"de", "ja", "pl", "fr", "es", "en"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(set_current_locale(locale));
    // Changing the locale alone does not redraw the view here; the screen's change signal is sent
    // as it is after a change of state.
    screen_->changed();
    for (const char* id : {"serp-title-width", "serp-description-width"}) {
      auto* label = qobject_cast<QLabel*>(element(QString::fromLatin1(id)));
      ASSERT_NE(label, nullptr) << id;
      // The layout gives the width it asks for.
      QApplication::processEvents();
      // horizontalAdvance is the width the whole text needs in the label's font. A label that is
      // laid out narrower than that would cut its last characters.
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
    }
  }
  screen_->pick_detail_tab(5);
  // English comes first on purpose of order: the choice is drawn with English entries, then has to
  // follow the size its entries ask for in the languages after it. Starting elsewhere would test
  // another first width.
  for (const char* locale : {"en", "tr", "de", "ja"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(set_current_locale(locale));
    screen_->changed();
    auto* choice = qobject_cast<QComboBox*>(element(QStringLiteral("ngram-length")));
    ASSERT_NE(choice, nullptr);
    QApplication::processEvents();
    EXPECT_GE(choice->width(), choice->sizeHint().width()) << choice->currentText().toStdString();
  }
  // The locale is shared by the whole process, and a test outside this fixture may not set it
  // before it reads texts.
  set_current_locale("en");
}

// Selecting a grid row loads that URL's detail, which the detail tabs need before they can be
// pressed.
TEST_F(PanelWidgets, TheTabsOfBothPanelsFollowEnterAndSpaceOnly) {
  root_->crawl_view()->grid()->selectRow(3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->detail && screen_->detail->record; }, 10000));
  // The offered tabs depend on the log data, so the test takes its expectations from the same
  // lists as the panels instead of fixed codes. The size checks cover the positions 3 and 2 used
  // below.
  const std::vector<std::uint8_t> detail_tabs = offered_detail_tabs(screen_->has_log_data);
  const std::vector<RightSection> right_tabs = right_sections(screen_->has_log_data);
  ASSERT_GE(detail_tabs.size(), 4u);
  ASSERT_GE(right_tabs.size(), 3u);
  for (const KeyCase& c : kKeys) {
    SCOPED_TRACE(c.key);
    // Both panels go back to their first tab before the next key. Space must then move the detail
    // panel from detail_tabs[0] to detail_tabs[3], while Left must leave it on detail_tabs[0];
    // without the reset, an earlier key's result would hide a dead one.
    screen_->pick_detail_tab(detail_tabs[0]);
    screen_->pick_right_section(right_tabs[0]);
    // The number in the element's name is the place in the offered list, not the tab's code, so
    // "detail-tabs-3" belongs to detail_tabs[3].
    press(QStringLiteral("detail-tabs-3"), c.key, c.modifiers);
    EXPECT_EQ(screen_->detail_tab, c.activates ? detail_tabs[3] : detail_tabs[0]);
    press(QStringLiteral("right-tabs-2"), c.key, c.modifiers);
    EXPECT_EQ(screen_->right_panel_section, c.activates ? right_tabs[2] : right_tabs[0]);
  }
}

TEST_F(PanelWidgets, ACategoryHeaderOpensAndClosesAndAFilterRowSelectsItsFilter) {
  screen_->pick_right_section(RightSection::overview);
  // Starts from a closed category, whatever the screen opened by itself.
  screen_->expanded_tabs.erase("Titles");
  for (const KeyCase& c : kKeys) {
    SCOPED_TRACE(c.key);
    // The expectation follows the state just before the key, as an activating key toggles. From
    // closed, the five activating keys give open, closed, open, closed, open, and the three others
    // leave it open.
    const bool was_open = screen_->expanded_tabs.contains("Titles");
    press(QStringLiteral("ov-Titles"), c.key, c.modifiers);
    EXPECT_EQ(screen_->expanded_tabs.contains("Titles"), c.activates ? !was_open : was_open);
  }
  // The filter rows are drawn under an open category. This press keeps the rest of the test
  // independent of how many keys the table above holds.
  if (!screen_->expanded_tabs.contains("Titles")) press(QStringLiteral("ov-Titles"), Qt::Key_Space);
  // Escape goes first as the counter-check: it shows that the filter was not chosen already, so
  // the change after Return is Return's doing.
  press(QStringLiteral("ovf-page_titles.missing"), Qt::Key_Escape);
  EXPECT_NE(screen_->current_filter, "page_titles.missing");
  press(QStringLiteral("ovf-page_titles.missing"), Qt::Key_Return);
  EXPECT_EQ(screen_->current_filter, "page_titles.missing");
}

// Pending events run first so that showing and closing have taken effect. The visibility test
// matters because a closed dialog can still be among the top-level widgets under the same name.
QWidget* shown_dialog(const char* name) {
  QApplication::processEvents();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String(name) && widget->isVisible()) return widget;
  }
  return nullptr;
}

TEST_F(PanelWidgets, TheImportActionsBringTheCrawlScreenForwardWithAFreshDialog) {
  const struct {
    Action action;
    const char* dialog;
  } cases[] = {{Action::ImportData, "import-dialog"}, {Action::ImportLogs, "logs-import-dialog"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    // Leaves the crawl screen first; otherwise the check that the action brings it forward would
    // hold without the action doing anything.
    root_->switch_screen(Screen::History);
    root_->dispatch(c.action);
    EXPECT_EQ(root_->current_screen(), Screen::Crawl);
    QWidget* dialog = shown_dialog(c.dialog);
    ASSERT_NE(dialog, nullptr);
    // What an earlier opening ended with is gone at the next.
    screen_->data_import.report = service::ImportReport{};
    screen_->log_import.summary = service::LogImportResult{};
    dialog->close();
    root_->dispatch(c.action);
    ASSERT_NE(shown_dialog(c.dialog), nullptr);
    if (c.action == Action::ImportData) {
      EXPECT_FALSE(screen_->data_import.report);
    }
    if (c.action == Action::ImportLogs) {
      EXPECT_FALSE(screen_->log_import.summary);
    }
    // Closes the second dialog too, so the next case does not start with one still open.
    shown_dialog(c.dialog)->close();
  }
}

// A plug-in's finding is counted over the pages the plug-in chose to check:
// its row says so, and sets no share of every crawled URL beside its count.
class PluginFindingBackend : public demo::DemoBackend {
 public:
  // Uses the instant clock like the fixture above, so that the demo data does not arrive at its
  // usual pace.
  PluginFindingBackend() : demo::DemoBackend(std::make_shared<demo::InstantDemoClock>()) {}
  // Takes the demo's list and appends one row to the local result, so the findings of the crawl
  // itself stay beside it for comparison. The id gives the row its element name,
  // "is-eeat.no_author", and is_plugin selects the wording without a share.
  IssueList list_issues() override {
    IssueList list = demo::DemoBackend::list_issues();
    IssueRow row;
    row.id = "eeat.no_author";
    row.label = "No author byline";
    row.count = 49;
    row.is_plugin = true;
    row.kind = 1;
    row.priority = 1;
    list.issues.push_back(row);
    return list;
  }
};

// Stands outside the PanelWidgets fixture because it needs its own backend.
TEST(PluginFindingRow, SaysItsCountIsOverThePagesThePluginChecked) {
  register_translations();
  set_current_locale("en");
  testing::Window window(std::make_shared<PluginFindingBackend>());
  QuarnelApp* root = window.root;
  CrawlScreen* screen = &window.screen();
  screen->pick_right_section(RightSection::issues);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->refreshing && !screen->issues.empty(); }, 10000));
  root->crawl_view()->render();
  QWidget* plugin_row = root->crawl_view()->findChild<QWidget*>(QStringLiteral("is-eeat.no_author"));
  ASSERT_NE(plugin_row, nullptr);
  QStringList texts;
  for (QLabel* label : plugin_row->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("49"))) << texts.join(" | ").toStdString();
  // Takes what follows the priority placeholder in the translated pattern, so the test follows the
  // text's wording: a pattern "A %{priority} B" would give " B".
  const QString scope = QString::fromStdString(translate("crawl.issues.meta_plugin").str()).section(QStringLiteral("%{priority}"), 1);
  // An empty ending would make endsWith true for whatever text the row shows, so the next check
  // would prove nothing.
  ASSERT_FALSE(scope.isEmpty());
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.endsWith(scope); }))
      << texts.join(" | ").toStdString();
  // A share is printed with a percent sign, so a row without one in its labels shows no share.
  EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains(QLatin1Char('%')); }))
      << "a share of the crawl's URLs: " << texts.join(" | ").toStdString();
  // A finding of the crawl's own keeps its share.
  bool shared = false;
  // The counterpart: if shares had vanished from the whole panel, the check above would pass for
  // the wrong reason.
  for (QLabel* label : root->crawl_view()->findChildren<QLabel*>()) shared = shared || label->text().endsWith("% of URLs");
  EXPECT_TRUE(shared);
}

// The summary says when the browser failed pages of a rendered crawl, with
// the first error: their JavaScript checks are missing, not clean.
TEST_F(PanelWidgets, TheSummarySaysWhenTheBrowserFailedPages) {
  screen_->pick_right_section(RightSection::overview);
  // What the note's visibility reads: the Summary's figures, and the right
  // panel on show. The panel is made with the first counts, and a widget put
  // into a layout that is on show already shows only at the next turn of the
  // event loop.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const QWidget* panel = root_->crawl_view()->findChild<QWidget*>(QStringLiteral("right-panel"));
    return !screen_->refreshing && screen_->overview && panel && panel->isVisibleTo(root_->crawl_view());
  }, 10000));
  auto* note = qobject_cast<QLabel*>(element(QStringLiteral("health-render-failed")));
  ASSERT_NE(note, nullptr);
  // The demo's own figures report no failed pages, so the note starts hidden. isVisibleTo asks
  // whether something between the note and the crawl view hides it, whatever the state of the
  // window itself.
  EXPECT_FALSE(note->isVisibleTo(root_->crawl_view()));
  // The total in the text is the sum of the first two figures: {2, 3} reads "3 of 5 pages" and {0,
  // 1} reads "1 of 1 page" with the singular wording. {5, 0} has no failure and keeps the note
  // hidden.
  const struct {
    core::RenderTally render;
    bool shown;
    const char* text;
  } cases[] = {
      {{5, 0, std::nullopt}, false, ""},
      {{2, 3, "network: net::ERR_UNSAFE_PORT"},
       true,
       "The browser could not render 3 of 5 pages, so their JavaScript checks did not run. First error: network: "
       "net::ERR_UNSAFE_PORT"},
      {{0, 1, "network: x"}, true,
       "The browser could not render 1 of 1 page, so its JavaScript checks did not run. First error: network: x"},
  };
  for (const auto& c : cases) {
    // Writes the tally straight into the figures the panel reads; element() then renders, and the
    // note is looked up afresh because of that render.
    screen_->overview->render = c.render;
    note = qobject_cast<QLabel*>(element(QStringLiteral("health-render-failed")));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->isVisibleTo(root_->crawl_view()), c.shown) << c.text;
    if (c.shown) {
      EXPECT_EQ(note->text().toStdString(), c.text);
    }
  }
}

// At its narrowest, in the languages with the longest labels, the right
// panel shows every figure whole and nothing past its edges: names give way
// with "…", the findings' figures wrap, the counts keep their width.
TEST_F(PanelWidgets, TheRightPanelShowsEveryFigureWholeAtItsNarrowest) {
  auto* split = root_->crawl_view()->findChild<QSplitter*>(QStringLiteral("crawl-hsplit"));
  ASSERT_NE(split, nullptr);
  const QRegularExpression digits(QStringLiteral("[0-9]"));
  for (const char* locale : {"en", "de", "ja"}) {
    ASSERT_TRUE(set_current_locale(locale));
    for (RightSection section : {RightSection::overview, RightSection::issues, RightSection::structure,
                                 RightSection::timings}) {
      SCOPED_TRACE(std::string(locale) + " section " + std::to_string(static_cast<int>(section)));
      screen_->pick_right_section(section);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !screen_->refreshing; }, 10000));
      // Opens the first directory so that its nested rows, which have less width left, are
      // measured as well.
      if (section == RightSection::structure) screen_->expanded_tabs.insert("/" + screen_->directory_tree.front().name);
      root_->crawl_view()->render();
      // Gives the right panel 340 pixels and the rest to its neighbour. A splitter does not go
      // below a child's minimum width, so content that insists on more makes the panel wider and
      // fails the limit of 345 below.
      split->setSizes({split->width() - 340, 340});
      QApplication::processEvents();
      QWidget* panel = element(QStringLiteral("right-panel"));
      ASSERT_NE(panel, nullptr);
      QApplication::processEvents();
      ASSERT_LE(panel->width(), 345);
      int figures = 0;
      for (QLabel* label : panel->findChildren<QLabel*>()) {
        const QString text = label->text();
        // Leaves out hidden labels, texts without a digit and texts already shortened with "…",
        // since names are allowed to give way.
        if (!label->isVisibleTo(panel) || !text.contains(digits) || text.contains(QChar(0x2026))) continue;
        ++figures;
        const QRect at(label->mapTo(panel, QPoint(0, 0)), label->size());
        // A wrapping label is whole when it is tall enough for its width, another when it is as
        // wide as its hint. The extra 1 allows for a pixel of rounding.
        if (label->wordWrap()) {
          EXPECT_GE(label->height() + 1, label->heightForWidth(label->width())) << text.toStdString();
        } else {
          EXPECT_GE(label->width() + 1, label->sizeHint().width()) << text.toStdString();
        }
        // Positions are in the panel's coordinates. QRect::right() is left + width - 1, so a label
        // 40 wide at 300 in a panel of 340 ends at 339.
        EXPECT_GE(at.left(), 0) << text.toStdString();
        EXPECT_LE(at.right(), panel->width()) << text.toStdString();
      }
      // Guards against a pass in which the filter above skipped everything.
      EXPECT_GT(figures, 0);
    }
  }
  set_current_locale("en");
}

// While the analysis counts the site's findings, the Summary's findings and
// the status bar's errors read "–", not the last figures of the run; once
// the crawl has finished they read the figures counted since.
TEST_F(PanelWidgets, WhileTheAnalysisRunsTheSummarysFindingsReadAsNotCountedYet) {
  // Renders both the crawl view and the root, as the status bar belongs to the latter, and gives
  // four texts: three findings, then the errors. A missing label reads as an empty string and
  // fails the comparison instead of crashing.
  auto texts = [&] {
    root_->crawl_view()->render();
    root_->render();
    std::vector<std::string> out;
    for (int k = 0; k < 3; ++k) {
      auto* label = root_->crawl_view()->findChild<QLabel*>(QStringLiteral("summary-findings-%1").arg(k));
      out.push_back(label ? label->text().toStdString() : "");
    }
    auto* errors = root_->findChild<QLabel*>(QStringLiteral("status-errors-plain"));
    out.push_back(errors ? errors->text().toStdString() : "");
    return out;
  };
  root_->poll_tick({crawler::event::StateChanged{CrawlState::analysing}}, 1);
  const TextArg dash[] = {arg("n", "\u2013")};
  // The dash stands where the number would be. The fourth text goes through translate with the
  // same dash, so it follows the status bar's own pattern.
  const std::vector<std::string> counting = {"\u2013 errors", "\u2013 notices", "\u2013 improvements",
                                             translate("app.status.errors", std::nullopt, dash).str()};
  EXPECT_EQ(texts(), counting);
  // Lets the refresh that was under way finish: figures that arrive while the state is still
  // analysing must not replace the dashes. Just the three summary texts are compared this time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen_->counts_pending && !screen_->refreshing; }, 10000));
  const std::vector<std::string> counted = texts();
  EXPECT_EQ(std::vector<std::string>(counted.begin(), counted.begin() + 3),
            std::vector<std::string>(counting.begin(), counting.begin() + 3));

  root_->poll_tick({crawler::event::StateChanged{CrawlState::finished}}, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->shown_finding_kinds().has_value(); }, 10000));
  // The expected numbers come from the backend's current list, not from what the screen holds, so
  // outdated figures on the screen would show up here.
  const std::array<std::uint64_t, 3> kinds = finding_kind_counts(backend_->list_issues().issues);
  const char* keys[] = {"crawl.findings.issue", "crawl.findings.warning", "crawl.findings.opportunity"};
  const std::vector<std::string> shown = texts();
  // k is the kind's code, in the same order as the keys: issue, warning, opportunity. The raw
  // count picks the plural form and the formatted one is printed.
  for (std::size_t k = 0; k < 3; ++k) {
    const TextArg n[] = {arg("n", ui::format_count(kinds[k]))};
    EXPECT_EQ(shown[k], translate_plural(keys[k], kinds[k], n).str());
  }
}

}  // namespace
}  // namespace quarnel::app::screens
