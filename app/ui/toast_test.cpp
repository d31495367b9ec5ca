#include "app/ui/toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>

namespace quarnel::app::ui {
namespace {

TEST(Toast, KindsAndColours) {
  EXPECT_EQ(toast_kind(0), ToastKind::Error);
  EXPECT_EQ(toast_kind(1), ToastKind::Success);
  EXPECT_EQ(toast_kind(2), ToastKind::Warning);
  EXPECT_EQ(toast_kind(5), ToastKind::Warning);
  UiPalette palette;
  palette.background = QColor(255, 255, 255);
  palette.danger = QColor(200, 0, 0);
  const ToastColors error = toast_colors(ToastKind::Error, palette);
  // 18 % of the danger colour over white.
  EXPECT_EQ(error.background.rgb(), QColor(245, 209, 209).rgb());
  EXPECT_EQ(error.border, palette.danger);
  EXPECT_EQ(toast_colors(ToastKind::Warning, palette).background, QColor(255, 244, 203));
  palette.dark = true;
  EXPECT_EQ(toast_colors(ToastKind::Warning, palette).text, QColor(255, 233, 168));
}

struct Window {
  QWidget widget;
  ToastArea* area = new ToastArea(&widget);
};

TEST(Toast, SuccessDismissesItselfAfterItsFirstShowingErrorStays) {
  Window window;
  EXPECT_EQ(window.area->dismiss_delay(), std::chrono::milliseconds(3000));
  show_toast(window.area, UiPalette{}, ToastKind::Success, QStringLiteral("Saved"));
  show_toast(window.area, UiPalette{}, ToastKind::Error, QStringLiteral("Failed"));
  auto toasts = window.area->toasts();
  ASSERT_EQ(toasts.size(), 2u);
  // Made while the window is hidden: no wait has started yet.
  EXPECT_EQ(toasts[0]->dismiss_timer(), nullptr);
  window.widget.show();
  QTimer* timer = toasts[0]->dismiss_timer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 3000);
  EXPECT_EQ(toasts[1]->dismiss_timer(), nullptr);
  // Showing again starts no second timer.
  toasts[0]->hide();
  toasts[0]->show();
  EXPECT_EQ(toasts[0]->dismiss_timer(), timer);
}

TEST(Toast, TheTimerAndTheCloseButtonDismiss) {
  Window window;
  window.area->set_dismiss_delay(std::chrono::milliseconds(0));
  window.widget.show();
  show_toast(window.area, UiPalette{}, ToastKind::Warning, QStringLiteral("Exporting"));
  show_toast(window.area, UiPalette{}, ToastKind::Error, QStringLiteral("Failed"));
  QTRY_COMPARE(window.area->toasts().size(), std::size_t{1});
  Toast* error = window.area->toasts().front();
  EXPECT_EQ(error->message(), QStringLiteral("Failed"));
  QTest::mouseClick(error->findChild<QToolButton*>(QStringLiteral("toast-close")), Qt::LeftButton);
  QTRY_COMPARE(window.area->toasts().size(), std::size_t{0});
}

TEST(Toast, AClosedWindowTakesItsPendingToastsQuietly) {
  auto* window = new Window;
  window->widget.show();
  show_toast(window->area, UiPalette{}, ToastKind::Success, QStringLiteral("Copied"));
  QPointer<QTimer> timer = window->area->toasts().front()->dismiss_timer();
  delete window;
  EXPECT_TRUE(timer.isNull());
  show_toast(nullptr, UiPalette{}, ToastKind::Success, QStringLiteral("nowhere"));
}

}  // namespace
}  // namespace quarnel::app::ui
