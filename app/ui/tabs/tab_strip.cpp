#include "app/ui/tabs/tab_strip.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/i18n/translate.h"
#include "app/ui/element_id.h"
#include "app/ui/number_format.h"
#include "app/ui/popup_guard.h"
#include "app/ui/tabular_figures.h"
#include "app/ui/text_width.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::ui {

TabFit tab_strip_widths(const std::vector<float>& widths, std::size_t active, float available,
                        float overflow_button_width) {
  TabFit fit;
  float sum = 0;
  for (float w : widths) sum += w;
  if (available >= sum) {
    for (std::size_t i = 0; i < widths.size(); ++i) fit.visible.push_back(i);
    return fit;
  }
  fit.overflow = true;
  const float budget = std::max(available - overflow_button_width, 0.0f);
  float total = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (total + widths[i] > budget) break;
    total += widths[i];
    fit.visible.push_back(i);
  }
  if (active < widths.size() && std::find(fit.visible.begin(), fit.visible.end(), active) == fit.visible.end()) {
    const float w = widths[active];
    while (budget < total + w && !fit.visible.empty()) {
      total -= widths[fit.visible.back()];
      fit.visible.pop_back();
    }
    fit.visible.push_back(active);
  }
  return fit;
}

float tab_strip_height(float minimum_height) { return std::max(minimum_height, 34.0f); }
float tab_height(float strip_height) { return std::max(strip_height - 10.0f, 22.0f); }

float overflow_button_width(float font_px) {
  return std::max(estimate_text_width(translate("ui.tabs.all").view(), font_px) * 1.06f + 64.0f, 108.0f);
}

