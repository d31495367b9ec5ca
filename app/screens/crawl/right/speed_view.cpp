/*
 * Shows the screen's response-time histogram as painted bars with two totals under it, or an empty
 * panel when the buckets sum to zero. The constructor builds both alternatives once with blank
 * texts; update_from then picks the visible one and fills it from the screen's current buckets.
 * The chart and the stat rows are changed in place, so a refresh creates no widgets here.
 */
#include "app/screens/crawl/right/speed_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/tone.h"
#include "app/screens/screen_widgets.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"
#include "app/window/theme.h"

namespace quarnel::app::screens {

// Stays outside the unnamed namespace because the header forward-declares it for SpeedView's
// chart_ pointer.
class BarChart : public QWidget {
 public:
  explicit BarChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timings-chart"));
    setFixedHeight(220);
  }
  void set(std::vector<HistogramBar> bars, const QColor& fill, const ui::UiPalette& palette) {
    // The fill and the muted foreground are the only colours painted, so a palette that differs
    // elsewhere needs no repaint.
    if (bars == bars_ && fill == fill_ && palette.muted_foreground == palette_.muted_foreground) return;
    bars_ = std::move(bars);
    fill_ = fill;
    palette_ = palette;
    update();
  }
  const QColor& fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Starting at 1 keeps the division below defined when every bucket is empty; the bars then
    // have zero height.
    std::uint64_t max = 1;
    for (const HistogramBar& bar : bars_) max = std::max(max, bar.count);
    const int n = static_cast<int>(bars_.size());
    if (n == 0) return;
    const double slot = static_cast<double>(width()) / n;
    // The lowest 22 px hold the labels: at a height of 220 the tallest bar gets 198 px and a
    // bucket with half its count 99 px.
    const double chart_height = height() - 22;
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    for (int i = 0; i < n; ++i) {
      const double h = chart_height * static_cast<double>(bars_[static_cast<std::size_t>(i)].count) / static_cast<double>(max);
      // Each bar takes the middle 70% of its slot: ten buckets over 300 px give 30 px slots, with
      // 21 px bars and 4.5 px on either side.
      const QRectF bar(i * slot + slot * 0.15, chart_height - h, slot * 0.7, h);
      // Reset for each bar, since the label of the previous one left a pen set that would outline
      // this bar.
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill_);
      painter.drawRoundedRect(bar, 2, 2);
      painter.setPen(palette_.muted_foreground);
      painter.drawText(QRectF(i * slot, chart_height + 4, slot, 16), Qt::AlignCenter,
                       ui::qtext(bars_[static_cast<std::size_t>(i)].label));
    }
  }

 private:
  std::vector<HistogramBar> bars_;
  QColor fill_;
  ui::UiPalette palette_;
};

namespace {

// Finds the two labels by object name, so `row` must come from stat_row; the lookups are not
// checked for null.
void set_stat_row(QWidget* row, const QString& label, const QString& value, const ui::UiPalette& palette) {
  // Whole: a short name the row always has room for, and a label that asks
  // for its width by its text must keep the whole text to ask for it.
  auto* name = row->findChild<QLabel*>(QStringLiteral("stat-row-label"));
  name->setText(label);
  set_tone(name, palette.muted_foreground, palette);
  auto* figure = row->findChild<QLabel*>(QStringLiteral("stat-row-value"));
  figure->setText(value);
  set_tone(figure, palette.foreground, palette);
}

}  // namespace

QWidget* stat_row(const QString& label, const QString& value, const ui::UiPalette& palette, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("stat-row"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(ui::rem_px(palette, 0.5));
  QLabel* name = label_of(QString(), 0.75, palette.muted_foreground, palette, row);
  name->setObjectName(QStringLiteral("stat-row-label"));
  // An explicit minimum replaces the one from the label's text, so a tight layout may squeeze the
  // name.
  name->setMinimumWidth(1);
  name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  line->addWidget(name, 1, Qt::AlignBottom);
  QLabel* figure = label_of(QString(), 1.125, palette.foreground, palette, row, QFont::DemiBold);
  figure->setObjectName(QStringLiteral("stat-row-value"));
  line->addWidget(figure, 0, Qt::AlignBottom);
  // Runs after both object names are set, because it finds the labels by them.
  set_stat_row(row, label, value, palette);
  return row;
}

// Relies on buckets in ascending order: everything from the "3s" bar onwards counts as slow. With
// 1s: 5, 2s: 3, 3s: 2 and 4s: 1, urls is 11 and slow is 3. Without a "3s" bar slow stays 0, and an
// empty list gives two zeros.
SpeedFigures speed_figures(const std::vector<HistogramBar>& bars) {
  SpeedFigures figures;
  bool from_two = false;
  for (const HistogramBar& bar : bars) {
    figures.urls += bar.count;
    // The bars are labelled by their upper bound: "3s" holds 2 s to 3 s.
    if (bar.label == "3s") from_two = true;
    if (from_two) figures.slow += bar.count;
  }
  return figures;
}

// Keeps `screen` without owning it, so the screen must outlive the calls to update_from. Spacing
// is computed here from the palette of the moment; update_from renews texts and colours but not
// these margins.
SpeedView::SpeedView(CrawlScreen* screen, QWidget* parent) : QWidget(parent), screen_(screen) {
  const ui::UiPalette palette = ui_palette();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  none_ = new EmptyPanel(this);
  column->addWidget(none_);
  timings_ = new QWidget(this);
  timings_->setObjectName(QStringLiteral("timings"));
  auto* inner = new QVBoxLayout(timings_);
  const int pad = ui::rem_px(palette, 0.75);
  inner->setContentsMargins(pad, pad, pad, pad);
  inner->setSpacing(pad);
  heading_ = label_of(QString(), 0.75, palette.muted_foreground, palette, timings_);
  inner->addWidget(heading_);
  chart_ = new BarChart(timings_);
  inner->addWidget(chart_);
  auto* stats = new QHBoxLayout();
  stats->setSpacing(ui::rem_px(palette, 1.5));
  urls_ = stat_row(QString(), QString(), palette, timings_);
  stats->addWidget(urls_);
  slow_ = stat_row(QString(), QString(), palette, timings_);
  stats->addWidget(slow_);
  stats->addStretch(1);
  inner->addLayout(stats);
  inner->addStretch(1);
  column->addWidget(timings_);
}

void SpeedView::update_from(const ui::UiPalette& palette) {
  const SpeedFigures figures = speed_figures(screen_->response_times);
  // The two visibility conditions are opposites, so exactly one of the widgets sharing the column
  // is shown.
  none_->setVisible(figures.urls == 0);
  timings_->setVisible(figures.urls > 0);
  if (figures.urls == 0) {
    none_->set(QStringLiteral("icons/chart-column.svg"), ui::tr_key("crawl.timings.none.title"),
               ui::tr_key("crawl.timings.none.body"), palette);
    // The hidden chart and figures keep their previous values until a refresh with a non-zero sum
    // overwrites them.
    return;
  }
  heading_->setText(ui::tr_key("crawl.timings.heading"));
  set_tone(heading_, palette.muted_foreground, palette);
  chart_->set(screen_->response_times, chart_colour(1), palette);
  set_stat_row(urls_, ui::tr_key("crawl.timings.urls"), ui::qtext(ui::format_count(figures.urls)), palette);
  set_stat_row(slow_, ui::tr_key("crawl.timings.slow"), ui::qtext(ui::format_count(figures.slow)), palette);
}

}  // namespace quarnel::app::screens
