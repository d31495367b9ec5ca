// Toasts: short messages in the window's notification area. Success and
// warning toasts dismiss themselves 3 s after they are first shown; error
// toasts start no timer of their own, and the list removes every toast that
// has been shown for its own, longer time. Colours are chosen when the toast
// is made, so a later theme switch leaves them as they were.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

enum class ToastKind : std::uint8_t { Error = 0, Success = 1, Warning = 2 };

// 0 and 1 as they are; any other value is a warning.
ToastKind toast_kind(unsigned value);

struct ToastColors {
  QColor background;
  QColor border;
  QColor text;
};
ToastColors toast_colors(ToastKind kind, const UiPalette& palette);

class Toast;

// The window's notification list: a column of toasts, newest last, placed
// by the window. While the pointer is over the list nothing in it moves: a
// toast that goes leaves its place empty and a new one waits until the
// pointer leaves, so the next click lands where the user aimed; the list's
// own time stands still meanwhile. layout_changed() comes after the column
// changed its size.
class ToastArea : public QWidget {
  Q_OBJECT
 public:
  explicit ToastArea(QWidget* parent = nullptr);
  void push(Toast* toast);
  // The toasts still shown, oldest first.
  std::vector<Toast*> toasts() const;
  // How long a self-dismissing toast stays after it is first shown.
  void set_dismiss_delay(std::chrono::milliseconds delay) { delay_ = delay; }
  std::chrono::milliseconds dismiss_delay() const { return delay_; }
  // How long the list keeps any toast once shown, counted while the pointer
  // is away from the list.
  void set_list_delay(std::chrono::milliseconds delay) { list_delay_ = delay; }
  std::chrono::milliseconds list_delay() const { return list_delay_; }

 Q_SIGNALS:
  void layout_changed();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  friend class Toast;
  // A toast goes: its place stays empty while the pointer is over the list.
  void take(Toast* toast);
  void start_list_timer(Toast* toast);
  void close_gaps();

  std::chrono::milliseconds delay_{3000};
  std::chrono::milliseconds list_delay_{8000};
  bool pointer_inside_ = false;
  // Toasts pushed while the pointer was over the list, shown once it leaves.
  std::vector<QPointer<Toast>> waiting_;
};

class Toast : public QFrame {
 public:
  Toast(ToastKind kind, const QString& message, const ToastColors& colors, const UiPalette& palette,
        std::chrono::milliseconds delay, QWidget* parent = nullptr);
  ToastKind kind() const { return kind_; }
  QString message() const;
  // Null until the first showing of a self-dismissing toast.
  QTimer* dismiss_timer() const { return timer_; }
  // The list's time for this toast; null until its first showing in a list.
  QTimer* list_timer() const { return list_timer_; }
  // Leaves the list at once; a second call does nothing.
  void dismiss();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class ToastArea;
  ToastKind kind_;
  bool timer_started_;
  bool dismissed_ = false;
  std::chrono::milliseconds delay_;
  QPointer<QTimer> timer_;
  QPointer<QTimer> list_timer_;
  // What the list's time had left when the pointer came over the list.
  std::chrono::milliseconds list_left_{0};
};

// Where a dialog or job sends its toasts; the window shows them.
using ToastSink = std::function<void(ToastKind, const QString&)>;

// The one way to show a short message; `message` is already translated.
void show_toast(ToastArea* area, const UiPalette& palette, ToastKind kind, const QString& message);
// The oldest toast still in the list with this message leaves it: a job's
// "running" toast once its outcome is told.
void dismiss_toast(ToastArea* area, const QString& message);

}  // namespace quarnel::app::ui
