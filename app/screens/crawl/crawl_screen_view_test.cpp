#include "app/screens/crawl/crawl_screen_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QLineEdit>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <QTextDocument>

#include <QApplication>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/screens/crawl/screen_tasks.h"
#include "app/screens/crawl/search_box.h"
#include "app/shot/golden_compare.h"
#include "app/window/main_window.h"
#include "app/window/theme.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/window/root_view.h"
#include "app/screens/crawl/right/findings_panel.h"
#include "app/screens/crawl/right/right_panel.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/side/broken_delegate.h"
#include "app/screens/crawl/side/imported_delegate.h"
#include "app/screens/crawl/side/side_tables_area.h"
#include "app/screens/crawl/table/url_grid_view.h"
#include "app/ui/number_format.h"
#include "app/ui/shared_rows.h"
#include "app/ui/ui_palette.h"
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QFontMetrics>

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
  // The loaded sample crawl reads Finished already: the new crawl has ended
  // only once the screen has followed it through a state of its run.
  auto left_finished = std::make_shared<bool>(false);
  QObject::connect(screen, &CrawlScreen::changed, screen, [screen, left_finished] {
    if (screen->crawl_state != CrawlState::finished) *left_finished = true;
  });
  input->setFocus();
  QTest::keyClicks(input, "example.com");
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_TRUE(screen->starting);
  auto* start = view->findChild<QAbstractButton*>("start");
  ASSERT_NE(start, nullptr);
  view->render();
  EXPECT_FALSE(start->isEnabled());  // Starting…
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->crawl_id.has_value(); }, 10000));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return *left_finished && screen->crawl_state == CrawlState::finished; }, 30000));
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

// Each side view shows the URL detail below its rows: a selected row opens
// its address, and the poll opens the first row's when none is shown.
TEST_F(CrawlScreenWidgets, SideViewsOpenTheirRowsDetailBelowThem) {
  CrawlScreen* screen = root_->crawl_screen();
  CrawlScreenView* view = root_->crawl_view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->filter_counts.empty(); }, 10000));
  struct Case {
    const char* name;
    std::function<void()> show;
  };
  const Case cases[] = {
      {"broken links", [&] { screen->show_broken_links(kKeepFilter); }},
      {"bot hits", [&] { screen->show_bot_hits_view(kKeepFilter); }},
      {"imported data", [&] { screen->select_tab(kImportedTab); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.show();
    view->render();
    SideTableView* side = view->side_tables()->shown();
    ASSERT_NE(side, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return side->model()->row_loaded(0); }, 10000));
    const std::optional<std::string> first = screen->side_row_address(0);
    // The root view's own poll may have run meanwhile: start again from none.
    screen->detail.reset();
    screen->selected_row.reset();
    screen->poll_tick();
    if (first) {
      ASSERT_TRUE(screen->detail.has_value());
      EXPECT_EQ(screen->detail->address, *first);
      EXPECT_EQ(screen->selected_row, std::optional<std::uint64_t>(0));
    } else {
      EXPECT_FALSE(screen->detail);  // a first row that is no crawled URL opens nothing
    }

    // A row picked in the table opens its own address, or no detail.
    const std::uint64_t rows = std::min<std::uint64_t>(side->model()->row_count(), 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return side->model()->row_loaded(rows - 1); }, 10000));
    std::optional<std::uint64_t> matched;
    for (std::uint64_t row = 0; row < rows; ++row) {
      if (screen->side_row_address(row)) matched = row;  // the last, not the row the poll chose
    }
    ASSERT_TRUE(matched.has_value());  // the demo's tables hold crawled URLs
    side->table()->selectRow(static_cast<int>(*matched));
    EXPECT_EQ(screen->selected_row, matched);
    ASSERT_TRUE(screen->detail.has_value());
    EXPECT_EQ(screen->detail->address, *screen->side_row_address(*matched));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->detail && screen->detail->record; }, 10000));
    view->render();
    auto* card = view->findChild<QWidget*>("detail-card");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
  }
}

