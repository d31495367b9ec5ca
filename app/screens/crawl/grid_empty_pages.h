// The four pages the URL grid shows in place of rows: the start page (no
// crawl open, no search), the note that the tab needs rendered pages, the
// note that the search matched nothing, and the note that the view is empty.
// Each page is made the first time it shows and kept; a later showing sets
// its texts and look again in place.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "app/screens/crawl/tab_catalogue.h"
#include "app/ui/ui_palette.h"
#include "app/window/actions.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;

namespace quarnel::app::screens {

class EmptyPanel;

// Which of the four empty pages the grid shows without rows.
enum class EmptyPage : std::uint8_t { start, needs_rendering, no_match, empty };
EmptyPage empty_page_for(bool crawl_open, bool search_active, bool text_only, TabKind tab);

class GridEmptyPages : public QWidget {
 public:
  GridEmptyPages(std::function<void(Action)> dispatch, QWidget* parent = nullptr);
  void show_page(EmptyPage page, const ui::UiPalette& palette);

 private:
  EmptyPanel* made(EmptyPage page);
  void set_page(EmptyPage page, const ui::UiPalette& palette);

  std::function<void(Action)> dispatch_;
  std::array<EmptyPanel*, 4> pages_{};
  std::array<QString, 4> looks_{};
  // The start page's own controls.
  QHBoxLayout* start_row_ = nullptr;
  QSpacerItem* guides_gap_ = nullptr;
  QPushButton* profile_ = nullptr;
  QPushButton* open_ = nullptr;
  QLabel* guides_ = nullptr;
  std::array<QPushButton*, 3> links_{};
  QPushButton* open_rendering_ = nullptr;
};

}  // namespace quarnel::app::screens
