// The URL grid while a crawl adds rows: the rows on show stay until their
// replacements arrive, in a sorted grid too, and the count beside the grid
// is the grid's own.
#include "app/screens/crawl/table/url_grid_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/i18n/apply_locale.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/column_catalogue.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/screen_tasks.h"

namespace quarnel::app::screens {
namespace {

// A crawl whose pages arrive in batches; the grid's query sorts them by
// address, so every batch lands between the rows already shown.
class GrowingCrawl : public demo::DemoBackend {
 public:
  GrowingCrawl() : demo::DemoBackend(std::make_shared<demo::InstantDemoClock>()) {}

  void add_batch(int batch) {
    for (int i = 0; i < 12; ++i) {
      core::PageRecord page;
      // Letters spread each batch over the whole order.
      page.url = "https://shop.example/" + std::string(1, static_cast<char>('a' + (i * 7 + batch) % 26)) + "/" +
                 std::to_string(batch) + "-" + std::to_string(i);
      page.fetch.status = 200;
      pages_.push_back(std::move(page));
    }
  }
  // Rows that sort before every other.
  void add_first(int count) {
    for (int i = 0; i < count; ++i) {
      core::PageRecord page;
      page.url = "https://shop.example/0/" + std::to_string(pages_.size());
      page.fetch.status = 200;
      pages_.push_back(std::move(page));
    }
  }
  std::vector<std::string> sorted_urls(bool ascending) const {
    std::vector<std::string> urls;
    for (const core::PageRecord& page : pages_) urls.push_back(page.url);
    std::sort(urls.begin(), urls.end());
    if (!ascending) std::reverse(urls.begin(), urls.end());
    return urls;
  }

  // Which queries fail: the counts (asked with no rows) or the pages.
  enum class Failing : std::uint8_t { none, counts, pages };
  Failing failing = Failing::none;

  CrawlState crawl_state() const override { return CrawlState::running; }
  std::uint64_t data_revision() const override { return pages_.size(); }
  std::uint64_t count_urls(const GridQuery&) override { return pages_.size(); }
  GridPage query_urls(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) override {
    if ((failing == Failing::counts && limit == 0) || (failing == Failing::pages && limit > 0)) {
      GridPage failed;
      failed.error = "database is locked";
      return failed;
    }
    std::vector<core::PageRecord> ordered = pages_;
    if (query.sort) {
      std::sort(ordered.begin(), ordered.end(), [&](const core::PageRecord& a, const core::PageRecord& b) {
        return query.sort->second ? a.url < b.url : a.url > b.url;
      });
    }
    GridPage page;
    page.total = ordered.size();
    page.offset = offset;
    for (std::uint64_t i = offset; i < std::min<std::uint64_t>(offset + limit, ordered.size()); ++i) {
      page.rows.push_back(ordered[i]);
    }
    return page;
  }

 private:
  std::vector<core::PageRecord> pages_;
};

class GridDuringACrawl : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<GrowingCrawl>();
    backend_->add_batch(0);
    tasks_ = std::make_shared<ManualTaskRunner>();
    screen_ = std::make_unique<CrawlScreen>(backend_, tasks_, 1480.0f);
    grid_ = std::make_unique<UrlGridView>(screen_->pages_table());
    screen_->select_row_in_view = [this](std::uint64_t row) { grid_->select_row(row); };
    QObject::connect(grid_.get(), &UrlGridView::row_selected, screen_.get(), &CrawlScreen::row_selected);
    grid_->resize(900, 28 * 30);  // about 30 rows on screen: more than the first batch
    grid_->show();
    settle();
  }

  // Every job answered, the rows on screen reported as the view does after each change.
  void settle() {
    for (int round = 0; round < 20 && tasks_->waiting() > 0; ++round) {
      tasks_->finish_all();
      QCoreApplication::processEvents();
      grid_->report_rows();
    }
  }

  // No row on screen is a placeholder, and the count is the grid's.
  void expect_rows_on_show(const std::string& step) {
    QCoreApplication::processEvents();
    const int rows = grid_->model()->rowCount();
    EXPECT_GT(rows, 0) << step;
    EXPECT_EQ(screen_->rows_on_show(), static_cast<std::uint64_t>(rows)) << step;
    const auto [first, end] = grid_->rows_on_screen();
    for (std::uint64_t row = first; row < end; ++row) {
      EXPECT_TRUE(grid_->model()->index(static_cast<int>(row), 0).data(PagesDelegate::LoadedRole).toBool())
          << step << ": row " << row << " of " << rows << " is a placeholder";
    }
  }

