/*
 * Turns a message into a widget in a column that fills from the bottom, and removes it by timer,
 * close button or message text. show_toast() builds the toast and push() adds it; its first show
 * event starts its timers. Timers and button all end in dismiss(), which hands the toast to the
 * area's take(). The area's pointer flag steers the rest: while it is set, list timers stand still
 * and removals leave gaps, and leaveEvent() settles both.
 */
#include "app/ui/toast.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/icons.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::ui {

ToastKind toast_kind(unsigned value) {
  if (value == 0) return ToastKind::Error;
  if (value == 1) return ToastKind::Success;
  return ToastKind::Warning;
}

ToastColors toast_colors(ToastKind kind, const UiPalette& palette) {
  switch (kind) {
    case ToastKind::Error:
      // With danger (200, 0, 0) over white, red becomes 255 × 0.82 + 200 × 0.18 = 245.1, so 245.
      return {placed_over(palette.background, with_alpha_times(palette.danger, 0.18)), palette.danger, palette.danger};
    case ToastKind::Success:
      return {placed_over(palette.background, with_alpha_times(palette.success, 0.18)), palette.success,
              palette.success};
    case ToastKind::Warning: break;
  }
  // Warnings take nothing from the palette but its dark flag, which picks one of two fixed sets.
  if (palette.dark) return {QColor(58, 49, 21), QColor(201, 162, 39), QColor(255, 233, 168)};
  return {QColor(255, 244, 203), QColor(122, 92, 0), QColor(43, 34, 0)};
}

ToastArea::ToastArea(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("toasts"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addStretch(1);
}

void ToastArea::push(Toast* toast) {
  // The area must be the parent before the toast is shown, because showEvent() finds the list
  // through parentWidget().
  toast->setParent(this);
  // A toast added under the pointer would lift the others: it waits.
  if (pointer_inside_) {
    toast->hide();
    waiting_.push_back(toast);
    return;
  }
  static_cast<QVBoxLayout*>(layout())->addWidget(toast);
  toast->show();
  adjustSize();
}

std::vector<Toast*> ToastArea::toasts() const {
  std::vector<Toast*> out;
  for (QObject* child : children()) {
    // Toast has no Q_OBJECT, so qobject_cast could not pick it out. Waiting toasts are children
    // too and are returned; a dismissed one stays a child until its deferred deletion, hence the
    // flag.
    if (auto* toast = dynamic_cast<Toast*>(child); toast != nullptr && !toast->dismissed_) out.push_back(toast);
  }
  return out;
}

void ToastArea::take(Toast* toast) {
  std::erase(waiting_, QPointer<Toast>(toast));
  auto* column = static_cast<QVBoxLayout*>(layout());
  const int at = column->indexOf(toast);
  // A waiting toast is not in the column, so `at` is -1 and it leaves no gap. A shown toast 40 px
  // high leaves 48 px, the spacing of 8 included.
  if (pointer_inside_ && at >= 0) {
    // An empty place of the toast's size keeps the others where they are;
    // the column sets no spacing beside an empty place, so it holds that too.
    column->insertItem(at, new QSpacerItem(toast->width(), toast->height() + column->spacing(), QSizePolicy::Fixed,
                                           QSizePolicy::Fixed));
  }
  column->removeWidget(toast);
  toast->hide();
  // The call can come from a signal of the toast's own timer or button, so the toast must outlive
  // it.
  toast->deleteLater();
  // Under the pointer, the resize and the signal are left to close_gaps().
  if (pointer_inside_) return;
  adjustSize();
  Q_EMIT layout_changed();
}

void ToastArea::close_gaps() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  bool changed = false;
  // Item 0 is the stretch that keeps the column at the bottom.
  for (int i = column->count() - 1; i > 0; --i) {
    QLayoutItem* item = column->itemAt(i);
    if (item->spacerItem() == nullptr) continue;
    // takeAt() gives up ownership, so the spacer is deleted here. Counting down means a removal
    // shifts only items already looked at.
    delete column->takeAt(i);
    changed = true;
  }
  for (const QPointer<Toast>& toast : waiting_) {
    if (toast.isNull() || toast->dismissed_) continue;
    column->addWidget(toast);
    toast->show();
    changed = true;
  }
  waiting_.clear();
  if (!changed) return;
  adjustSize();
  Q_EMIT layout_changed();
}

void ToastArea::start_list_timer(Toast* toast) {
  auto* timer = new QTimer(toast);
  timer->setObjectName(QStringLiteral("toast-list-timer"));
  timer->setSingleShot(true);
  timer->setInterval(list_delay_);
  connect(timer, &QTimer::timeout, toast, &Toast::dismiss);
  toast->list_timer_ = timer;
  // A toast first shown under the pointer keeps the full delay here until leaveEvent() starts its
  // timer.
  toast->list_left_ = list_delay_;
  if (!pointer_inside_) timer->start();
}