namespace {

float shaped_width(const std::string& text, float px, const QFont& base) {
  if (text.empty()) return 0;
  QFont font = base;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
  font.setWeight(QFont::Medium);
  return static_cast<float>(QFontMetricsF(font).horizontalAdvance(QString::fromStdString(text)));
}

QString rgb_css(std::uint32_t rgb) { return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

// A style sheet is parsed and every child polished again when it is set:
// set only a changed one.
void set_sheet(QWidget* widget, const QString& sheet) {
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

}  // namespace

float measure_tab_width(const TabItem& tab, float font_px, const QFont& font) {
  float width = shaped_width(tab.label, font_px, font) + 16;
  if (tab.icon) width += static_cast<float>(std::lround(font_px + 1) + 5);
  if (tab.count) width += shaped_width(format_count(*tab.count), font_px - 1, font) + 4;
  width += 2;
  return std::ceil(width);
}

// A tab's icon, drawn when it is painted: the icons of tabs that do not fit
// are never drawn.
class TabIcon : public QWidget {
 public:
  explicit TabIcon(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("tab-icon")); }
  void set_icon(const QIcon& icon, int side) {
    icon_ = icon;
    setFixedSize(side, side);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    icon_.paint(&painter, rect());
  }

 private:
  QIcon icon_;
};

// One tab: draws its own hover and keyboard-focus background so that the
// label's colour can follow the same states. Its parts are made once and
// changed in place.
class TabButton : public QWidget {
 public:
  TabButton(std::function<void()> select, QWidget* parent) : QWidget(parent), select_(std::move(select)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(8, 0, 8, 0);
    icon_ = new TabIcon(this);
    row_->addWidget(icon_);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("tab-label"));
    label_->setTextFormat(Qt::PlainText);
    row_->addWidget(label_);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("tab-count"));
    row_->addWidget(count_);
    underline_ = new QWidget(this);
    underline_->setObjectName(QStringLiteral("tab-underline"));
  }

  void show_tab(const TabItem& tab, bool active, float font_px, float height, float strip_height,
                std::optional<std::uint32_t> accent, const UiPalette& palette) {
    palette_ = palette;
    active_ = active;
    text_color_ = tab.text_color;
    // The tab spans the strip's height so that its underline can sit on the
    // strip's bottom edge; its box is drawn `height` tall in the middle.
    setFixedHeight(static_cast<int>(strip_height));
    box_inset_ = static_cast<int>((strip_height - height) / 2);
    row_->setSpacing(rem_px(palette, 0.25));
    QFont font = this->font();
    font.setPixelSize(static_cast<int>(std::lround(font_px)));
    font.setWeight(active ? QFont::Medium : this->font().weight());
    if (!label_->testAttribute(Qt::WA_SetFont) || label_->font() != font) label_->setFont(font);
    label_->setText(QString::fromStdString(tab.label));
    icon_->setVisible(tab.icon.has_value());
    if (tab.icon) icon_->set_icon(*tab.icon, static_cast<int>(std::lround(font_px + 1)));
    count_->setVisible(tab.count.has_value());
    if (tab.count) {
      count_->setText(QString::fromStdString(format_count(*tab.count)));
      QFont small = this->font();
      small.setPixelSize(static_cast<int>(std::lround(font_px - 1)));
      small = tabular_figures(small);
      if (!count_->testAttribute(Qt::WA_SetFont) || count_->font() != small) count_->setFont(small);
      // The count keeps the active/inactive colours whatever the tab's own colour.
      const QColor colour =
          active ? palette.foreground : (palette.dark ? QColor(0x98, 0x98, 0x9D) : QColor(0x52, 0x66, 0x68));
      set_sheet(count_, QStringLiteral("color: %1; background: transparent;").arg(css(colour)));
    }
    underline_->setVisible(active);
    if (active) {
      const QString fill = accent ? rgb_css(*accent) : css(palette.primary);
      set_sheet(underline_, QStringLiteral("background: %1; border-radius: 1px;").arg(fill));
    }
    update_look();
    update();
  }

  bool keyboard_focus() const { return hasFocus() && focus_from_keyboard_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool highlighted = underMouse() || keyboard_focus();
    const double radius = palette_.rem * 0.25;
    const QRectF frame = QRectF(rect()).adjusted(0.5, box_inset_ + 0.5, -0.5, -box_inset_ - 0.5);
    painter.setPen(keyboard_focus() ? QPen(palette_.ring, 1) : QPen(Qt::transparent));
    painter.setBrush(highlighted ? QBrush(palette_.accent) : QBrush(Qt::transparent));
    painter.drawRoundedRect(frame, radius, radius);
  }
  void resizeEvent(QResizeEvent*) override {
    // The underline sits on the strip's bottom edge, below the tab itself.
    underline_->setGeometry(8, height() - 2, std::max(0, width() - 16), 2);
  }
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::HoverEnter:
      case QEvent::HoverLeave:
      case QEvent::FocusIn:
      case QEvent::FocusOut: {
        const bool handled = QWidget::event(e);
        update_look();
        update();
        return handled;
      }
      default: return QWidget::event(e);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) select_();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
      select_();
      return;
    }
    QWidget::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    focus_from_keyboard_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                           e->reason() == Qt::ShortcutFocusReason;
    QWidget::focusInEvent(e);
  }

 private:
  void update_look() {
    QColor colour = active_ ? palette_.foreground : palette_.muted_foreground;
    if (underMouse() || keyboard_focus()) colour = palette_.foreground;
    if (text_color_) colour = *text_color_;
    set_sheet(label_, QStringLiteral("color: %1; background: transparent;").arg(css(colour)));
  }

  std::function<void()> select_;
  UiPalette palette_;
  bool active_ = false;
  std::optional<QColor> text_color_;
  QHBoxLayout* row_ = nullptr;
  TabIcon* icon_ = nullptr;
  QLabel* label_ = nullptr;
  QLabel* count_ = nullptr;
  QWidget* underline_ = nullptr;
  int box_inset_ = 0;
  bool focus_from_keyboard_ = false;
};

TabStrip::TabStrip(const QString& id, float font_px, float minimum_height, QWidget* parent)
    : QWidget(parent),
      id_(id),
      font_px_(font_px),
      strip_height_(tab_strip_height(minimum_height)),
      tab_height_(tab_height(strip_height_)) {
  setObjectName(id);
  setFixedHeight(static_cast<int>(strip_height_));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addStretch(1);
  holder_ = new QWidget(this);
  auto* holder_row = new QHBoxLayout(holder_);
  holder_row->setContentsMargins(0, 0, 0, 0);
  overflow_ = new QToolButton(holder_);
  overflow_->setObjectName(element_id(id, 10000));
  overflow_->setAutoRaise(true);
  overflow_->setFixedHeight(static_cast<int>(tab_height_));
  QFont font = overflow_->font();
  font.setPixelSize(static_cast<int>(std::lround(font_px)));
  overflow_->setFont(font);
  overflow_->setPopupMode(QToolButton::InstantPopup);
  menu_ = new QMenu(overflow_);
  menu_->setObjectName(id + QStringLiteral("-menu"));
  menu_->setMaximumHeight(420);
  menu_->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
  overflow_->setMenu(menu_);
  holder_row->addWidget(overflow_);
  row->addWidget(holder_, 0, Qt::AlignVCenter);
  holder_->hide();
}

void TabStrip::set_width_cell(std::shared_ptr<float> cell) {
  if (!cell) return;
  width_ = std::move(cell);
  refit();
}

