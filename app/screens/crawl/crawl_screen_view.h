// CrawlScreenView: the crawl screen's widgets, built from a CrawlScreen and
// brought up to it after every change (coalesced to one render per turn of
// the event loop): toolbar, tab block, filter bar, the table area with the
// URL grid or its empty page, the URL detail panel below it and the right
// panel beside them.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/window/actions.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/detail/detail_panel.h"
#include "app/screens/crawl/detail/detail_tabs.h"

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
  QLineEdit* search_field() const { return search_; }
  // The detail tabs' own pages replace the properties list here.
  void set_detail_content(DetailContentBuilder builder) { detail_content_ = std::move(builder); }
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
  QWidget* empty_page();

  CrawlScreen* screen_;
  CrawlViewHooks hooks_;
  DetailContentBuilder detail_content_ = detail_tab_content;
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
  QWidget* filter_bar_ = nullptr;
  QWidget* filter_leading_ = nullptr;
  QLineEdit* search_ = nullptr;
  QSplitter* hsplit_ = nullptr;
  QSplitter* vsplit_ = nullptr;
  QStackedWidget* table_stack_ = nullptr;
  UrlGridView* grid_ = nullptr;
  QWidget* empty_host_ = nullptr;
  QWidget* side_host_ = nullptr;
  SideTablesArea* side_area_ = nullptr;
  QWidget* detail_host_ = nullptr;
  QWidget* right_host_ = nullptr;
  std::shared_ptr<float> detail_tab_strip_width_ = std::make_shared<float>(640.0f);
  std::shared_ptr<float> right_tab_strip_width_ = std::make_shared<float>(640.0f);
  bool right_sized_ = false;
  bool shown_once_ = false;
  std::string rendered_locale_;
  QString applied_sheet_;
  // What each rebuilt piece was last built from.
  std::size_t filter_bar_signature_ = 0;
  std::size_t empty_signature_ = 0;
  std::size_t detail_signature_ = 0;
  std::size_t right_signature_ = 0;
  static constexpr qint64 kRightPanelInterval = 1000;
  QElapsedTimer right_built_;
  bool right_timer_queued_ = false;
};

// Which of the four empty pages the grid shows without rows.
enum class EmptyPage : std::uint8_t { start, needs_rendering, no_match, empty };
EmptyPage empty_page_for(bool crawl_open, bool search_active, bool text_only, TabKind tab);
// Whether the filter bar is present.
bool filter_bar_visible(const CrawlScreen& screen);

}  // namespace quarnel::app::screens
