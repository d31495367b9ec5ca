#include "app/ui/tabs/tab_strip.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/i18n/translate.h"
#include "app/ui/element_id.h"
#include "app/ui/number_format.h"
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

// The tab that had the keyboard focus when its strip was rebuilt: the new
// strip gives it to its tab of the same id, so a keyboard user keeps their
// place when choosing a tab redraws the strip.
QString& refocus_id() {
  static QString id;
  return id;
}

// One tab: draws its own hover and keyboard-focus background so the label
// colours can follow the same states.
class TabButton : public QWidget {
 public:
  TabButton(const TabItem& tab, bool active, float font_px, float height, float strip_height,
            std::optional<std::uint32_t> accent, const UiPalette& palette, std::function<void()> select,
            QWidget* parent)
      : QWidget(parent), palette_(palette), active_(active), text_color_(tab.text_color), select_(std::move(select)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The tab spans the strip's height so its underline can sit on the
    // strip's bottom edge; its box is drawn `height` tall in the middle.
    setFixedHeight(static_cast<int>(strip_height));
    box_inset_ = static_cast<int>((strip_height - height) / 2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(rem_px(palette, 0.25));
    QFont font = this->font();
    font.setPixelSize(static_cast<int>(std::lround(font_px)));
    if (active) font.setWeight(QFont::Medium);
    if (tab.icon) {
      const int side = static_cast<int>(std::lround(font_px + 1));
      auto* icon = new QLabel(this);
      icon->setObjectName(QStringLiteral("tab-icon"));
      icon->setPixmap(tab.icon->pixmap(side, side));
      icon->setFixedSize(side, side);
      row->addWidget(icon);
    }
    label_ = new QLabel(QString::fromStdString(tab.label), this);
    label_->setObjectName(QStringLiteral("tab-label"));
    label_->setFont(font);
    row->addWidget(label_);
    if (tab.count) {
      auto* count = new QLabel(QString::fromStdString(format_count(*tab.count)), this);
      count->setObjectName(QStringLiteral("tab-count"));
      QFont small = this->font();
      small.setPixelSize(static_cast<int>(std::lround(font_px - 1)));
      count->setFont(tabular_figures(small));
      // The count keeps the active/inactive colours whatever the tab's own colour.
      const QColor colour = active ? palette.foreground : (palette.dark ? QColor(0x98, 0x98, 0x9D) : QColor(0x52, 0x66, 0x68));
      count->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(colour)));
      row->addWidget(count);
    }
    if (active) {
      underline_ = new QWidget(this);
      underline_->setObjectName(QStringLiteral("tab-underline"));
      const QString fill = accent ? rgb_css(*accent) : css(palette.primary);
      underline_->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(fill));
    }
    update_look();
  }

  bool active() const { return active_; }
  bool keyboard_focus() const { return hasFocus() && focus_from_keyboard_; }
  ~TabButton() override {
    if (keyboard_focus()) {
      refocus_id() = objectName();
      // Only the rebuild that follows at once may take it.
      QTimer::singleShot(0, [] { refocus_id().clear(); });
    }
  }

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
    if (underline_) underline_->setGeometry(8, height() - 2, std::max(0, width() - 16), 2);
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

 private:
  void focusInEvent(QFocusEvent* e) override {
    focus_from_keyboard_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                           e->reason() == Qt::ShortcutFocusReason;
    QWidget::focusInEvent(e);
  }
  void update_look() {
    QColor colour = active_ ? palette_.foreground : palette_.muted_foreground;
    if (underMouse() || keyboard_focus()) colour = palette_.foreground;
    if (text_color_) colour = *text_color_;
    label_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(colour)));
  }

  UiPalette palette_;
  bool active_;
  std::optional<QColor> text_color_;
  std::function<void()> select_;
  QLabel* label_ = nullptr;
  QWidget* underline_ = nullptr;
  int box_inset_ = 0;
  bool focus_from_keyboard_ = false;
};