// The bot-hits and imported-data headers sort on a click and say so in their tooltip.
TEST_F(CrawlScreenWidgets, ASideTableHeaderClickSortsAndItsTooltipFollows) {
  CrawlScreen* screen = root_->crawl_screen();
  CrawlScreenView* view = root_->crawl_view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->filter_counts.empty(); }, 10000));
  screen->show_bot_hits_view(kKeepFilter);
  view->render();
  SideTableView* side = view->side_tables()->shown();
  ASSERT_NE(side, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return side->model()->row_loaded(0); }, 10000));
  QHeaderView* header = side->table()->horizontalHeader();
  const QString name = side->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
  auto tip = [&] { return side->model()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString().toStdString(); };
  EXPECT_EQ(tip(), name.toStdString() + ". Click to sort");
  const QPoint centre(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
  EXPECT_TRUE(screen->bot_hits_table()->sort.has_value());
  EXPECT_FALSE(screen->bot_hits_table()->descending);
  EXPECT_EQ(tip(), name.toStdString() + " (sorted ascending)");
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
  EXPECT_TRUE(screen->bot_hits_table()->descending);
  EXPECT_EQ(tip(), name.toStdString() + " (sorted descending)");
  // The broken-links headers keep no tooltip of their own.
  EXPECT_FALSE(screen->broken_table()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

// A finding row selects its filter, twice as once; the accepted toggle opens
// and closes its section.
TEST_F(CrawlScreenWidgets, FindingRowsAndTheAcceptedToggleAnswerClicks) {
  CrawlScreen* screen = root_->crawl_screen();
  CrawlScreenView* view = root_->crawl_view();
  // Every read the screen asked for is in: none answers in the middle of a
  // step and puts back what the step looks at.
  auto settled = [&] { return QTest::qWaitFor([&] { return root_->settled(); }, 60000); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->filter_counts.empty(); }, 10000));
  screen->pick_right_section(RightSection::issues);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->issues.empty() && !screen->refreshing; }, 10000));
  ASSERT_TRUE(settled());
  view->render();
  std::string id;
  for (QWidget* widget : view->findChildren<QWidget*>()) {
    if (id.empty() && widget->objectName().startsWith(QStringLiteral("is-"))) id = widget->objectName().mid(3).toStdString();
  }
  ASSERT_FALSE(id.empty());
  for (int round = 0; round < 2; ++round) {
    view->render();
    auto* row = view->findChild<QWidget*>(QString::fromStdString("is-" + id));
    ASSERT_NE(row, nullptr) << round;
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(screen->selected_finding, std::optional<std::string>(id)) << round;
    EXPECT_EQ(screen->current_filter, id) << round;
    EXPECT_FALSE(screen->show_broken || screen->show_opportunities || screen->show_imported || screen->show_bot_hits);
    ASSERT_TRUE(settled());
  }
  // The card describes the finding the grid shows, and goes with it.
  view->render();
  auto* card = view->findChild<QWidget*>("finding-card");
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->isVisibleTo(view));
  screen->select_tab(1);
  ASSERT_TRUE(settled());
  view->render();
  EXPECT_FALSE(card->isVisibleTo(view)) << "the card kept the last finding after another tab was chosen";
  EXPECT_FALSE(finding_on_show(*screen, id));
  screen->select_filter(tab_of_filter(id), id);
  ASSERT_TRUE(settled());
  view->render();
  EXPECT_TRUE(card->isVisibleTo(view)) << "back on its filter, the finding's card shows again";
  // The demo keeps no acceptances: the screen is handed one.
  store::AcceptedFinding accepted;
  accepted.rule = id;
  screen->accepted_findings = {accepted};
  for (const bool open : {true, false}) {
    view->render();
    auto* toggle = view->findChild<QWidget*>("accepted-toggle");
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(screen->show_accepted_findings, open);
    view->render();
    auto* row = view->findChild<QWidget*>("accepted-0");
    EXPECT_EQ(row != nullptr && row->isVisibleTo(view), open);
  }
}