void TabStrip::set_accent(std::optional<std::uint32_t> accent) { accent_ = accent; }

void TabStrip::set_tabs(const std::vector<TabItem>& tabs, std::size_t active, const UiPalette& palette) {
  palette_ = palette;
  tabs_ = tabs;
  active_ = active;
  widths_.clear();
  widths_.reserve(tabs.size());
  for (const TabItem& tab : tabs) widths_.push_back(measure_tab_width(tab, font_px_, font()));
  auto* row = static_cast<QHBoxLayout*>(layout());
  while (buttons_.size() < tabs.size()) {
    const std::size_t index = buttons_.size();
    auto* button = new TabButton([this, index] { choose(index); }, this);
    button->setObjectName(element_id(id_, index));
    button->hide();
    // Before the stretch: the tabs in index order, hidden ones skipped.
    row->insertWidget(static_cast<int>(index), button, 0, Qt::AlignVCenter);
    buttons_.push_back(button);
  }
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    buttons_[i]->show_tab(tabs[i], i == active, font_px_, tab_height_, strip_height_, accent_, palette);
    buttons_[i]->setFixedWidth(static_cast<int>(widths_[i]));
  }
  overflow_->setText(tr_key("ui.tabs.all"));
  overflow_->setToolTip(tr_key("ui.tabs.show_every"));
  overflow_->setMinimumWidth(static_cast<int>(overflow_button_width(font_px_)));
  // The window's style sheet does not reach a tool button's text: without a
  // colour of its own the caption was dark grey on the dark theme's panel.
  // Nor its fill: pointed at or open, the style drew the light theme's
  // button under the dark theme's white text. Both colours are the theme's.
  set_sheet(overflow_, QStringLiteral("QToolButton { color: %1; background: transparent; border: none; "
                                      "border-radius: 4px; padding: 0 6px; }"
                                      "QToolButton:hover, QToolButton:pressed, QToolButton:open { background: %2; }")
                           .arg(css(palette.foreground), css(palette.accent)));
  static_cast<QHBoxLayout*>(holder_->layout())->setContentsMargins(0, 0, rem_px(palette, 0.25), 0);
  // Every tab, not only the hidden ones; entries are changed in place, so
  // an open menu follows.
  QList<QAction*> entries = menu_->actions();
  for (std::size_t i = static_cast<std::size_t>(entries.size()); i < tabs.size(); ++i) {
    QAction* action = menu_->addAction(QString());
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, i] { choose(i); });
    entries.push_back(action);
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(entries.size()); ++i) {
    QAction* action = entries[static_cast<qsizetype>(i)];
    action->setVisible(i < tabs.size());
    if (i >= tabs.size()) continue;
    const TabItem& tab = tabs[i];
    const std::string text =
        tab.count ? tr_str("ui.tabs.menu_item", {arg("label", tab.label), arg("count", format_count(*tab.count))})
                  : tab.label;
    action->setText(menu_text(text));
    action->setChecked(i == active);
  }
  refit();
  update();
}

void TabStrip::refit() {
  fit_ = tab_strip_widths(widths_, active_, *width_, overflow_button_width(font_px_));
  std::vector<bool> shown(buttons_.size(), false);
  for (std::size_t index : fit_.visible) {
    if (index < shown.size()) shown[index] = true;
  }
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setVisible(shown[i]);
  // An open menu keeps its button until it closes.
  if (fit_.overflow || !holds_open_popup(overflow_)) holder_->setVisible(fit_.overflow);
  updateGeometry();
}

void TabStrip::choose(std::size_t index) {
  // The callback may replace on_select or, on a screen that builds its
  // strips again, delete this strip: run a copy, and touch nothing after.
  const auto select = on_select;
  if (select) select(index);
}

QSize TabStrip::sizeHint() const {
  float width = 0;
  for (std::size_t index : fit_.visible) {
    if (index < widths_.size()) width += widths_[index];
  }
  if (fit_.overflow) width += overflow_button_width(font_px_);
  return {static_cast<int>(std::ceil(width)), static_cast<int>(strip_height_)};
}

// The strip gives way to its surroundings and shows fewer tabs: the width
// it is given decides the fit, never the other way round.
QSize TabStrip::minimumSizeHint() const { return {0, static_cast<int>(strip_height_)}; }

void TabStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, height() - 1, width(), 1), palette_.border);
}

void TabStrip::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const float measured = static_cast<float>(width());
  // The 2-pixel tolerance keeps rounding from fitting again at every layout.
  if (std::fabs(measured - *width_) > 2.0f) {
    *width_ = measured;
    refit();
  }
}

}  // namespace quarnel::app::ui
