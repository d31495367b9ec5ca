// A side table's rows as its view sees them, with the screen's tasks held
// by the test: the count comes first, then a window around the rows on
// screen; an answer to a query that a sort or filter has replaced is
// dropped; a failed call keeps its message for the empty view.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/backend/demo/demo_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/side/broken_delegate.h"
#include "app/screens/crawl/side/opportunities_delegate.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

// The demo's bot hits, failing while told to, and its broken links counted.
class FailingBotHits : public demo::DemoBackend {
 public:
  FailingBotHits() : demo::DemoBackend(std::make_shared<demo::InstantDemoClock>()) {}
  store::BrokenLinkPage broken_links(const store::BrokenLinkQuery& query, std::uint64_t offset,
                                     std::uint64_t limit) override {
    ++broken_calls;
    return demo::DemoBackend::broken_links(query, offset, limit);
  }
  int broken_calls = 0;
  Failable<store::BotHitPage> bot_hit_rows(const service::BotHitsQuery& query) override {
    if (fail) return core::fail(std::string("Storage: the crawl file is locked"));
    if (none) return store::BotHitPage{};
    return demo::DemoBackend::bot_hit_rows(query);
  }
  bool fail = false;
  bool none = false;  // answers no rows
  store::LinkOpportunityPage link_opportunities(const store::LinkOpportunityQuery& query, std::uint64_t offset,
                                                std::uint64_t limit) override {
    opportunity_queries.push_back(query);
    return demo::DemoBackend::link_opportunities(query, offset, limit);
  }
  std::vector<store::LinkOpportunityQuery> opportunity_queries;
};

class SideRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<FailingBotHits>();
    tasks_ = std::make_shared<ManualTaskRunner>();
  }
  std::shared_ptr<FailingBotHits> backend_;
  std::shared_ptr<ManualTaskRunner> tasks_;
};

TEST_F(SideRowsTest, TheCountThenAWindowAroundTheRowsOnScreen) {
  BrokenDelegate table(backend_, tasks_);
  table.reload(false);
  ASSERT_EQ(tasks_->waiting(), 1u) << "only the count is asked";
  tasks_->finish(0);
  const std::uint64_t total = table.row_count();
  ASSERT_GT(total, kMinPageRows + 2 * kPageMargin) << "the demo has enough broken links";
  ASSERT_EQ(tasks_->waiting(), 1u) << "then the first window";
  EXPECT_EQ(table.pending()->start, 0u);
  tasks_->finish(0);
  EXPECT_TRUE(table.row_loaded(0));
  EXPECT_FALSE(table.pending());

  // Rows further down: the window reaches the margin before them.
  const std::uint64_t first = std::min<std::uint64_t>(total - 10, kMinPageRows + kPageMargin + 20);
  table.load_window(first, first + 10);
  ASSERT_TRUE(table.pending());
  EXPECT_EQ(table.pending()->start, first - kPageMargin);
  table.load_window(first, first + 10);
  EXPECT_EQ(tasks_->waiting(), 1u) << "rows already asked for are not asked again";
  tasks_->finish(0);
  EXPECT_TRUE(table.row_loaded(first - kPageMargin));
  EXPECT_TRUE(table.row_loaded(first + 9));
  EXPECT_FALSE(table.cell_text(first, 0).isEmpty());
}

TEST_F(SideRowsTest, AWindowReplacedBeforeItRanIsNotAsked) {
  BrokenDelegate table(backend_, tasks_);
  table.reload(false);
  tasks_->finish_all();
  const int calls = backend_->broken_calls;
  const std::uint64_t last = table.row_count() - 1;
  const std::uint64_t passed = kMinPageRows + kPageMargin + 1;
  ASSERT_GT(last, 2 * kMinPageRows + kPageMargin) << "the two windows do not overlap";
  // A fast scroll: the second window asked before the first ran.
  table.load_window(passed, passed + 1);
  table.load_window(last, last + 1);
  ASSERT_EQ(tasks_->waiting(), 2u);
  tasks_->finish_all();
  EXPECT_EQ(backend_->broken_calls, calls + 1) << "only the rows now on screen are asked for";
  EXPECT_TRUE(table.row_loaded(last));
  EXPECT_FALSE(table.row_loaded(passed));
}

