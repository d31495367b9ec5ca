// CrawlScreenView: the crawl screen's widgets, each made once (a panel or
// page when it first shows) and brought up to the CrawlScreen in place after
// every change, coalesced to one render per turn of the event loop: toolbar,
// tab block, filter bar, the table area with the URL grid or its empty page,
// the URL detail panel below it and the right panel beside them. A render
// changes texts, counts, visibility and rows; it deletes nothing the user
// may hold (an open menu, the focus, a selection, a scroll position).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/window/actions.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/grid_empty_pages.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace quarnel::app::ui {
class TabStrip;
}

namespace quarnel::app::screens {

class CrawlToolbar;
class DetailPanel;
class FilterBar;
class RightPanel;
class SideTablesArea;
class UrlGridView;

struct CrawlViewHooks {
  std::function<void(Action)> dispatch;
  std::function<void(const std::string&)> toast_error;
  std::function<void(const std::string&)> toast_success;
};

class CrawlScreenView : public QWidget {
  Q_OBJECT
 public:
  CrawlScreenView(CrawlScreen* screen, CrawlViewHooks hooks, QWidget* parent = nullptr);
  CrawlScreen* screen() const { return screen_; }
  UrlGridView* grid() const { return grid_; }
  SideTablesArea* side_tables() const { return side_area_; }
  QLineEdit* url_field() const;
  QLineEdit* search_field() const;
  // Renders now rather than on the next turn of the event loop.
  void render();
  // Renders when the interface language changed since the last render.
  void render_if_stale();
  // The right panel back at its natural width (a double click on its divider).
  void reset_right_width();

 Q_SIGNALS:
  void rendered();

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void schedule_render();
  void render_tab_block();
  void render_start_problem(const ui::UiPalette& palette);
  void render_filter_bar();
  void render_table_area();
  void render_panels();

  CrawlScreen* screen_;
  CrawlViewHooks hooks_;
  bool render_queued_ = false;
  CrawlToolbar* toolbar_ = nullptr;
  QWidget* start_problem_ = nullptr;
  QLabel* start_problem_text_ = nullptr;
  QPushButton* start_problem_button_ = nullptr;
  QWidget* tab_block_ = nullptr;
  QWidget* groups_bar_ = nullptr;
  ui::TabStrip* group_strip_ = nullptr;
  QWidget* tabs_bar_ = nullptr;
  ui::TabStrip* tab_strip_ = nullptr;
  std::vector<TabKind> shown_group_tabs_;
  FilterBar* filter_bar_ = nullptr;
  QSplitter* hsplit_ = nullptr;
  QSplitter* vsplit_ = nullptr;
  QStackedWidget* table_stack_ = nullptr;
  UrlGridView* grid_ = nullptr;
  GridEmptyPages* empty_pages_ = nullptr;
  QWidget* side_host_ = nullptr;
  SideTablesArea* side_area_ = nullptr;
  QWidget* detail_host_ = nullptr;
  DetailPanel* detail_panel_ = nullptr;
  QWidget* right_host_ = nullptr;
  RightPanel* right_panel_ = nullptr;
  bool right_sized_ = false;
  bool shown_once_ = false;
  std::string rendered_locale_;
  QString applied_sheet_;
};

// Whether the filter bar is present.
bool filter_bar_visible(const CrawlScreen& screen);

}  // namespace quarnel::app::screens
