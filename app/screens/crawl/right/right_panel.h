// The right panel beside the crawl screen's table: a strip of sections
// (Summary, Bots while the crawl has log data, Findings, Folders, Speed)
// over the view of the shown one. Made once; each section's view is made the
// first time it shows and kept, and update_from() brings the strip and the
// shown view up to the screen in place.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/right/right_panel_context.h"
#include "app/ui/ui_palette.h"

class QStackedWidget;

namespace quarnel::app::ui {
class TabStrip;
}

namespace quarnel::app::screens {

// The sections in strip order.
std::vector<RightSection> right_sections(bool has_log_data);
// The section shown: the chosen one when offered, else Summary.
RightSection shown_section(RightSection chosen, bool has_log_data);
// The width the strip needs without overflow, 340 to 680 px, its labels
// shaped in `font`.
float right_panel_natural_width(bool with_bots, const QFont& font);

// Level key and colour of a health score: poor below 50, fair below 80, good.
struct HealthLevel {
  const char* key;
  QColor colour;
};
HealthLevel health_level(std::uint8_t score, const ui::UiPalette& palette);
std::string health_value_text(std::uint8_t score);
// Up to 10 characters whole; longer ids as their first 10 and "…".
std::string shorten_id(const std::string& id);

class BotsView;
class FindingsPanel;
class FoldersView;
class OverviewPanel;
class SpeedView;

class RightPanel : public QWidget {
 public:
  RightPanel(CrawlScreen* screen, RightPanelContext context, QWidget* parent = nullptr);
  void update_from(const ui::UiPalette& palette);

 private:
  QWidget* view_of(RightSection section);

  CrawlScreen* screen_;
  RightPanelContext context_;
  ui::TabStrip* strip_ = nullptr;
  QStackedWidget* body_ = nullptr;
  std::vector<RightSection> offered_;
  OverviewPanel* overview_ = nullptr;
  FindingsPanel* findings_ = nullptr;
  FoldersView* folders_ = nullptr;
  SpeedView* speed_ = nullptr;
  BotsView* bots_ = nullptr;
  // The scroll areas that hold the folders, speed and bots views.
  QWidget* folders_area_ = nullptr;
  QWidget* speed_area_ = nullptr;
  QWidget* bots_area_ = nullptr;
};

}  // namespace quarnel::app::screens
