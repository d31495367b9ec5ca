// The header line of a screen: long texts give way to the actions, and a
// header without a fill lets the screen's background show through.
#include "app/ui/screen_header.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace quarnel::app::ui {
namespace {

// The widget is returned without a parent, so the receiver has to place it in a widget tree for it
// to be deleted with one.
QWidget* two_actions() {
  auto* actions = new QWidget;
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QPushButton(QStringLiteral("Rebuild cards")));
  row->addWidget(new QPushButton(QStringLiteral("Copy from another crawl")));
  return actions;
}

TEST(ScreenHeader, LongTextsWrapOrAreCutSoTheActionsKeepTheirWidth) {
  const UiPalette palette;
  const QString title =
      QStringLiteral("What each page declares and what its text confirms, page by page");
  const QString subtitle = QStringLiteral(
      "Was jede Seite angibt, was ihr Text bestätigt und welche Dateien Assistenten lesen können, "
      "für jede Seite des Crawls");
  // Both fills go through the same width checks, because the choice of background must not change
  // the layout.
  for (const HeaderFill fill : {HeaderFill::secondary, HeaderFill::none}) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* actions = two_actions();
    ScreenHeader* header = header_drag_cell(title, subtitle, actions, palette, &host, fill);
    column->addWidget(header);
    column->addStretch(1);
    host.resize(520, 160);
    host.show();
    // The pending show and layout events have to run first; the sizes read below would otherwise
    // predate the layout.
    QApplication::processEvents();
    EXPECT_EQ(host.width(), 520);
    // A top-level layout keeps its window from shrinking below the content's minimum, so a header
    // needing more than 520 px would also push the host past the width checked above.
    EXPECT_LE(header->minimumSizeHint().width(), 520);
    EXPECT_GE(actions->width(), actions->sizeHint().width());
    EXPECT_LE(actions->geometry().right(), header->width());
    // The subtitle takes more than one line beside the actions.
    EXPECT_GT(header->subtitle_label()->height(),
              2 * header->subtitle_label()->fontMetrics().height() - 2);
    // The label must still return the whole title, so any cutting has to happen in painting and
    // not in the stored text.
    EXPECT_EQ(header->title_label()->text(), title);
  }
}

TEST(ScreenHeader, FillIsTheSecondaryColourOrTheScreenBelow) {
  UiPalette palette;
  // The fill and the screen colour are far apart, so one sampled pixel tells which of them was
  // painted.
  palette.secondary = QColor(0x10, 0x80, 0x20);
  const QColor screen(0xc0, 0x30, 0x30);
  for (const auto& [fill, expected] :
       {std::pair{HeaderFill::secondary, palette.secondary}, std::pair{HeaderFill::none, screen}}) {
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette colours = host.palette();
    colours.setColor(QPalette::Window, screen);
    host.setPalette(colours);
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    ScreenHeader* header =
        header_drag_cell(QStringLiteral("AI pages"), QString(), nullptr, palette, &host, fill);
    column->addWidget(header);
    host.resize(400, 80);
    host.show();
    QApplication::processEvents();
    const QImage picture = host.grab().toImage();
    // The sample lies 4 px in from the header's right edge and 4 px down: x = 396 in a header 400
    // px wide. With a short title, no subtitle and no actions, that spot shows plain background.
    EXPECT_EQ(picture.pixelColor(header->width() - 4, 4), expected) << int(fill);
    // A theme change keeps the header's choice.
    header->restyle(palette);
    QApplication::processEvents();
    EXPECT_EQ(host.grab().toImage().pixelColor(header->width() - 4, 4), expected) << int(fill);
  }
}

}  // namespace
}  // namespace quarnel::app::ui
