// The URL detail panel: the strip of detail tabs over the content of the
// selected tab for the URL the screen shows. Made once: each tab's page is
// made the first time it shows and kept, and update_from() brings the strip
// and the page on show up to the screen in place, so a crawl's refreshes
// leave the focus, the text selection and the scroll position where they
// are; a new URL or tab starts the content at its top.
#pragma once

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/row_pool.h"
#include "app/ui/ui_palette.h"

class QLabel;
class QScrollArea;

namespace quarnel::app::ui {
class TabStrip;
}

namespace quarnel::app::screens {

class EmptyPanel;

// 0 to 9, with bot hits (10) second while the crawl has log data.
std::vector<std::uint8_t> offered_detail_tabs(bool has_log_data);
std::string_view detail_tab_label_key(std::uint8_t tab);
std::string_view detail_tab_icon(std::uint8_t tab);

// A card box headed by an icon and a title; the caller fills `body`, and
// may add to the header's row after the title (which takes the free width).
struct TitledCard {
  QWidget* card = nullptr;
  QHBoxLayout* header = nullptr;
  QVBoxLayout* body = nullptr;
  QLabel* title = nullptr;
  QLabel* icon = nullptr;
};
TitledCard titled_card(const QString& icon, const QString& title, const ui::UiPalette& palette, QWidget* parent);
// The title and icon of a card made by titled_card, set again in place.
void set_titled_card(const TitledCard& card, const QString& icon, const QString& title, const ui::UiPalette& palette);

// One titled card of name/value rows, the rows made as they are needed.
class KvSection : public QWidget {
 public:
  explicit KvSection(QWidget* parent = nullptr);
  void set_rows(const QString& icon, const QString& title, const std::vector<std::pair<QString, QString>>& rows,
                const ui::UiPalette& palette);
  // The text below the rows when there are none; empty: nothing.
  void set_none(const QString& text, const ui::UiPalette& palette);

 private:
  TitledCard card_;
  QWidget* lines_ = nullptr;
  ui::RowPool rows_;
  QLabel* none_ = nullptr;
};

// One page of the panel: the body of one detail tab, or the none and
// loading states.
class DetailPage : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void update_from(CrawlScreen& screen, const ui::UiPalette& palette) = 0;
};

class DetailPanel : public QWidget {
 public:
  DetailPanel(CrawlScreen* screen, QWidget* parent = nullptr);
  void update_from(const ui::UiPalette& palette);

 private:
  DetailPage* page_of(std::size_t index);

  CrawlScreen* screen_;
  ui::TabStrip* strip_ = nullptr;
  std::vector<std::uint8_t> offered_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  // The none and loading pages, then one per detail tab.
  std::array<DetailPage*, 2 + kDetailTabCount> pages_{};
  std::size_t shown_ = pages_.size();
  std::string shown_address_;
};

}  // namespace quarnel::app::screens
