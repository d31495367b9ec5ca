#include "app/screens/compare/compare_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <mutex>

#include "app/backend/demo/demo_backend.h"
#include "app/exports/compare_crawl_list.h"
#include "app/backend/forwarding_backend.h"
#include "app/i18n/translate.h"
#include "app/screens/form_screens_test_support.h"
#include "app/screens/screen_test_support.h"
#include "core/url_utils/url_utils.h"

namespace quarnel::app::screens {
namespace {

// Keeps a pending pair as the service backend does (the demo's keeps
// none), and answers comparisons with a change list when the test gives one.
class ChangesBackend : public ForwardingBackend {
 public:
  ChangesBackend()
      : ForwardingBackend(
            std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>())) {}
  Failable<void> set_pending_open(const std::string& first, const std::string& second) override {
    std::lock_guard lock(mutex);
    pending = {first, second};
    return {};
  }
  std::optional<std::pair<std::string, std::string>> take_pending_open() override {
    std::lock_guard lock(mutex);
    return std::exchange(pending, std::nullopt);
  }
  Failable<CrawlComparison> compare_crawls(const std::string& first,
                                           const std::string& second) override {
    asked.emplace_back(first, second);
    if (canned) return *canned;
    return inner_->compare_crawls(first, second);
  }
  std::vector<StoredCrawlRow> list_crawls() override {
    std::lock_guard lock(mutex);
    if (crawls) return *crawls;
    return inner_->list_crawls();
  }
  std::optional<std::string> current_crawl_id() const override {
    std::lock_guard lock(mutex);
    if (on_screen) return on_screen;
    return inner_->current_crawl_id();
  }
  std::optional<CrawlComparison> canned;
  std::optional<std::vector<StoredCrawlRow>> crawls;
  std::optional<std::string> on_screen;
  std::vector<std::pair<std::string, std::string>> asked;
  mutable std::mutex mutex;
  std::optional<std::pair<std::string, std::string>> pending;
};

class CompareScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_english();
    backend_ = std::make_shared<ChangesBackend>();
  }
  void TearDown() override {
    screen_.reset();
    settle();
  }
  void open() {
    screen_ = std::make_unique<CompareScreen>(recorder_.context(backend_));
    screen_->resize(1400, 900);
    ASSERT_TRUE(wait_until([&] { return !screen_->crawls().empty(); }));
    settle();
  }
  QPushButton* go() const { return screen_->findChild<QPushButton*>("cmp-go"); }

  ScreenRecorder recorder_;
  std::shared_ptr<ChangesBackend> backend_;
  std::unique_ptr<CompareScreen> screen_;
};

// The newest crawl is the current one; its baseline is the newest earlier
// crawl of the same site, not the second crawl of the list (another shop).
TEST_F(CompareScreenTest, TheNewestCrawlIsComparedWithTheLastOneOfItsSite) {
  open();
  ASSERT_EQ(screen_->current(), 0u);
  ASSERT_TRUE(screen_->baseline());
  const std::size_t baseline = *screen_->baseline();
  EXPECT_TRUE(core::url_utils::same_site_urls(screen_->crawls()[baseline].start_url, screen_->crawls()[0].start_url));
  EXPECT_FALSE(core::url_utils::same_site_urls(screen_->crawls()[1].start_url, screen_->crawls()[0].start_url));
  for (std::size_t i = 1; i < baseline; ++i) {
    EXPECT_FALSE(core::url_utils::same_site_urls(screen_->crawls()[i].start_url, screen_->crawls()[0].start_url)) << i;
  }
  EXPECT_TRUE(go()->isEnabled());
  EXPECT_EQ(screen_->findChild<QPushButton*>("cmp-a")->text().toStdString(),
            "https://www.northwind-outdoor.example  ·  10/2/2026 10:00 AM");
  go()->click();
  EXPECT_TRUE(screen_->comparing());
  EXPECT_FALSE(go()->isEnabled());
  EXPECT_EQ(go()->text().toStdString(), "Comparing…");
  EXPECT_EQ(screen_->findChild<QLabel*>("empty-body")->text().toStdString(), "Comparing…");
  ASSERT_TRUE(wait_until([&] { return !screen_->comparing(); }));
  ASSERT_TRUE(screen_->result());
  EXPECT_EQ(screen_->result()->current_urls, 4800u);
  EXPECT_EQ(backend_->asked.front(),
            std::make_pair(screen_->crawls()[baseline].path_text, screen_->crawls()[0].path_text));
  std::size_t cards = 0;
  for (QWidget* w : screen_->findChildren<QWidget*>())
    cards += w->objectName().startsWith("stat-card-");
  EXPECT_EQ(cards, 9u);  // the findings cards too
}

