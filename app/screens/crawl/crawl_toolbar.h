// The crawl toolbar: mode menu, URL input, Start/Pause/Resume and Stop,
// the analysis text, New crawl, Import and the three panel toggles. Holds
// no state: refresh() brings every control up to the screen's fields; the
// URL input is kept across refreshes so typing and focus survive them.
#pragma once

#include <QWidget>
#include <functional>
#include <string_view>

#include "app/window/actions.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/ui_palette.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quarnel::app::ui {
class FocusRing;
}

namespace quarnel::app::screens {

class CrawlToolbar : public QWidget {
  Q_OBJECT
 public:
  CrawlToolbar(CrawlScreen* screen, std::function<void(Action)> dispatch, QWidget* parent = nullptr);
  void refresh(const ui::UiPalette& palette);
  QLineEdit* url_field() const { return url_; }

 private:
  CrawlScreen* screen_;
  std::function<void(Action)> dispatch_;
  QPushButton* mode_ = nullptr;
  QLineEdit* url_ = nullptr;
  QLabel* url_error_ = nullptr;
  QPushButton* start_ = nullptr;
  ui::FocusRing* start_ring_ = nullptr;
  QPushButton* stop_ = nullptr;
  QLabel* analysis_ = nullptr;
  QPushButton* new_crawl_ = nullptr;
  QWidget* import_wrap_ = nullptr;
  QPushButton* import_ = nullptr;
  QPushButton* filters_ = nullptr;
  QWidget* filters_dot_ = nullptr;
  QPushButton* detail_toggle_ = nullptr;
  QPushButton* right_toggle_ = nullptr;
  int spin_angle_ = 0;
};

// The Start button's look for a state: icon, label key, tooltip key (empty: none).
struct StartButtonLook {
  const char* icon;
  const char* label;
  const char* tooltip;
  bool enabled;
};
StartButtonLook start_button_look(CrawlState state, bool starting);
// What the toolbar offers for the crawl on show: the Start button's look,
// whether Stop is enabled and whether New crawl shows. A stopped crawl
// offers Resume and New crawl, and nothing to stop.
struct CrawlActions {
  StartButtonLook start;
  bool stop = false;
  bool new_crawl = false;
  friend bool operator==(const CrawlActions& a, const CrawlActions& b) {
    return std::string_view(a.start.label) == b.start.label && a.start.enabled == b.start.enabled &&
           a.stop == b.stop && a.new_crawl == b.new_crawl;
  }
};
CrawlActions crawl_actions(CrawlState state, bool stopped, bool starting, bool crawl_open);
// "Analysing: link graph 25%", the phase in the window's words; without a phase
// (or one of no known id), "Analysing…".
std::string analysis_text(const std::optional<std::pair<std::string, float>>& progress);
std::optional<std::string> analysis_phase_label(std::string_view phase);

}  // namespace quarnel::app::screens
