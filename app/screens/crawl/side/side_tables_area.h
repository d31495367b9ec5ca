// The data area's side tables: the broken-links, link-opportunities,
// imported-data and bot-hits tables, one shown at a time by the screen's
// view flags (link opportunities first, then broken links, imported data,
// bot hits), with their dropdown buttons for the filter bar.
#pragma once

#include <QStackedWidget>
#include <functional>

#include "app/window/actions.h"
#include "app/screens/crawl/choice_menus.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/side/side_table_view.h"
#include "app/ui/ui_palette.h"

class QHBoxLayout;

namespace quarnel::app::screens {

class SideTablesArea : public QStackedWidget {
 public:
  SideTablesArea(CrawlScreen* screen, std::function<void(Action)> dispatch, QWidget* parent = nullptr);
  // The table the view flags choose; none while the URL grid shows.
  SideTableView* shown() const;
  SideTableView* view_of(const SideTableModel* model) const;
  void render(const ui::UiPalette& palette);

 private:
  CrawlScreen* screen_;
  SideTableView* broken_;
  SideTableView* opportunities_;
  SideTableView* imported_;
  SideTableView* bot_hits_;
};

// The side table's dropdowns in the filter bar: the broken-links filter, the
// bot and the bot-hits filter, the imported source and its filter.
void add_side_filter_buttons(CrawlScreen& screen, const ui::UiPalette& palette, QHBoxLayout* row, QWidget* parent);

// The choice lists the dropdowns offer, built from the screen's state.
std::vector<CodedChoice> broken_filter_choices();
std::vector<KeyedChoice> bot_choices(const CrawlScreen& screen);
std::vector<CodedChoice> bot_hits_filter_choices(const store::BotHitCounts& counts);
std::vector<KeyedChoice> imported_source_choices(const CrawlScreen& screen);
std::vector<CodedChoice> imported_filter_choices();

}  // namespace quarnel::app::screens