// A new crawl of the site, on screen when Compare is shown again: the
// preselected pair is chosen afresh (the new crawl against the one before
// it of its site), while a pair the user picked stays with its crawls.
TEST_F(CompareScreenTest, TheCrawlOnScreenIsComparedWithTheOneBeforeItOfItsSite) {
  auto row = [](std::string name, std::string url) {
    StoredCrawlRow r;
    r.name = name;
    r.path_text = "/c/" + name + ".quarnel";
    r.start_url = std::move(url);
    return r;
  };
  const StoredCrawlRow run2 = row("run2", "https://shop.test/"), run1 = row("run1", "https://shop.test/"),
                       other = row("other", "https://else.test/");
  {
    std::lock_guard lock(backend_->mutex);
    backend_->crawls = std::vector<StoredCrawlRow>{run2, other, run1};
    backend_->on_screen = "run2";
  }
  open();
  screen_->show();
  settle();
  ASSERT_EQ(screen_->current(), 0u);
  ASSERT_EQ(screen_->baseline(), 2u);
  screen_->hide();
  {
    std::lock_guard lock(backend_->mutex);
    backend_->crawls = std::vector<StoredCrawlRow>{row("new", "https://shop.test/"), run2, other, run1};
    backend_->on_screen = "new";
  }
  screen_->show();
  ASSERT_TRUE(wait_until([&] { return screen_->crawls().size() == 4; }));
  settle();
  EXPECT_EQ(screen_->current(), 0u) << "the crawl on screen";
  EXPECT_EQ(screen_->baseline(), 1u) << "the one before it of the same site";

  // Picked by the user: a later list keeps the picks on their crawls.
  screen_->set_current(3);
  screen_->set_baseline(1);
  screen_->hide();
  {
    std::lock_guard lock(backend_->mutex);
    backend_->crawls = std::vector<StoredCrawlRow>{row("newest", "https://shop.test/"), row("new", "https://shop.test/"),
                                                   run2, other, run1};
    backend_->on_screen = "newest";
  }
  screen_->show();
  ASSERT_TRUE(wait_until([&] { return screen_->crawls().size() == 5; }));
  settle();
  EXPECT_EQ(screen_->current(), 4u) << "run1, as picked";
  EXPECT_EQ(screen_->baseline(), 2u) << "run2, as picked";
}

// A comparison's answer and a list load arrive while the baseline's menu is
// open: the menu and its picker stay, the pick applies (and clears the
// result of the pair picked before), and a second answer of the same shape
// keeps every widget of the result.
// Two loopback sites on one host, newest first: each current crawl is
// offered the latest earlier crawl of its own site (its own port), also when
// the user picks another current crawl.
TEST_F(CompareScreenTest, TheBaselineFollowsTheCurrentCrawlsSite) {
  auto row = [](std::string name, std::string url) {
    StoredCrawlRow r;
    r.name = name;
    r.path_text = "/c/" + name + ".quarnel";
    r.start_url = std::move(url);
    return r;
  };
  backend_->crawls = std::vector<StoredCrawlRow>{
      row("a2", "http://127.0.0.1:41001/"), row("b2", "http://127.0.0.1:52002/"),
      row("a1", "http://127.0.0.1:41001/"), row("b1", "http://127.0.0.1:52002/"), row("c1", "http://127.0.0.1:63003/")};
  open();
  EXPECT_EQ(screen_->current(), 0u);
  EXPECT_EQ(screen_->baseline(), 2u) << "a1, not b2 of the other port";
  screen_->set_current(1);
  EXPECT_EQ(screen_->baseline(), 3u) << "b1 for b2";
  screen_->set_current(0);
  EXPECT_EQ(screen_->baseline(), 2u);
  // A crawl with no earlier one of its site leaves the pick to the user.
  screen_->set_current(4);
  EXPECT_EQ(screen_->baseline(), 2u);
  // A baseline the user picked stays, whatever current crawl follows.
  screen_->set_baseline(1);
  screen_->set_current(0);
  EXPECT_EQ(screen_->baseline(), 1u);
}

