#include "app/ui/toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.area->toasts().size() == 1; }, 5000));
  Toast* error = window.area->toasts().front();
  EXPECT_EQ(error->message(), QStringLiteral("Failed"));
  QTest::mouseClick(error->findChild<QToolButton*>(QStringLiteral("toast-close")), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.area->toasts().empty(); }, 5000));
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

// The window places the column by its bottom, as the main window does: a
// toast that goes lets the ones above it sit down, but not under the pointer.
struct PlacedWindow : Window {
  PlacedWindow() {
    widget.resize(600, 600);
    QObject::connect(area, &ToastArea::layout_changed, area, [this] { place(); });
  }
  void place() {
    area->adjustSize();
    const QSize size = area->sizeHint();
    area->setGeometry(600 - size.width(), 580 - size.height(), size.width(), size.height());
  }
  std::vector<QPoint> places() const {
    std::vector<QPoint> out;
    for (Toast* toast : area->toasts()) out.push_back(toast->mapTo(&widget, QPoint(0, 0)));
    return out;
  }
};

// The list's own time: it takes every toast, errors included, and it
// stands still while the pointer is over the list.
TEST(Toast, TheListTakesEveryKindAfterItsTime) {
  for (ToastKind kind : {ToastKind::Error, ToastKind::Success, ToastKind::Warning}) {
    // Placed away from the pointer, which would hold the list's time.
    PlacedWindow window;
    window.area->set_dismiss_delay(std::chrono::minutes(1));
    window.area->set_list_delay(std::chrono::milliseconds(50));
    window.widget.show();
    show_toast(window.area, UiPalette{}, kind, QStringLiteral("Message"));
    window.place();
    ASSERT_EQ(window.area->toasts().size(), 1u);
    QTimer* timer = window.area->toasts().front()->list_timer();
    ASSERT_NE(timer, nullptr) << static_cast<int>(kind);
    EXPECT_EQ(timer->interval(), 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.area->toasts().empty(); }, 2000)) << static_cast<int>(kind);
  }
  EXPECT_EQ(ToastArea().list_delay(), std::chrono::milliseconds(8000));
}

void point_at(ToastArea* area) {
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QApplication::sendEvent(area, &enter);
}

void point_away(ToastArea* area) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(area, &leave);
}

TEST(Toast, TheListsTimeStandsStillUnderThePointer) {
  PlacedWindow window;
  window.area->set_list_delay(std::chrono::milliseconds(50));
  window.widget.show();
  show_toast(window.area, UiPalette{}, ToastKind::Error, QStringLiteral("Failed"));
  window.place();
  point_at(window.area);
  QTest::qWait(200);
  ASSERT_EQ(window.area->toasts().size(), 1u);
  EXPECT_FALSE(window.area->toasts().front()->list_timer()->isActive());
  point_away(window.area);
  // A moment more to finish reading, then it goes.
  EXPECT_GE(window.area->toasts().front()->list_timer()->interval(), 1500);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.area->toasts().empty(); }, 4000));
}

TEST(Toast, UnderThePointerTheOthersKeepTheirPlacesUntilItLeaves) {
  PlacedWindow window;
  window.widget.show();
  for (const char* text : {"First", "Second", "Third"}) {
    show_toast(window.area, UiPalette{}, ToastKind::Error, QString::fromLatin1(text));
    window.place();
  }
  QApplication::processEvents();
  const std::vector<QPoint> before = window.places();
  ASSERT_EQ(before.size(), 3u);
  point_at(window.area);
  QTest::mouseClick(window.area->toasts().back()->findChild<QToolButton*>(QStringLiteral("toast-close")),
                    Qt::LeftButton);
  QApplication::processEvents();
  // A new one waits too: it would lift the others.
  show_toast(window.area, UiPalette{}, ToastKind::Success, QStringLiteral("Fourth"));
  window.place();
  QApplication::processEvents();
  EXPECT_EQ(window.places().size(), 3u);
  std::vector<QPoint> shown;
  for (Toast* toast : window.area->toasts()) {
    if (toast->isVisible()) shown.push_back(toast->mapTo(&window.widget, QPoint(0, 0)));
  }
  EXPECT_EQ(shown, std::vector<QPoint>(before.begin(), before.begin() + 2));

  point_away(window.area);
  QApplication::processEvents();
  const std::vector<Toast*> after = window.area->toasts();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after.back()->message(), QStringLiteral("Fourth"));
  EXPECT_TRUE(after.back()->isVisible());
  // The gap closed and the newest took the bottom place.
  const std::vector<QPoint> placed = window.places();
  for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(placed[i].y(), before[i].y()) << i;
}

// Every line of a long message shows: the toast is as tall as its text
// needs at the width it gets, before the pointer was over the list, while
// it is there and after it left, for the toasts shown then too.
TEST(Toast, LongMessagesShowEveryLine) {
  PlacedWindow window;
  window.widget.show();
  const QString long_text = QStringLiteral(
      "The start URL gave no page: robots.txt of shop.example:8080 disallows the start URL. To crawl it anyway, "
      "choose \u201cIgnore robots.txt\u201d under robots.txt in the crawl configuration.");
  auto expect_whole = [&](const char* when) {
    QApplication::processEvents();
    for (Toast* toast : window.area->toasts()) {
      if (!toast->isVisible()) continue;
      auto* text = toast->findChild<QLabel*>(QStringLiteral("toast-text"));
      ASSERT_NE(text, nullptr);
      EXPECT_GE(text->height(), text->heightForWidth(text->width())) << when << ": " << text->text().toStdString();
      EXPECT_GE(window.area->rect().bottom(), toast->geometry().bottom()) << when;
    }
  };
  show_toast(window.area, UiPalette{}, ToastKind::Error, long_text);
  window.place();
  expect_whole("shown");
  point_at(window.area);
  show_toast(window.area, UiPalette{}, ToastKind::Error, QStringLiteral("Connection refused by 127.0.0.1:8080"));
  window.place();
  expect_whole("hovered");
  point_away(window.area);
  window.place();
  expect_whole("left");
  show_toast(window.area, UiPalette{}, ToastKind::Warning, long_text + QStringLiteral(" ") + long_text);
  window.place();
  expect_whole("a later one");
}

}  // namespace
}  // namespace quarnel::app::ui
