// The block shown where a view has nothing: its size for a screen, a view
// and a dock, kept through a theme change, and long texts that wrap.
#include "app/ui/empty_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace quarnel::app::ui {
namespace {

// Takes each size through building and then a restyle with a larger rem and the dark theme. The
// expected pixels come from rem_px, as the block's own do, so what is tested is the rem figure
// chosen for each size, not the rounding.
TEST(EmptyState, EachSizeHasItsIconPaddingAndStretchAcrossAThemeChange) {
  struct Case {
    EmptyStateSize size;
    double icon_rem;
    double padding_rem;
    bool expanding;
  };
  // Failures print the size as its number: 0 is screen, 1 is view and 2 is dock.
  const Case cases[] = {{EmptyStateSize::screen, 2, 1.5, false},
                        {EmptyStateSize::view, 2, 1, true},
                        {EmptyStateSize::dock, 1.5, 1, false}};
  for (const Case& c : cases) {
    UiPalette palette;
    std::unique_ptr<EmptyState> block(empty_state("icons/inbox.svg", QStringLiteral("No proposals"),
                                                  QStringLiteral("Nothing to review."), palette,
                                                  nullptr, c.size));
    auto* icon = block->findChild<QLabel*>(QStringLiteral("empty-icon"));
    // An assertion, since the lines after it use the pointer.
    ASSERT_NE(icon, nullptr);
    // The block is never shown; fixing a label's height resizes it at once, so no layout pass is
    // needed.
    EXPECT_EQ(icon->height(), rem_px(palette, c.icon_rem)) << int(c.size);
    EXPECT_EQ(icon->pixmap().height(), rem_px(palette, c.icon_rem)) << int(c.size);
    // One side is enough, as the constructor gives all four the same padding.
    EXPECT_EQ(block->layout()->contentsMargins().left(), rem_px(palette, c.padding_rem))
        << int(c.size);
    EXPECT_EQ(block->sizePolicy().verticalPolicy() == QSizePolicy::Expanding, c.expanding)
        << int(c.size);
    EXPECT_EQ(block->objectName(), QStringLiteral("empty-state"));
    EXPECT_EQ(block->title(), QStringLiteral("No proposals"));
    // A larger base font: the icon grows at the same size in rem.
    palette.rem = 20;
    palette.dark = true;
    // The icon pointer found earlier stays valid, because restyle changes the widgets in place.
    block->restyle(palette);
    EXPECT_EQ(icon->height(), rem_px(palette, c.icon_rem)) << int(c.size);
    EXPECT_EQ(icon->pixmap().height(), rem_px(palette, c.icon_rem)) << int(c.size);
  }
}

// The German texts are far wider than 220 px, so both labels must take more than one line in every
// size.
TEST(EmptyState, ALongTitleAndBodyWrapInsideANarrowBlock) {
  const UiPalette palette;
  for (const EmptyStateSize size :
       {EmptyStateSize::screen, EmptyStateSize::view, EmptyStateSize::dock}) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    EmptyState* block = empty_state(
        "icons/database.svg",
        QStringLiteral("Noch keine gespeicherten Crawls in diesem Datenordner"),
        QStringLiteral("Starten Sie einen Crawl; jeder fertige Crawl erscheint hier mit "
                       "seinen Zahlen und lässt sich wieder öffnen."),
        palette, &host, size);
    column->addWidget(block);
    host.resize(220, 320);
    host.show();
    // The labels get their final geometry only once the show and layout events have run.
    QApplication::processEvents();
    // A layout holds its window to the minimum size of its contents, so a block that could not
    // shrink would have widened the host.
    EXPECT_EQ(host.width(), 220) << int(size);
    auto* title = block->findChild<QLabel*>(QStringLiteral("empty-title"));
    auto* body = block->findChild<QLabel*>(QStringLiteral("empty-body"));
    for (QLabel* label : {title, body}) {
      // QRect::right() is x + width - 1: a label that ends exactly at a 220 px edge gives 219.
      EXPECT_LE(label->geometry().right(), block->width()) << int(size);
      // One line is about the font's height; the 2 px of slack keep a single line from passing as
      // two.
      EXPECT_GT(label->height(), label->fontMetrics().height() + 2) << int(size);
    }
  }
}

// As the compare screen holds it: in a resizable scroll area, with room to
// spare. The body gets the height of every line it wraps to.
TEST(EmptyState, AWrappedBodyIsNeverCutInAScrollArea) {
  const UiPalette palette;
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  EmptyState* block = empty_state("icons/git-compare.svg", QStringLiteral("Pick two crawls"),
                                  QStringLiteral("Choose an older crawl as the baseline and a newer one, "
                                                 "then press Compare to see what changed between them."),
                                  palette, content);
  column->addWidget(block, 1);
  // The area takes ownership of the content here, and the layout is already in place, as
  // QScrollArea requires.
  area.setWidget(content);
  area.resize(1200, 700);
  area.show();
  QApplication::processEvents();
  auto* body = block->findChild<QLabel*>(QStringLiteral("empty-body"));
  ASSERT_NE(body, nullptr);
  EXPECT_GT(body->height(), body->fontMetrics().height() + 2) << "the text wraps";
  // Asks for the height at the width the body really got. The check before it only rules out a
  // single line.
  EXPECT_GE(body->height(), body->heightForWidth(body->width())) << "and every line shows";
  // Ten twelfths of a row this wide are far more than 360, so the maximum width decides.
  EXPECT_EQ(body->width(), 360) << "at the body's full width";
}

}  // namespace
}  // namespace quarnel::app::ui