  std::shared_ptr<GrowingCrawl> backend_;
  std::shared_ptr<ManualTaskRunner> tasks_;
  std::unique_ptr<CrawlScreen> screen_;
  std::unique_ptr<UrlGridView> grid_;
};

TEST_F(GridDuringACrawl, ASortedGridKeepsItsRowsWhileBatchesArrive) {
  screen_->crawl_state = CrawlState::running;
  screen_->pages_table()->toggle_sort(0);  // by address, ascending
  settle();
  grid_->select_row(3);
  screen_->row_selected(3);
  settle();
  ASSERT_TRUE(screen_->detail);
  const std::string selected = screen_->detail->address;
  for (int batch = 1; batch <= 6; ++batch) {
    backend_->add_batch(batch);
    screen_->poll_tick();
    const std::string step = "batch " + std::to_string(batch);
    expect_rows_on_show(step + ", asked");
    // Each answer in the order it was asked: the count, then the page.
    while (tasks_->waiting() > 0) {
      tasks_->finish(0);
      expect_rows_on_show(step + ", answered");
      grid_->report_rows();
    }
    settle();
    expect_rows_on_show(step + ", settled");
    // The rows on show are the crawl's in the grid's order, and the
    // selection follows its URL to where the order put it.
    const std::vector<std::string> order = backend_->sorted_urls(true);
    ASSERT_EQ(screen_->pages_table()->total_rows(), order.size());
    for (std::uint64_t row = 0; row < 20; ++row) {
      ASSERT_TRUE(screen_->pages_table()->row(row)) << step;
      EXPECT_EQ(screen_->pages_table()->row(row)->url, order[row]) << step << ": row " << row;
    }
    ASSERT_TRUE(screen_->detail) << step;
    EXPECT_EQ(screen_->detail->address, selected) << step;
    ASSERT_TRUE(screen_->selected_row) << step;
    EXPECT_EQ(order[*screen_->selected_row], selected) << step;
  }
  // Pushed past the rows fetched around the rows on screen, the selected URL
  // keeps its detail; the URL that took its row does not replace it.
  backend_->add_first(300);
  screen_->poll_tick();
  settle();
  expect_rows_on_show("pushed down");
  ASSERT_TRUE(screen_->detail);
  EXPECT_EQ(screen_->detail->address, selected);
}

// Under load a query can fail: the grid keeps the rows and the count it
// showed (never an empty grid with "0 URLs") until an answer replaces them,
// and the next poll asks again, though the crawl has ended and its data do
// not change.
TEST_F(GridDuringACrawl, AFailedQueryKeepsTheRowsAndIsAskedAgain) {
  using Failing = GrowingCrawl::Failing;
  screen_->crawl_state = CrawlState::finished;
  screen_->pages_table()->toggle_sort(0);  // by address, ascending
  settle();
  const struct {
    Failing failing;
    const char* step;
    bool page_answers;  // the rows on show are asked for and come
  } cases[] = {
      {Failing::counts, "a failed count", true},
      {Failing::pages, "a failed page", false},
  };
  int batch = 0;
  for (const auto& c : cases) {
    const std::string step = c.step;
    const std::vector<std::string> before = backend_->sorted_urls(true);
    backend_->add_batch(++batch);
    const std::vector<std::string> after = backend_->sorted_urls(true);
    backend_->failing = c.failing;
    screen_->poll_tick();
    settle();
    expect_rows_on_show(step);
    const std::vector<std::string>& shown = c.page_answers ? after : before;
    EXPECT_EQ(screen_->pages_table()->total_rows(), shown.size()) << step;
    ASSERT_TRUE(screen_->pages_table()->row(0)) << step;
    EXPECT_EQ(screen_->pages_table()->row(0)->url, shown[0]) << step;
    EXPECT_TRUE(screen_->pages_table()->answer_failed()) << step;

    backend_->failing = Failing::none;
    screen_->poll_tick();
    settle();
    expect_rows_on_show(step + ", asked again");
    EXPECT_FALSE(screen_->pages_table()->answer_failed()) << step;
    EXPECT_EQ(screen_->pages_table()->total_rows(), after.size()) << step;
    for (std::uint64_t row = 0; row < 20; ++row) {
      ASSERT_TRUE(screen_->pages_table()->row(row)) << step;
      EXPECT_EQ(screen_->pages_table()->row(row)->url, after[row]) << step << ": row " << row;
    }
  }
}