TEST_F(CompareScreenTest, AnswersLeaveAnOpenPickerMenuAndTheResultsWidgetsInPlace) {
  CrawlComparison c;
  c.rows = {{"https://outdoor.example/a", "title_changed", {}}, {"https://outdoor.example/new", "New", {}}};
  c.total_changes = 2;
  backend_->canned = c;
  open();
  screen_->show();
  settle();
  auto* picker = screen_->findChild<QPushButton*>("cmp-a");
  ASSERT_NE(picker, nullptr);
  QPointer<QMenu> menu(picker->menu());
  bool alive = false;
  QTimer::singleShot(50, screen_.get(), [&] {
    screen_->start_compare();
    screen_->reload();
    wait_until([&] { return !screen_->comparing() && screen_->result().has_value(); });
    settle();
    alive = menu && menu->isVisible() && screen_->findChild<QPushButton*>("cmp-a") == picker;
    if (menu) menu->actions()[2]->trigger();
    if (menu) menu->close();
  });
  const std::optional<std::size_t> picked_before = screen_->baseline();
  picker->showMenu();
  EXPECT_TRUE(alive);
  EXPECT_EQ(screen_->baseline(), 2u);
  if (picked_before != 2u) {
    EXPECT_FALSE(screen_->result()) << "the result of the pair picked before stays";
  }
  screen_->start_compare();
  ASSERT_TRUE(wait_until([&] { return !screen_->comparing() && screen_->result().has_value(); }));
  settle();
  ASSERT_FALSE(screen_->result()->rows.empty());
  const ::quarnel::app::screens::testing::WidgetCensus census(screen_.get());
  screen_->start_compare();
  ASSERT_TRUE(wait_until([&] { return !screen_->comparing(); }));
  settle();
  EXPECT_EQ(census.gone(), 0u);
}

TEST_F(CompareScreenTest, APendingPairIsComparedAtOnceAndAPairWithAnUnknownKeyIsDropped) {
  ASSERT_TRUE(backend_->set_pending_open("c-2026-11-06-1", "c-2026-10-02-1"));
  open();
  EXPECT_EQ(screen_->baseline(), 0u);
  EXPECT_EQ(screen_->current(), 4u);
  ASSERT_TRUE(wait_until([&] { return screen_->result().has_value(); }));
  const CrawlComparison& c = *screen_->result();
  EXPECT_EQ(std::vector<std::uint64_t>({c.baseline_urls, c.current_urls, c.new_urls, c.removed_urls,
                                        c.titles_changed, c.content_changed, c.status_changed,
                                        c.issues_fixed, c.issues_new}),
            std::vector<std::uint64_t>({4800, 4511, 2, 296, 114, 257, 63, 88, 35}));
  EXPECT_FALSE(backend_->take_pending_open());  // taken

  ASSERT_TRUE(backend_->set_pending_open("c-2026-11-06-1", "no-such-crawl"));
  screen_->set_baseline(2);
  screen_->set_current(3);
  screen_->reload();
  ASSERT_TRUE(wait_until([&] { return !backend_->take_pending_open(); }));
  settle();
  EXPECT_EQ(screen_->baseline(), 2u);  // the picks stay positions
  EXPECT_EQ(screen_->current(), 3u);
  EXPECT_EQ(backend_->asked.size(), 1u);
}

TEST_F(CompareScreenTest, OneCrawlLeavesTheChoiceToTheUserAndTheSameCrawlTwiceIsRefused) {
  for (const StoredCrawlRow& row : backend_->list_crawls()) {
    if (row.name != "c-2026-11-06-1") {
      ASSERT_TRUE(backend_->delete_crawl(row.path_text));
    }
  }
  open();
  EXPECT_FALSE(screen_->baseline());
  EXPECT_FALSE(screen_->current());
  EXPECT_FALSE(go()->isEnabled());
  screen_->set_baseline(0);
  EXPECT_FALSE(go()->isEnabled());
  screen_->set_current(0);
  EXPECT_TRUE(go()->isEnabled());
  go()->click();
  ASSERT_TRUE(wait_until([&] { return !screen_->comparing(); }));
  EXPECT_FALSE(screen_->result());
  ASSERT_EQ(recorder_.notes.size(), 1u);
  EXPECT_EQ(recorder_.notes[0],
            std::make_pair(ui::ToastKind::Error, std::string("Pick two different crawls")));
  EXPECT_TRUE(go()->isEnabled());
}

