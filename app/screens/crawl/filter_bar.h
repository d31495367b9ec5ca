// FilterBar: the row between the crawl screen's tabs and its table. It holds
// every control any of the five tables asks for (fit columns, the URL grid's
// filter and finding badge, the broken-links filter, the imported source and
// filter, the bot and the bot-hits filter, the search box, export), each made
// once; update() shows those of the table on show, in the order link
// opportunities, broken links, imported data, bot hits, else the URL grid,
// and brings their labels up to the screen. A dropdown's menu is built from
// the screen when it opens, so counts that move while it is open never take
// the button away from under it.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <functional>

#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/ui_palette.h"
#include "app/window/actions.h"

class QLabel;
class QPushButton;

namespace quarnel::app::screens {

class SearchBox;

class FilterBar : public QWidget {
 public:
  FilterBar(CrawlScreen* screen, std::function<void(Action)> dispatch, QWidget* parent = nullptr);
  QLineEdit* search() const;
  void update_from_screen(const ui::UiPalette& palette);
  // Measures every control again: a text that changed while the bar was
  // hidden told its layout nothing.
  void relayout();
  // The fit-columns button: the view fits the table on show.
  std::function<void()> on_fit;

 private:
  void restyle(const ui::UiPalette& palette);

  CrawlScreen* screen_;
  std::function<void(Action)> dispatch_;
  QPushButton* fit_ = nullptr;
  QPushButton* filter_ = nullptr;
  QWidget* badge_ = nullptr;
  QWidget* badge_dot_ = nullptr;
  QLabel* badge_text_ = nullptr;
  QPushButton* broken_filter_ = nullptr;
  QPushButton* imported_source_ = nullptr;
  QPushButton* imported_filter_ = nullptr;
  QPushButton* logs_bot_ = nullptr;
  QPushButton* logs_filter_ = nullptr;
  SearchBox* search_ = nullptr;
  QPushButton* export_ = nullptr;
  QString styled_for_;
};

}  // namespace quarnel::app::screens