// Coming back to the crawl screen reads the grid from its first row without
// emptying it first.
TEST_F(GridDuringACrawl, ShowingTheScreenAgainKeepsTheRowsUntilTheFirstArrive) {
  screen_->on_shown();
  settle();
  backend_->add_batch(1);
  screen_->on_shown();
  expect_rows_on_show("shown again, asked");
  while (tasks_->waiting() > 0) {
    tasks_->finish(0);
    expect_rows_on_show("shown again, answered");
  }
}

// Ctrl+End goes to the last row in the URL column: the grid does not scroll
// sideways, and a new tab, whose columns differ, starts at the left edge.
TEST_F(GridDuringACrawl, CtrlEndKeepsTheUrlColumnInView) {
  for (int batch = 1; batch <= 4; ++batch) backend_->add_batch(batch);
  screen_->pages_table()->reload(false);
  settle();
  grid_->resize(500, 28 * 10);  // narrower than the tab's columns
  QCoreApplication::processEvents();
  grid_->setFocus();
  grid_->select_row(0);
  QTest::keyClick(grid_.get(), Qt::Key_End, Qt::ControlModifier);
  settle();
  const int rows = grid_->model()->rowCount();
  EXPECT_EQ(grid_->currentIndex().row(), rows - 1);
  EXPECT_EQ(grid_->currentIndex().column(), 0);
  EXPECT_EQ(grid_->horizontalScrollBar()->value(), 0);
  QTest::keyClick(grid_.get(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(grid_->currentIndex().row(), 0);
  // Scrolled sideways by hand, then another tab: back at the left edge.
  grid_->horizontalScrollBar()->setValue(grid_->horizontalScrollBar()->maximum());
  ASSERT_GT(grid_->horizontalScrollBar()->value(), 0);
  screen_->select_tab_all(5);
  settle();
  EXPECT_EQ(grid_->horizontalScrollBar()->value(), 0);
}



// After Ctrl+End in a sorted grid of a running crawl, the rows the crawl
// adds before the described row push it down: the view follows it, so the
// row the detail panel describes stays on screen and stays selected.
TEST_F(GridDuringACrawl, TheDescribedRowStaysInViewAfterCtrlEnd) {
  for (int batch = 1; batch <= 3; ++batch) backend_->add_batch(batch);
  screen_->crawl_state = CrawlState::running;
  screen_->pages_table()->toggle_sort(0);  // by address, ascending
  settle();
  grid_->resize(900, 28 * 10);
  QCoreApplication::processEvents();
  settle();
  grid_->setFocus();
  grid_->select_row(0);
  QTest::keyClick(grid_.get(), Qt::Key_End, Qt::ControlModifier);
  settle();
  ASSERT_TRUE(screen_->detail);
  const std::string described = screen_->detail->address;
  ASSERT_EQ(described, backend_->sorted_urls(true).back());
  for (int round = 1; round <= 4; ++round) {
    const std::string step = "round " + std::to_string(round);
    backend_->add_first(4);
    screen_->poll_tick();
    settle();
    const std::vector<std::string> order = backend_->sorted_urls(true);
    ASSERT_TRUE(screen_->detail) << step;
    EXPECT_EQ(screen_->detail->address, described) << step;
    ASSERT_TRUE(screen_->selected_row) << step;
    EXPECT_EQ(order[*screen_->selected_row], described) << step;
    EXPECT_EQ(static_cast<std::uint64_t>(grid_->currentIndex().row()), *screen_->selected_row) << step;
    const auto [first, end] = grid_->rows_on_screen();
    EXPECT_TRUE(*screen_->selected_row >= first && *screen_->selected_row < end)
        << step << ": row " << *screen_->selected_row << " outside rows " << first << " to " << end;
  }
}

// Three rows of the internal tab; the widths below do not depend on them.
class ThreeRows : public ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;
  std::uint64_t count_urls(const GridQuery&) override { return 3; }
  GridPage query_urls(const GridQuery&, std::uint64_t offset, std::uint64_t) override {
    GridPage page;
    page.total = 3;
    page.offset = offset;
    for (int i = 0; i < 3; ++i) {
      core::PageRecord row;
      row.url = "https://s.test/" + std::to_string(i);
      row.fetch.status = 200;
      page.rows.push_back(row);
    }
    return page;
  }
};

class UrlGridWidths : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    grid_.show();
    pages_.reload(false);
    for (int i = 0; i < 3; ++i) {
      tasks_->finish_all();
      grid_.report_rows();
    }
    ASSERT_NE(pages_.row(0), nullptr);
  }
  void resize(int width) {
    grid_.resize(width, 500);
    QApplication::processEvents();
  }
  QHeaderView* header() { return grid_.horizontalHeader(); }
  int last() { return header()->count() - 1; }
  int sum() {
    int total = 0;
    for (int i = 0; i < header()->count(); ++i) total += header()->sectionSize(i);
    return total;
  }

  std::shared_ptr<ThreeRows> backend_ = std::make_shared<ThreeRows>(
      std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>()));
  std::shared_ptr<ManualTaskRunner> tasks_ = std::make_shared<ManualTaskRunner>();
  PagesDelegate pages_{backend_, tasks_};
  UrlGridView grid_{&pages_};
};