TEST_F(CompareScreenTest, TheChangeListShowsEachAddressAndItsChangesWithTheTruncationNote) {
  CrawlComparison c;
  c.baseline_urls = 10;
  c.current_urls = 11;
  c.rows = {{"https://outdoor.example/a", "title_changed,word_count_changed", {}},
            {"https://xn--zckzah.example/%E3%82%BB%E3%83%BC%E3%83%AB", "New", {}},
            {"https://outdoor.example/gone", "Removed", {}}};
  c.total_changes = 812;
  backend_->canned = c;
  open();
  go()->click();
  ASSERT_TRUE(wait_until([&] { return screen_->result().has_value(); }));
  auto text = [&](const QString& id) {
    return screen_->findChild<QLabel*>(id)->text().toStdString();
  };
  EXPECT_EQ(text("cmp-heading"), "Changes (812)");
  EXPECT_EQ(text("cmp-truncated"), "Showing first 3 of 812 rows");
  EXPECT_EQ(text("cmp-url-0"), "https://outdoor.example/a");
  EXPECT_EQ(text("cmp-what-0"), "Title changed, Word count changed");
  EXPECT_EQ(text("cmp-what-1"), "New");
  // An address reads decoded, in its line and its tooltip.
  EXPECT_EQ(text("cmp-url-1"), "https://テスト.example/セール");
  EXPECT_EQ(screen_->findChild<QLabel*>("cmp-url-1")->toolTip().toStdString(), "https://テスト.example/セール");
  EXPECT_EQ(text("cmp-what-2"), "Removed");
  EXPECT_EQ(screen_->findChild<QLabel*>("cmp-url-2")->toolTip().toStdString(),
            "https://outdoor.example/gone");
  // No findings: four address cards and three change cards.
  std::size_t cards = 0;
  for (QWidget* w : screen_->findChildren<QWidget*>())
    cards += w->objectName().startsWith("stat-card-");
  EXPECT_EQ(cards, 7u);
}

// A change's tooltip is written in the window's tooltip colours, not in the
// change's colour (orange on the dark tooltip read badly).
TEST_F(CompareScreenTest, AChangesTooltipTakesTheTooltipColoursNotTheChanges) {
  CrawlComparison c;
  c.baseline_urls = 10;
  c.current_urls = 10;
  c.rows = {{"https://outdoor.example/a",
             "title_changed,word_count_changed,h1_changed,meta_description_changed,status_changed", {}}};
  c.total_changes = 1;
  backend_->canned = c;
  open();
  screen_->setStyleSheet(QStringLiteral("QToolTip { color: rgb(1, 2, 3); background: rgb(250, 250, 250); }"));
  screen_->show();
  go()->click();
  ASSERT_TRUE(wait_until([&] { return screen_->result().has_value(); }));
  auto* what = screen_->findChild<QLabel*>("cmp-what-0");
  ASSERT_NE(what, nullptr);
  ASSERT_FALSE(what->toolTip().isEmpty());
  QToolTip::showText(what->mapToGlobal(QPoint(2, 2)), what->toolTip(), what);
  QWidget* tip = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("qtooltip_label") && w->isVisible()) tip = w;
  }
  ASSERT_NE(tip, nullptr);
  tip->ensurePolished();
  EXPECT_EQ(tip->palette().color(QPalette::WindowText), QColor(1, 2, 3));
  // The label itself keeps the change's colour.
  EXPECT_NE(what->palette().color(QPalette::WindowText), QColor(1, 2, 3));
  QToolTip::hideText();
}

// A result belongs to the two crawls it compared: another pick clears it
// (the empty state asks for a comparison again), and an answer that comes
// after the picks changed is not shown for them.
TEST_F(CompareScreenTest, PicksChangedAfterAResultClearItAndALateAnswerIsDropped) {
  open();
  ASSERT_TRUE(screen_->baseline() && screen_->current());
  const std::size_t baseline = *screen_->baseline();
  const std::size_t other = baseline == 1 ? 2 : 1;
  ASSERT_NE(other, *screen_->current());
  const struct {
    const char* name;
    std::function<void()> change;
    std::function<void()> back;
  } picks[] = {
      {"baseline", [&] { screen_->set_baseline(other); }, [&] { screen_->set_baseline(baseline); }},
      {"current", [&] { screen_->set_current(other); }, [&] { screen_->set_current(0); }},
  };
  for (const auto& pick : picks) {
    SCOPED_TRACE(pick.name);
    go()->click();
    ASSERT_TRUE(wait_until([&] { return !screen_->comparing() && screen_->result().has_value(); }));
    pick.change();
    EXPECT_FALSE(screen_->result()) << "the figures of the crawls no longer picked stay";
    EXPECT_TRUE(screen_->findChild<QWidget*>("cmp-table")->isHidden());
    EXPECT_TRUE(go()->isEnabled());
    // Picked while the comparison is on its way: its answer is not for these crawls.
    pick.back();
    go()->click();
    ASSERT_TRUE(screen_->comparing());
    pick.change();
    ASSERT_TRUE(wait_until([&] { return !screen_->comparing(); }));
    settle();
    EXPECT_FALSE(screen_->result());
    pick.back();
  }
  // The same pick again keeps the result.
  go()->click();
  ASSERT_TRUE(wait_until([&] { return !screen_->comparing() && screen_->result().has_value(); }));
  screen_->set_baseline(baseline);
  EXPECT_TRUE(screen_->result());
}