TEST_F(SideRowsTest, AnAnswerToAReplacedQueryIsDropped) {
  BrokenDelegate table(backend_, tasks_);
  table.reload(false);
  tasks_->finish_all();
  const std::uint64_t generation = table.generation();
  const std::uint64_t far = std::min<std::uint64_t>(table.row_count() - 1, 300);
  table.load_window(far, far + 1);
  ASSERT_EQ(tasks_->waiting(), 1u);

  table.set_filter(3);  // a new query before the page came back
  EXPECT_GT(table.generation(), generation);
  ASSERT_EQ(tasks_->waiting(), 2u);
  tasks_->finish(0);  // the old page
  EXPECT_FALSE(table.row_loaded(far)) << "rows of the old query never show";
  tasks_->finish_all();
  const store::BrokenLinkPage narrowed = backend_->broken_links(table.query(), 0, 1);
  EXPECT_EQ(table.row_count(), narrowed.total) << "the new query's count";
  ASSERT_GT(narrowed.total, 0u);
  ASSERT_TRUE(table.row_loaded(0));
  EXPECT_EQ(table.row(0)->destination, narrowed.rows[0].destination);
}

TEST_F(SideRowsTest, ACountOfAReplacedQueryIsDropped) {
  BrokenDelegate table(backend_, tasks_);
  table.reload(false);
  const std::uint64_t whole = backend_->broken_links(table.query(), 0, 1).total;
  table.set_filter(3);  // a new query before the first count came back
  ASSERT_EQ(tasks_->waiting(), 2u);
  const store::BrokenLinkPage narrowed = backend_->broken_links(table.query(), 0, 1);
  ASSERT_NE(whole, narrowed.total) << "the two counts differ";
  tasks_->finish(0);  // the old count
  EXPECT_EQ(table.row_count(), 0u);
  EXPECT_TRUE(table.loading());
  EXPECT_EQ(tasks_->waiting(), 1u) << "no window is asked on the old count";
  tasks_->finish_all();
  EXPECT_FALSE(table.loading());
  EXPECT_EQ(table.row_count(), narrowed.total);
}

// Each header click asks the backend for the order the header then shows.
TEST_F(SideRowsTest, TheOpportunitiesQueryFollowsTheHeadersSort) {
  OpportunitiesDelegate table(backend_, tasks_);
  table.reload(false);
  tasks_->finish_all();
  const struct {
    ColumnSort shown;
    std::optional<bool> descending;
  } clicks[] = {{ColumnSort::ascending, false}, {ColumnSort::descending, true}, {ColumnSort::none, std::nullopt}};
  for (const auto& click : clicks) {
    backend_->opportunity_queries.clear();
    table.header_clicked(0);  // the target column
    tasks_->finish_all();
    EXPECT_EQ(table.column_sort(0), click.shown);
    ASSERT_FALSE(backend_->opportunity_queries.empty());
    for (const store::LinkOpportunityQuery& asked : backend_->opportunity_queries) {
      if (!click.descending) {
        EXPECT_FALSE(asked.sort);
        continue;
      }
      ASSERT_TRUE(asked.sort);
      EXPECT_EQ(asked.sort->first, store::LinkOpportunitySort::target);
      EXPECT_EQ(asked.sort->second, *click.descending);
    }
  }
}

TEST_F(SideRowsTest, AFailedCallKeepsItsMessageForTheEmptyView) {
  BotHitsDelegate table(backend_, tasks_);
  backend_->fail = true;
  table.reload(false);
  tasks_->finish_all();
  EXPECT_EQ(table.row_count(), 0u);
  EXPECT_EQ(table.empty_view().title, QStringLiteral("Storage: the crawl file is locked"));
  backend_->fail = false;
  table.reload(false);
  tasks_->finish_all();
  EXPECT_GT(table.row_count(), 0u);
  EXPECT_TRUE(table.row_loaded(0));
  EXPECT_NE(table.empty_view().title, QStringLiteral("Storage: the crawl file is locked"));
}

