// CompareScreen: two stored crawls side by side. The user picks a baseline
// and a current crawl, starts the comparison, and reads the two strips of
// counts and the list of new, removed and changed addresses. The crawl list
// is loaded each time the screen is shown; a pair another screen left with
// the backend is taken then and compared at once when both crawls are
// found. Loading and comparing run as UI tasks; a comparison's answer
// replaces the shown result, a failure is an error notification.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/backend/crawl_comparison.h"
#include "app/backend/stored_crawl_row.h"
#include "app/screens/screen_context.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace quarnel::app::ui {
class ScreenHeader;
}

namespace quarnel::app::screens {

class CompareScreen : public QWidget {
 public:
  explicit CompareScreen(ScreenContext context, QWidget* parent = nullptr);

  // The on-show operation.
  void reload();
  // Needs both picks and no comparison on its way.
  void start_compare();
  void set_baseline(std::size_t index);
  void set_current(std::size_t index);
  void render();

  std::optional<std::size_t> baseline() const { return baseline_; }
  std::optional<std::size_t> current() const { return current_; }
  const std::vector<StoredCrawlRow>& crawls() const { return crawls_; }
  const std::optional<CrawlComparison>& result() const { return result_; }
  bool comparing() const { return comparing_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render_pickers(const ui::UiPalette& palette);
  void render_result(const ui::UiPalette& palette);

  ScreenContext context_;
  std::optional<std::size_t> baseline_;
  std::optional<std::size_t> current_;
  std::vector<StoredCrawlRow> crawls_;
  std::optional<CrawlComparison> result_;
  bool comparing_ = false;
  // The result area is rebuilt only when what it shows changed.
  std::uint64_t result_revision_ = 1;
  std::uint64_t shown_revision_ = 0;

  ui::ScreenHeader* header_ = nullptr;
  QWidget* bar_ = nullptr;
  QHBoxLayout* bar_row_ = nullptr;
  QLabel* baseline_label_ = nullptr;
  QLabel* vs_label_ = nullptr;
  QPushButton* pick_a_ = nullptr;
  QPushButton* pick_b_ = nullptr;
  QPushButton* go_ = nullptr;
  QScrollArea* result_area_ = nullptr;
};

}  // namespace quarnel::app::screens