// While the screen is on show, a picker's marks follow the loaded crawl's
// state, also in the menu that is open: a paused crawl stops reading
// "Running".
TEST_F(CompareScreenTest, APickersMarksFollowTheCrawlsStateInAnOpenMenu) {
  auto backend = std::make_shared<demo::DemoBackend>();
  core::CrawlConfig config;
  config.start_urls = {"https://www.northwind-outdoor.example/"};
  ASSERT_TRUE(backend->start_crawl(config));
  screen_ = std::make_unique<CompareScreen>(recorder_.context(backend));
  screen_->resize(1400, 900);
  screen_->show();
  const std::string running = translate("history.state.running").str();
  const std::string paused = translate("history.state.paused").str();
  const auto first_entry = [&] {
    auto* picker = screen_->findChild<QPushButton*>("cmp-b");
    return picker->menu()->actions().isEmpty() ? std::string() : picker->menu()->actions()[0]->text().toStdString();
  };
  ASSERT_TRUE(wait_until([&] { return first_entry().ends_with(running); })) << first_entry();
  auto* picker = screen_->findChild<QPushButton*>("cmp-b");
  QPointer<QMenu> menu(picker->menu());
  std::string while_open;
  QTimer::singleShot(50, screen_.get(), [&] {
    backend->pause_crawl();
    wait_until([&] { return first_entry().ends_with(paused); }, 10000);
    while_open = menu && menu->isVisible() ? first_entry() : std::string("<closed>");
    if (menu) menu->close();
  });
  picker->showMenu();
  EXPECT_TRUE(while_open.ends_with(paused)) << while_open;
  backend->stop_crawl();
}

// A changed title longer than its column reads whole: in the tooltip,
// wrapped, and in the row itself once it is opened with Enter.
TEST_F(CompareScreenTest, AChangedTitleCutInItsColumnCanBeReadWhole) {
  const std::string title =
      "Ultralight three-season backpacking tent with two vestibules, aluminium poles and a footprint included";
  CrawlComparison c;
  c.baseline_urls = 2;
  c.current_urls = 2;
  c.rows = {{"https://outdoor.example/tent", "title_changed", {{"title_changed", "Tent", title}}}};
  c.total_changes = 1;
  backend_->canned = c;
  open();
  screen_->show();
  go()->click();
  ASSERT_TRUE(wait_until([&] { return screen_->result().has_value(); }));
  settle();
  auto* what = screen_->findChild<QLabel*>("cmp-what-0");
  ASSERT_NE(what, nullptr);
  EXPECT_TRUE(what->text().endsWith(QChar(0x2026))) << what->text().toStdString();
  EXPECT_TRUE(Qt::mightBeRichText(what->toolTip())) << "a plain tooltip runs off the screen in one line";
  EXPECT_TRUE(what->toolTip().contains(QString::fromStdString(title))) << what->toolTip().toStdString();
  auto* row = screen_->findChild<QWidget*>("cmp-row-0");
  ASSERT_NE(row, nullptr);
  EXPECT_NE(row->focusPolicy() & Qt::TabFocus, 0);
  row->setFocus();
  QTest::keyClick(row, Qt::Key_Return);
  what = screen_->findChild<QLabel*>("cmp-what-0");
  EXPECT_TRUE(what->text().contains(QString::fromStdString(title))) << what->text().toStdString();
  EXPECT_TRUE(what->wordWrap());
  settle();
  EXPECT_GT(what->height(), what->fontMetrics().height() * 2) << "the whole title takes more than one line";
  // Enter again: one line.
  QTest::keyClick(screen_->findChild<QWidget*>("cmp-row-0"), Qt::Key_Return);
  EXPECT_TRUE(screen_->findChild<QLabel*>("cmp-what-0")->text().endsWith(QChar(0x2026)));
}

}  // namespace
}  // namespace quarnel::app::screens