// Findings name elements ("<title>"): no label takes such a text for markup
// and swallows the element.
TEST_F(CrawlScreenWidgets, TextsNamingElementsShowAsWritten) {
  CrawlScreen* screen = root_->crawl_screen();
  CrawlScreenView* view = root_->crawl_view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->filter_counts.empty(); }, 10000));
  screen->pick_right_section(RightSection::issues);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->issues.empty() && !screen->refreshing; }, 10000));
  const std::string id = "page_titles.missing";
  screen->selected_finding = id;
  screen->select_filter(tab_of_filter(id), id);
  // A panel the layout takes while the window shows is shown by the event
  // loop a moment later: wait for the card on show, not for time.
  QWidget* card = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    view->render();
    card = view->findChild<QWidget*>("finding-card");
    return card != nullptr && card->isVisibleTo(view);
  }, 10000));
  bool described = false;
  for (QLabel* label : view->findChildren<QLabel*>()) {
    if (label->text().contains(QStringLiteral("<title>"))) described = true;
    const bool markup = label->textFormat() == Qt::RichText ||
                        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    EXPECT_FALSE(markup && label->objectName() != QStringLiteral("start-problem-text"))
        << label->text().toStdString() << " shows as markup";
  }
  EXPECT_TRUE(described) << "the card describes the missing title";
}

TEST_F(CrawlScreenWidgets, TheSearchBoxTakes299PixelsAndGivesWayTo140) {
  CrawlScreenView* view = root_->crawl_view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !root_->crawl_screen()->filter_counts.empty(); }, 10000));
  view->render();
  QLineEdit* search = view->search_field();
  QWidget* bar = search->parentWidget();
  ASSERT_TRUE(bar->isVisible());
  bar->layout()->setGeometry(QRect(0, 0, 1200, 40));
  EXPECT_EQ(search->width(), 299);
  bar->layout()->setGeometry(QRect(0, 0, bar->layout()->minimumSize().width() + 60, 40));
  EXPECT_LT(search->width(), 299);
  EXPECT_GE(search->width(), 140);
  bar->layout()->setGeometry(QRect(0, 0, 200, 40));
  EXPECT_EQ(search->width(), 140);
}

// The right panel takes its width once, as it first shows; the end of a
// slow first refresh, seconds later, moves no border.
TEST(CrawlScreenLayout, TheRightPanelKeepsItsWidthWhenTheFirstRefreshEnds) {
  class HeldIssues : public ForwardingBackend {
   public:
    using ForwardingBackend::ForwardingBackend;
    IssueList list_issues() override {
      std::unique_lock lock(mutex);
      open.wait(lock, [&] { return !held; });
      return ForwardingBackend::list_issues();
    }
    void let_go() {
      std::lock_guard lock(mutex);
      held = false;
      open.notify_all();
    }
    std::mutex mutex;
    std::condition_variable open;
    bool held = true;
  };
  register_translations();
  set_current_locale("en");
  auto backend = std::make_shared<HeldIssues>(
      std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>()));
  {
    QWidget window;
    window.resize(1480, 920);
    auto* root = new QuarnelApp(backend, &window);
    root->resize(1480, 920);
    window.show();
    CrawlScreen* screen = root->crawl_screen();
    auto* split = root->crawl_view()->findChild<QSplitter*>(QStringLiteral("crawl-hsplit"));
    ASSERT_NE(split, nullptr);
    // The panel shows with the first counts, while the Summary's reads wait.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      auto* panel = root->crawl_view()->findChild<QWidget*>(QStringLiteral("overview"));
      return screen->refreshing && panel != nullptr && panel->isVisible() && split->sizes().size() == 2;
    }, 10000));
    // The layout done with what the window has now, as it is after the reads.
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      root->crawl_view()->render();
    }
    const int width = split->sizes()[1];
    backend->let_go();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->reads_under_way(); }, 10000));
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      root->crawl_view()->render();
    }
    EXPECT_EQ(split->sizes()[1], width);
  }
  backend->let_go();
}

