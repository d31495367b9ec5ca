#include "app/screens/crawl/table/url_grid_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/screen_tasks.h"

namespace quarnel::app::screens {
namespace {

// Three rows of the internal tab; the widths below do not depend on them.
class ThreeRows : public ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;
  std::uint64_t count_urls(const GridQuery&) override { return 3; }
  GridPage query_urls(const GridQuery&, std::uint64_t offset, std::uint64_t) override {
    GridPage page{{}, 3, offset};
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

}  // namespace
}  // namespace quarnel::app::screens
