// CompareScreen: two stored crawls side by side. The user picks a baseline
// and a current crawl, starts the comparison, and reads the two strips of
// counts and the list of new, removed and changed addresses. The crawl list
// is loaded each time the screen is shown, and again while it is on show
// whenever the loaded crawl's state changes, so a picker's marks ("Running",
// "Paused") follow the crawl; a pair another screen left with the backend is
// taken then and compared at once when both crawls are found. Loading and
// comparing run as UI tasks; a comparison's answer replaces the shown
// result, a failure is an error notification. A result belongs to the two
// crawls it compared: another pick clears it, and an answer for a pair no
// longer picked is dropped. A change row opens on a click or Enter to show
// every change whole. The pickers, figures and change rows are built once
// and told each new list and result in place, so an answer that arrives
// while a picker's menu is open leaves the menu where it is.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/crawl_comparison.h"
#include "app/backend/stored_crawl_row.h"
#include "app/screens/screen_context.h"
#include "app/ui/retained_rows.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

namespace quarnel::app::ui {
class EmptyState;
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
  // The change row at `index` shows its changes whole, or cut to one line again.
  void toggle_change(std::size_t index);
  // The loaded crawl's state is read (no wait); a change since the last
  // look loads the crawl list again. Runs every half second while on show.
  void follow_crawl_state();

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void build_result(const ui::UiPalette& palette);
  void render_pickers(const ui::UiPalette& palette);
  void render_result(const ui::UiPalette& palette);
  // The files of the two picks, when both are picked.
  std::optional<std::pair<std::string, std::string>> picked_pair() const;
  // Drops the result when it is not of the two crawls picked now.
  void drop_result_of_other_picks();

  ScreenContext context_;
  std::optional<std::size_t> baseline_;
  // The user (or another screen's pair) chose the baseline: a new current
  // crawl leaves it; a preselected one follows the current crawl's site.
  bool baseline_chosen_ = false;
  std::optional<std::size_t> current_;
  // The user (or another screen's pair) chose the current crawl: it stays
  // with its crawl; else it is the crawl on screen at every list load.
  bool current_chosen_ = false;
  bool shown_before_ = false;
  std::vector<StoredCrawlRow> crawls_;
  std::optional<CrawlComparison> result_;
  // The baseline's and the current crawl's files of the result.
  std::optional<std::pair<std::string, std::string>> result_pair_;
  std::set<std::string> open_changes_;  // the URLs of the rows shown whole
  bool comparing_ = false;
  bool loading_ = false;
  bool reload_again_ = false;
  std::optional<std::pair<CrawlState, bool>> seen_state_;
  QTimer* follow_timer_ = nullptr;

  ui::ScreenHeader* header_ = nullptr;
  QWidget* bar_ = nullptr;
  QHBoxLayout* bar_row_ = nullptr;
  QLabel* baseline_label_ = nullptr;
  QLabel* vs_label_ = nullptr;
  QPushButton* pick_a_ = nullptr;
  QPushButton* pick_b_ = nullptr;
  QPushButton* go_ = nullptr;
  QScrollArea* result_area_ = nullptr;
  ui::EmptyState* empty_ = nullptr;
  QWidget* strips_[2] = {nullptr, nullptr};
  QLabel* partial_note_ = nullptr;
  QLabel* imports_note_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* truncated_ = nullptr;
  QWidget* table_ = nullptr;
  QWidget* table_head_ = nullptr;
  QLabel* head_address_ = nullptr;
  QLabel* head_change_ = nullptr;
  std::unique_ptr<ui::RetainedRows<QWidget>> change_rows_;
};

}  // namespace quarnel::app::screens
