// Toasts: short messages in the window's notification area. Success and
// warning toasts dismiss themselves 3 s after they are first shown; error
// toasts stay until closed. Colours are chosen when the toast is made, so a
// later theme switch leaves them as they were.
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

// The window's notification list: a column of toasts, newest last, laid
// over the window's top-right corner by the window.
class ToastArea : public QWidget {
 public:
  explicit ToastArea(QWidget* parent = nullptr);
  void push(Toast* toast);
  std::vector<Toast*> toasts() const;
  // How long a self-dismissing toast stays after it is first shown.
  void set_dismiss_delay(std::chrono::milliseconds delay) { delay_ = delay; }
  std::chrono::milliseconds dismiss_delay() const { return delay_; }

 private:
  std::chrono::milliseconds delay_{3000};
};

class Toast : public QFrame {
 public:
  Toast(ToastKind kind, const QString& message, const ToastColors& colors, const UiPalette& palette,
        std::chrono::milliseconds delay, QWidget* parent = nullptr);
  ToastKind kind() const { return kind_; }
  QString message() const;
  // Null until the first showing of a self-dismissing toast.
  QTimer* dismiss_timer() const { return timer_; }
  void dismiss();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ToastKind kind_;
  bool timer_started_;
  std::chrono::milliseconds delay_;
  QPointer<QTimer> timer_;
};

// Where a dialog or job sends its toasts; the window shows them.
using ToastSink = std::function<void(ToastKind, const QString&)>;

// The one way to show a short message; `message` is already translated.
void show_toast(ToastArea* area, const UiPalette& palette, ToastKind kind, const QString& message);

}  // namespace quarnel::app::ui