TEST_F(UrlGridWidths, ADragStopsAt900AndAtTheMeasuredHeader) {
  resize(1200);
  header()->resizeSection(0, 1500);  // as a drag reports it
  EXPECT_EQ(header()->sectionSize(0), 900);
  // The header as drawn, not the label estimate, is the least a drag leaves.
  const std::uint8_t status = pages_.columns()[2];
  const float measured = pages_.header_width(status, grid_.font());
  EXPECT_FLOAT_EQ(pages_.minimum_width(status), measured);
  header()->resizeSection(2, 5);
  EXPECT_EQ(header()->sectionSize(2), static_cast<int>(std::lround(measured)));
  EXPECT_EQ(pages_.column_width(status), measured);
}

TEST_F(UrlGridWidths, TheLastColumnFillsTheTableAndADragOfItIsKept) {
  resize(4000);
  EXPECT_EQ(sum(), grid_.viewport()->width() - 1);
  EXPECT_EQ(header()->sectionResizeMode(last()), QHeaderView::Fixed) << "a filling last column is not dragged";

  resize(900);  // the columns are wider than the table now
  ASSERT_GT(sum(), grid_.viewport()->width());
  EXPECT_EQ(header()->sectionResizeMode(last()), QHeaderView::Interactive);
  const std::uint8_t column = pages_.columns().back();
  const int dragged = static_cast<int>(pages_.default_width(column)) + 40;
  header()->resizeSection(last(), dragged);
  pages_.reload(false);  // a new query applies the widths again
  tasks_->finish_all();
  resize(910);
  EXPECT_EQ(header()->sectionSize(last()), dragged);
  EXPECT_FLOAT_EQ(pages_.column_width(column), static_cast<float>(dragged));

  // Fitted to a wide table again, it fills it once more.
  resize(4000);
  EXPECT_EQ(sum(), grid_.viewport()->width() - 1);
}

// A language switch while the grid is on show measures every header again:
// no column stays at the width of its English header and cuts the German or
// Japanese one ("Grund der Indexierbar…", "ステータスコー"), fitted or not.
TEST_F(UrlGridWidths, AfterALanguageSwitchNoHeaderIsCutInItsNewWords) {
  resize(1200);
  for (bool fitted : {false, true}) {
    for (const char* locale : {"de", "ja"}) {
      SCOPED_TRACE(std::string(locale) + (fitted ? ", fitted" : ""));
      ASSERT_TRUE(apply_locale("en"));
      if (fitted) grid_.fit_columns();
      ASSERT_TRUE(apply_locale(locale));
      QApplication::processEvents();
      for (int i = 0; i < header()->count(); ++i) {
        const std::uint8_t column = pages_.columns()[static_cast<std::size_t>(i)];
        const float needed = pages_.header_width(column, grid_.font());
        EXPECT_GE(static_cast<float>(header()->sectionSize(i)) + 0.5f, needed)
            << pages_.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
      }
    }
  }
  ASSERT_TRUE(apply_locale("en"));
}

// An empty cell's dash stands in the middle of its cell: beside an empty
// cell of a column aligned the other way it would meet that cell's dash at
// their border ("– –"). Filled cells keep their column's side.
TEST_F(UrlGridWidths, AnEmptyCellsDashStandsInItsMiddle) {
  int empty = 0, right_filled = 0;
  for (int i = 0; i < pages_.columnCount(); ++i) {
    const QModelIndex cell = pages_.index(0, i);
    const QString text = pages_.data(cell, Qt::DisplayRole).toString();
    const int alignment = pages_.data(cell, Qt::TextAlignmentRole).toInt();
    const bool right_column = grid_columns()[pages_.columns()[static_cast<std::size_t>(i)]].right_aligned;
    if (text == QStringLiteral("\u2013")) {
      ++empty;
      EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << i;
    } else {
      right_filled += right_column;
      EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, right_column ? Qt::AlignRight : Qt::AlignLeft) << i;
    }
  }
  EXPECT_GT(empty, 1);
  EXPECT_GT(right_filled, 0);
}

}  // namespace
}  // namespace quarnel::app::screens
