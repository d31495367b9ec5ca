// The data area's side tables: the broken-links, link-opportunities,
// imported-data and bot-hits tables, one shown at a time by the screen's
// view flags (link opportunities first, then broken links, imported data,
// bot hits), and the choices their dropdowns in the filter bar offer.
#pragma once

#include <QStackedWidget>
#include <functional>

#include "app/window/actions.h"
#include "app/screens/crawl/choice_menus.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/side/side_table_view.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

class SideTablesArea : public QStackedWidget {
 public:
  SideTablesArea(CrawlScreen* screen, std::function<void(Action)> dispatch, QWidget* parent = nullptr);
  // The table the view flags choose, made the first time it is asked for;
  // none while the URL grid shows.
  SideTableView* shown();
  // The view of a table made so far; none for one never shown.
  SideTableView* view_of(const SideTableModel* model) const;
  void render(const ui::UiPalette& palette);

 private:
  // A table's view is made when it is first shown: the window opens on the
  // URL grid, and most sessions never show some of the four.
  SideTableView* made(SideTableView*& slot, SideTableModel* model, const char* id, const char* accessible_key);

  CrawlScreen* screen_;
  std::function<void(Action)> dispatch_;
  SideTableView* broken_ = nullptr;
  SideTableView* opportunities_ = nullptr;
  SideTableView* imported_ = nullptr;
  SideTableView* bot_hits_ = nullptr;
};

// The choice lists the dropdowns offer, built from the screen's state; the
// filter entries carry their counts.
std::vector<CodedChoice> broken_filter_choices(const store::BrokenLinkCounts& counts);
std::vector<KeyedChoice> bot_choices(const CrawlScreen& screen);
std::vector<CodedChoice> bot_hits_filter_choices(const store::BotHitCounts& counts);
std::vector<KeyedChoice> imported_source_choices(const CrawlScreen& screen);
std::vector<CodedChoice> imported_filter_choices(const store::ImportCounts& counts);
// The count of a broken-link kind (0 all .. 5 no response) and of an
// imported-row kind (0 all, 1 matched, 2 not in crawl).
std::uint64_t broken_filter_count(const store::BrokenLinkCounts& counts, std::uint8_t code);
std::uint64_t imported_filter_count(const store::ImportCounts& counts, std::uint8_t code);
// "Filter: <name>  (<count>)" of the shown side table's current filter;
// empty for a side table without a filter (link opportunities) or the grid.
std::string side_filter_button_label(const CrawlScreen& screen);

}  // namespace quarnel::app::screens