// A search gives one figure: the search box's count, the filter chip's and
// the status bar's are the grid's rows, also when nothing matches.
TEST_F(CrawlScreenWidgets, TheSearchBoxTheChipAndTheStatusBarCountTheSameRows) {
  CrawlScreen* screen = root_->crawl_screen();
  CrawlScreenView* view = root_->crawl_view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->filter_counts.empty() && !screen->pages_table()->loading(); },
                              10000));
  auto* search = static_cast<SearchBox*>(view->search_field());
  auto* chip = view->findChild<QPushButton*>(QStringLiteral("filter"));
  auto* status = root_->findChild<QLabel*>(QStringLiteral("status-urls"));
  ASSERT_TRUE(chip != nullptr && status != nullptr);
  for (const char* typed : {"zzzq", "tents", "zzzq"}) {
    SCOPED_TRACE(typed);
    search->setFocus();
    search->selectAll();
    QTest::keyClicks(search, QString::fromUtf8(typed));
    // The three follow the grid's rows: wait until each says them, or fail.
    QString n;
    const auto agree = [&] {
      n = QString::fromStdString(ui::format_count(screen->pages_table()->total_rows()));
      return search->count_text().startsWith(n + QStringLiteral(" ")) &&
             chip->text().contains(QStringLiteral("(") + n + QStringLiteral(")")) &&
             status->text().startsWith(n + QStringLiteral(" "));
    };
    const bool agreed = QTest::qWaitFor([&] {
      return screen->pages_table()->search() == typed && !screen->pages_table()->loading() && agree();
    }, 10000);
    EXPECT_EQ(screen->pages_table()->total_rows() == 0, std::string(typed) == "zzzq");
    EXPECT_TRUE(agreed) << "rows " << n.toStdString() << ", box " << search->count_text().toStdString() << ", chip "
                        << chip->text().toStdString() << ", status bar " << status->text().toStdString();
  }
}

// The link tables' columns of short names show each name whole, in the
// language whose names run longest in their column ("ハイパーリンク").
TEST_F(CrawlScreenWidgets, TheInlinksTypesShowWholeInJapanese) {
  set_current_locale("ja");
  CrawlScreen* screen = root_->crawl_screen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->pages_table()->loading() && screen->pages_table()->row(3); }, 10000));
  screen->row_selected(3);
  screen->pick_detail_tab(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->detail && screen->detail->record && root_->settled(); }, 10000));
  root_->crawl_view()->render();
  auto* table = root_->crawl_view()->findChild<QTableWidget*>(QStringLiteral("inlinks-table"));
  ASSERT_NE(table, nullptr);
  ASSERT_GT(table->rowCount(), 0);
  const QFontMetrics metrics(table->font());
  // Type, position, follow and path type; the addresses and anchors may be cut.
  for (int c : {1, 3, 4, 5}) {
    for (int r = 0; r < table->rowCount(); ++r) {
      const QString text = table->item(r, c)->text();
      EXPECT_LE(metrics.horizontalAdvance(text), table->horizontalHeader()->sectionSize(c) - 16)
          << text.toStdString() << " in column " << c;
    }
  }
  set_current_locale("en");
}