// The row itself: a bottom border, and the width probe that asks for one
// more build when its width moved by more than 2 pixels.
class TabStripWidget : public QWidget {
 public:
  TabStripWidget(std::shared_ptr<float> width_cell, std::function<void()> request_render, QColor border,
                 QWidget* parent)
      : QWidget(parent), cell_(std::move(width_cell)), request_(std::move(request_render)), border_(border) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), border_);
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (!cell_) return;
    const float measured = static_cast<float>(width());
    if (std::fabs(measured - *cell_) > 2.0f) {
      *cell_ = measured;
      if (request_) QTimer::singleShot(0, this, request_);
    }
  }

 private:
  std::shared_ptr<float> cell_;
  std::function<void()> request_;
  QColor border_;
};

}  // namespace

float measure_tab_width(const TabItem& tab, float font_px, const QFont& font) {
  float width = shaped_width(tab.label, font_px, font) + 16;
  if (tab.icon) width += static_cast<float>(std::lround(font_px + 1) + 5);
  if (tab.count) width += shaped_width(format_count(*tab.count), font_px - 1, font) + 4;
  width += 2;
  return std::ceil(width);
}

QWidget* render_tab_strip(const TabStripSpec& spec, const UiPalette& palette, QWidget* parent) {
  const float strip_h = tab_strip_height(spec.minimum_height);
  const float tab_h = tab_height(strip_h);
  const float button_w = overflow_button_width(spec.font_px);
  auto* strip = new TabStripWidget(spec.width_cell, spec.request_render, palette.border, parent);
  strip->setObjectName(spec.id);
  strip->setFixedHeight(static_cast<int>(strip_h));
  strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  std::vector<float> widths;
  widths.reserve(spec.tabs.size());
  for (const TabItem& tab : spec.tabs) widths.push_back(measure_tab_width(tab, spec.font_px, strip->font()));
  const float available = spec.width_cell ? *spec.width_cell : 0.0f;
  const TabFit fit = tab_strip_widths(widths, spec.active, available, button_w);

  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const auto on_select = spec.on_select;
  // A tab of the old strip that still has the keyboard focus, or the one
  // that had it when the old strip went.
  QString refocus = refocus_id();
  if (auto* old = dynamic_cast<TabButton*>(QApplication::focusWidget()); old != nullptr && old->keyboard_focus()) {
    refocus = old->objectName();
  }
  for (std::size_t index : fit.visible) {
    auto* tab = new TabButton(spec.tabs[index], index == spec.active, spec.font_px, tab_h, strip_h, spec.accent,
                              palette, [on_select, index] { if (on_select) on_select(index); }, strip);
    tab->setObjectName(element_id(spec.id, index));
    if (!refocus.isEmpty() && tab->objectName() == refocus) {
      QTimer::singleShot(0, tab, [tab] {
        if (tab->isVisible()) tab->setFocus(Qt::TabFocusReason);
      });
      refocus_id().clear();
    }
    tab->setFixedWidth(static_cast<int>(widths[index]));
    row->addWidget(tab, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  if (fit.overflow) {
    auto* button = new QToolButton(strip);
    button->setObjectName(element_id(spec.id, 10000));
    button->setText(tr_key("ui.tabs.all"));
    button->setToolTip(tr_key("ui.tabs.show_every"));
    button->setAutoRaise(true);
    button->setFixedHeight(static_cast<int>(tab_h));
    button->setMinimumWidth(static_cast<int>(button_w));
    QFont font = button->font();
    font.setPixelSize(static_cast<int>(std::lround(spec.font_px)));
    button->setFont(font);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    menu->setObjectName(spec.id + QStringLiteral("-menu"));
    menu->setMaximumHeight(420);
    menu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    for (std::size_t i = 0; i < spec.tabs.size(); ++i) {
      const TabItem& tab = spec.tabs[i];
      const std::string text =
          tab.count ? tr_str("ui.tabs.menu_item", {arg("label", tab.label), arg("count", format_count(*tab.count))})
                    : tab.label;
      QAction* action = menu->addAction(QString::fromStdString(text));
      action->setCheckable(true);
      action->setChecked(i == spec.active);
      QObject::connect(action, &QAction::triggered, menu, [on_select, i] { if (on_select) on_select(i); });
    }
    button->setMenu(menu);
    auto* holder = new QWidget(strip);
    auto* holder_row = new QHBoxLayout(holder);
    holder_row->setContentsMargins(0, 0, rem_px(palette, 0.25), 0);
    holder_row->addWidget(button);
    row->addWidget(holder, 0, Qt::AlignVCenter);
  }
  return strip;
}

}  // namespace quarnel::app::ui
