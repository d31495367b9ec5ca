// The right panel beside the crawl screen's table: a strip of sections
// (Summary, Bots while the crawl has log data, Findings, Folders, Speed)
// over the view of the shown one. Rebuilt from the screen on every render.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/window/actions.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/ui_palette.h"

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
// A figure of the Speed view: the label (0.75 rem, muted) followed by the
// value (1.125 rem, weight 600).
QWidget* stat_row(const QString& label, const QString& value, const ui::UiPalette& palette, QWidget* parent);

// Up to 10 characters whole; longer ids as their first 10 and "…".
std::string shorten_id(const std::string& id);

struct RightPanelContext {
  std::function<void(Action)> dispatch;
  std::function<void(const std::string&)> toast_success;
  std::shared_ptr<float> strip_width;
};

QWidget* render_right_panel(CrawlScreen& screen, const ui::UiPalette& palette, const RightPanelContext& context,
                            QWidget* parent);
// The Summary section alone: health, crawl id, counts and the tab tree.
QWidget* render_overview_panel(CrawlScreen& screen, const ui::UiPalette& palette, const RightPanelContext& context,
                               QWidget* parent);

}  // namespace quarnel::app::screens