// While the user types on, each new count replaces the one before, in the
// same colour, and the typed text keeps clear of the count on show.
TEST(SearchBox, TheMatchCountFollowsEveryNewCount) {
  SearchBox box;
  const QColor muted(110, 110, 120);
  box.set_count(QStringLiteral("1,204 matches"), muted);
  const int wide = box.textMargins().right();
  ASSERT_GT(wide, 0);
  box.set_count(QStringLiteral("3 matches"), muted);
  EXPECT_EQ(box.count_text(), QStringLiteral("3 matches"));
  EXPECT_LT(box.textMargins().right(), wide);
  EXPECT_GT(box.textMargins().right(), 0);
  box.set_count(QString(), muted);
  EXPECT_EQ(box.count_text(), QString());
  EXPECT_EQ(box.textMargins().right(), 0);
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

// The start page's guide links are the shared text links, in the link
// colour of the theme's mode.
TEST(CrawlStartPage, GuideLinksTakeTheLinkColourOfTheThemeMode) {
  register_translations();
  set_current_locale("en");
  for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
    apply_theme(mode, std::nullopt);
    MainWindow window(std::make_shared<NoCrawlBackend>(), "");
    window.resize(1480, 920);
    window.show();
    QPushButton* link = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      link = window.root()->crawl_view()->findChild<QPushButton*>("guide-first");
      return link != nullptr;
    }, 10000));
    link->ensurePolished();
    EXPECT_EQ(link->palette().color(link->foregroundRole()).rgb(), ui::text_link_colour(mode == ThemeMode::Dark).rgb())
        << (mode == ThemeMode::Dark ? "dark" : "light");
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  }
  apply_theme(ThemeMode::Light, std::nullopt);
}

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

// A crawl's first rows are often its start page alone: the automatic fit
// keeps the address column at its default width, so the later, longer
// addresses are not all cut after the host; the fit button fits to content.
TEST(UrlGridFit, TheFirstRowsDoNotNarrowAColumnBelowItsDefault) {
  register_translations();
  set_current_locale("en");
  class OneShortRow : public ForwardingBackend {
   public:
    using ForwardingBackend::ForwardingBackend;
    std::string url = "http://127.0.0.1:8080/";
    std::uint64_t count_urls(const GridQuery&) override { return 1; }
    GridPage query_urls(const GridQuery&, std::uint64_t offset, std::uint64_t) override {
      core::PageRecord row;
      row.url = url;
      row.fetch.status = 200;
      GridPage page;
      page.rows = {row};
      page.total = 1;
      page.offset = offset;
      return page;
    }
  };
  auto backend = std::make_shared<OneShortRow>(
      std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>()));
  auto tasks = std::make_shared<ManualTaskRunner>();
  PagesDelegate pages(backend, tasks);
  UrlGridView grid(&pages);
  grid.resize(1200, 600);
  grid.show();
  pages.reload(false);
  for (int i = 0; i < 5; ++i) {
    tasks->finish_all();
    grid.report_rows();
  }
  ASSERT_NE(pages.row(0), nullptr);
  const int address = grid.horizontalHeader()->sectionSize(0);
  EXPECT_GE(address, static_cast<int>(pages.default_width(pages.columns()[0])));
  EXPECT_GE(address, 360);
  // Asked for, the fit follows the content.
  grid.fit_columns();
  EXPECT_LT(grid.horizontalHeader()->sectionSize(0), address);
}

// Focused, the Start button keeps its outer edge and shows a ring inside it,
// in the light and the dark theme: a changed outermost pixel alone merges
// with a page of its colour (dark on the dark theme) and shows nothing.
TEST_F(CrawlScreenWidgets, TheStartButtonShowsAFocusRingInBothThemes) {
  const bool was_dark = active_theme_is_dark();
  for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
    SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
    apply_theme(mode, std::nullopt);
    root_->crawl_view()->render();
    QApplication::processEvents();
    auto* start = root_->crawl_view()->findChild<QWidget*>(QStringLiteral("start"));
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isEnabled());
    start->clearFocus();
    const QImage plain = start->grab().toImage();
    start->setFocus(Qt::TabFocusReason);
    const QImage focused = start->grab().toImage();
    ASSERT_EQ(plain.size(), focused.size());
    const int x = plain.width() / 2;
    EXPECT_EQ(focused.pixelColor(x, 0), plain.pixelColor(x, 0)) << "the outer edge stays";
    double inside = 1.0;
    for (int y = 1; y <= 4; ++y) inside = std::max(inside, ui::contrast_ratio(focused.pixelColor(x, y), plain.pixelColor(x, y)));
    EXPECT_GE(inside, 3.0) << "a ring inside the edge";
  }
  apply_theme(was_dark ? ThemeMode::Dark : ThemeMode::Light, std::nullopt);
}

}  // namespace
}  // namespace quarnel::app::screens