void ToastArea::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // Only the list's timers pause; a toast's own dismiss timer runs on under the pointer.
  pointer_inside_ = true;
  for (Toast* toast : toasts()) {
    QTimer* timer = toast->list_timer();
    if (timer == nullptr || !timer->isActive()) continue;
    toast->list_left_ = std::chrono::milliseconds(std::max(timer->remainingTime(), 0));
    timer->stop();
  }
}

void ToastArea::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // Cleared before close_gaps(), which shows the waiting toasts: start_list_timer() starts their
  // timers only while the flag is off. The loop below then skips those as active.
  pointer_inside_ = false;
  close_gaps();
  // A toast whose time ran almost out while it was read gets a moment more.
  constexpr std::chrono::milliseconds kAfterReading{1500};
  for (Toast* toast : toasts()) {
    QTimer* timer = toast->list_timer();
    if (timer == nullptr || timer->isActive()) continue;
    // With 400 ms left the timer runs 1500 ms; with 5000 ms left it runs 5000.
    timer->start(std::max(toast->list_left_, kAfterReading));
  }
}

// An error counts as already started, so showEvent() makes no dismiss timer for it; the list's
// timer still applies.
Toast::Toast(ToastKind kind, const QString& message, const ToastColors& colors, const UiPalette& palette,
             std::chrono::milliseconds delay, QWidget* parent)
    : QFrame(parent), kind_(kind), timer_started_(kind == ToastKind::Error), delay_(delay) {
  setObjectName(QStringLiteral("toast"));
  setAttribute(Qt::WA_StyledBackground);
  // Each arg() call fills the lowest markers left, so the order of the calls must follow %1 to %4.
  setStyleSheet(QStringLiteral("#toast { background: %1; border: 1px solid %2; border-radius: %3px; }"
                               "#toast QLabel { color: %4; background: transparent; }")
                    .arg(css(colors.background), css(colors.border))
                    .arg(palette.corner_radius)
                    .arg(css(colors.text)));
  auto* row = new QHBoxLayout(this);
  const int quarter = rem_px(palette, 0.25);
  row->setContentsMargins(8, quarter, quarter, 8);
  row->setSpacing(rem_px(palette, 0.5));
  // Each item is aligned to the top, not the row: an aligned row takes the
  // height of its size hint, shorter than a long message wrapped at the
  // toast's width, and the text would lose its first and last lines.
  auto* text = new QLabel(message, this);
  text->setObjectName(QStringLiteral("toast-text"));
  text->setWordWrap(true);
  text->setContentsMargins(0, 10, 0, 0);
  QFont font = text->font();
  font.setPixelSize(rem_px(palette, 0.875));
  text->setFont(font);
  text->setMinimumWidth(0);
  text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(text, 1, Qt::AlignTop);
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("toast-close"));
  close->setAutoRaise(true);
  close->setIcon(icon("icons/x.svg", colors.text));
  close->setToolTip(tr_key("gui.Dock.Close"));
  connect(close, &QToolButton::clicked, this, &Toast::dismiss);
  row->addWidget(close, 0, Qt::AlignTop);
  setMaximumWidth(420);
}

// The label holds the only copy of the message, so its object name must match the one set in the
// constructor.
QString Toast::message() const { return findChild<QLabel*>(QStringLiteral("toast-text"))->text(); }

void Toast::dismiss() {
  // Two timers and the button can each get here before the deferred deletion runs.
  if (dismissed_) return;
  dismissed_ = true;
  if (auto* area = dynamic_cast<ToastArea*>(parentWidget())) {
    area->take(this);
    return;
  }
  hide();
  deleteLater();
}

void Toast::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  // The waits start at the first showing, so a toast made while the window
  // was hidden gets its full time; a later showing starts nothing.
  if (list_timer_.isNull()) {
    if (auto* area = dynamic_cast<ToastArea*>(parentWidget())) area->start_list_timer(this);
  }
  if (timer_started_) return;
  timer_started_ = true;
  // As a child of the toast the timer dies with it, so no timeout reaches a deleted toast.
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("toast-timer"));
  timer_->setSingleShot(true);
  timer_->setInterval(delay_);
  connect(timer_, &QTimer::timeout, this, &Toast::dismiss);
  timer_->start();
}

void show_toast(ToastArea* area, const UiPalette& palette, ToastKind kind, const QString& message) {
  // Checked before the toast is made, since it has no parent to delete it until push().
  if (area == nullptr) return;
  area->push(new Toast(kind, message, toast_colors(kind, palette), palette, area->dismiss_delay()));
}

void dismiss_toast(ToastArea* area, const QString& message) {
  if (area == nullptr) return;
  // Works on a copied list, so a removal cannot disturb the loop. With equal messages only the
  // oldest goes, and one still waiting can be withdrawn before it is seen.
  for (Toast* toast : area->toasts()) {
    if (toast->message() == message) {
      toast->dismiss();
      return;
    }
  }
}

}  // namespace quarnel::app::ui
