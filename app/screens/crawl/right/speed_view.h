// SpeedView: the right panel's Speed section, the response times of the
// fetched URLs as a bar chart with two figures (all URLs, those slower than
// 2 s), or its empty state before any URL has a response. Made once; the
// chart and figures follow every refresh in place, read from the same
// refresh as the screen's counts.
#pragma once

#include <QWidget>

#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/ui_palette.h"

class QLabel;

namespace quarnel::app::screens {

class EmptyPanel;
class BarChart;

// A figure of the Speed view: the label (0.75 rem, muted) followed by the
// value (1.125 rem, weight 600).
QWidget* stat_row(const QString& label, const QString& value, const ui::UiPalette& palette, QWidget* parent);
// The figures the view shows: the sum of the buckets and of those from 2 s.
struct SpeedFigures {
  std::uint64_t urls = 0;
  std::uint64_t slow = 0;
};
SpeedFigures speed_figures(const std::vector<HistogramBar>& bars);

class SpeedView : public QWidget {
 public:
  SpeedView(CrawlScreen* screen, QWidget* parent = nullptr);
  void update_from(const ui::UiPalette& palette);

 private:
  CrawlScreen* screen_;
  EmptyPanel* none_ = nullptr;
  QWidget* timings_ = nullptr;
  QLabel* heading_ = nullptr;
  BarChart* chart_ = nullptr;
  QWidget* urls_ = nullptr;
  QWidget* slow_ = nullptr;
};

}  // namespace quarnel::app::screens
