// OverviewPanel: the right panel's Summary section, one scrolling column of
// the health score and crawl id, four URL counts, the findings of each kind,
// and below them the tree of every tab with its filters and counts. Made
// once; update_from() sets every figure, label and row from the screen in
// place, and the tree's filter rows are made when their tab first opens.
#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/right/right_panel_context.h"
#include "app/ui/row_pool.h"
#include "app/ui/ui_palette.h"
#include "app/ui/vertical_scroll_area.h"

class QLabel;
class QPushButton;

namespace quarnel::app::screens {

class OverviewPanel : public ui::VerticalScrollArea {
 public:
  OverviewPanel(CrawlScreen* screen, RightPanelContext context, QWidget* parent = nullptr);
  void update_from(const ui::UiPalette& palette);

 private:
  void restyle(const ui::UiPalette& palette);
  void update_header(const ui::UiPalette& palette);
  void update_tree(const ui::UiPalette& palette);

  CrawlScreen* screen_;
  RightPanelContext context_;
  QString look_;
  QWidget* header_ = nullptr;
  QWidget* health_ = nullptr;
  QWidget* id_tile_ = nullptr;
  QLabel* id_caption_ = nullptr;
  QLabel* id_value_ = nullptr;
  QPushButton* copy_ = nullptr;
  std::string shown_id_;
  QLabel* note_ = nullptr;
  QLabel* text_only_ = nullptr;
  // A crawl whose browser failed pages: their JavaScript checks did not run.
  QLabel* render_failed_ = nullptr;
  QPushButton* open_rendering_ = nullptr;
  // Internal URLs, HTML pages, redirects, errors.
  std::array<QWidget*, 4> tiles_{};
  std::array<QWidget*, 3> dots_{};
  std::array<QLabel*, 3> findings_{};
  QWidget* tree_ = nullptr;
  ui::RowPool tree_rows_;
};

}  // namespace quarnel::app::screens