// The window of a query that a reload replaced fails after the new query
// counted no rows: the empty view tells of the new query, not of the old
// query's failure.
TEST_F(SideRowsTest, AFailedWindowOfAReplacedQueryIsNotShown) {
  BotHitsDelegate table(backend_, tasks_);
  table.reload(false);
  tasks_->finish(0);  // the count
  ASSERT_GT(table.row_count(), 0u);
  ASSERT_EQ(tasks_->waiting(), 1u) << "the first window is asked";

  table.reload(false);  // a new query before the window came back
  ASSERT_EQ(tasks_->waiting(), 2u);
  backend_->none = true;
  tasks_->finish(1);  // the new count: no rows
  EXPECT_EQ(table.row_count(), 0u);
  backend_->fail = true;
  tasks_->finish(0);  // the old window fails
  EXPECT_FALSE(table.error()) << *table.error();
  EXPECT_EQ(table.empty_view().title, ui::tr_key("crawl.logs.empty.title"));
  EXPECT_EQ(tasks_->waiting(), 0u);
}

// Broken links that a crawl adds between those already listed: the table's
// order (by destination here) puts every batch among the rows on show.
class GrowingBrokenLinks : public demo::DemoBackend {
 public:
  GrowingBrokenLinks() : demo::DemoBackend(std::make_shared<demo::InstantDemoClock>()) {}
  void add_batch(int batch) {
    for (int i = 0; i < 12; ++i) {
      store::BrokenLinkRow row;
      row.source = "https://shop.example/";
      row.destination = "https://shop.example/" + std::string(1, static_cast<char>('a' + (i * 7 + batch) % 26)) +
                        "/" + std::to_string(batch) + "-" + std::to_string(i);
      row.status = 404;
      links_.push_back(std::move(row));
    }
  }
  std::vector<std::string> destinations() const {
    std::vector<std::string> out;
    for (const store::BrokenLinkRow& row : links_) out.push_back(row.destination);
    std::sort(out.begin(), out.end());
    return out;
  }
  store::BrokenLinkPage broken_links(const store::BrokenLinkQuery&, std::uint64_t offset,
                                     std::uint64_t limit) override {
    std::vector<store::BrokenLinkRow> ordered = links_;
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.destination < b.destination; });
    store::BrokenLinkPage page;
    page.total = ordered.size();
    for (std::uint64_t i = offset; i < std::min<std::uint64_t>(offset + limit, ordered.size()); ++i) {
      page.rows.push_back(ordered[i]);
    }
    return page;
  }

 private:
  std::vector<store::BrokenLinkRow> links_;
};

// A poll's reload during a crawl: the rows on show stay, with their count,
// until the page that replaces them arrives, and then read in the new order.
TEST(SideRowsDuringACrawl, KeptRowsStayOnShowUntilReplacedInTheNewOrder) {
  register_translations();
  set_current_locale("en");
  auto backend = std::make_shared<GrowingBrokenLinks>();
  auto tasks = std::make_shared<ManualTaskRunner>();
  // More rows than the window around those on screen, so a kept row is
  // never fetched again for a neighbour's sake.
  for (int batch = 0; batch < 5; ++batch) backend->add_batch(batch);
  BrokenDelegate table(backend, tasks);
  table.load_window(0, 10);
  table.reload(false);
  tasks->finish_all();
  ASSERT_EQ(table.row_count(), 60u);
  ASSERT_GT(table.row_count(), 10 + kPageMargin);
  for (int batch = 5; batch <= 7; ++batch) {
    const std::uint64_t shown = table.row_count();
    backend->add_batch(batch);
    table.reload(true);
    tasks->finish(0);  // the count, the page still to come
    EXPECT_EQ(table.row_count(), shown) << "batch " << batch;
    for (std::uint64_t row = 0; row < 10; ++row) EXPECT_TRUE(table.row_loaded(row)) << "batch " << batch;
    tasks->finish_all();
    const std::vector<std::string> expected = backend->destinations();
    ASSERT_EQ(table.row_count(), expected.size()) << "batch " << batch;
    for (std::uint64_t row = 0; row < 10; ++row) {
      EXPECT_EQ(table.row(row)->destination, expected[row]) << "batch " << batch << ", row " << row;
    }
  }
}

}  // namespace
}  // namespace quarnel::app::screens
