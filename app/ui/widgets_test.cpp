// The small shared builders: section cards, count cells, source rows,
// setting rows, preset cards, links, choice buttons and the icon set.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QTest>

#include "app/i18n/translate.h"
#include "app/dialogs/mcp_client_logos.h"
#include "app/ui/choice_button.h"
#include "app/ui/count_cells.h"
#include "app/ui/retained_rows.h"
#include "app/ui/icons.h"
#include "app/ui/section_card.h"
#include "app/ui/source_line_rows.h"
#include "app/ui/shared_rows.h"

namespace quarnel::app::ui {
namespace {

// A card keeps its rows while closed: opening it again shows the same row.
TEST(SectionCard, HeaderTogglesAndTheBodyShowsOnlyWhenOpen) {
  // The callback does nothing but count, so the test opens and closes the card itself with
  // set_expanded.
  int toggles = 0;
  SectionCard card(3, [&] { ++toggles; }, UiPalette{});
  card.set_texts("Limits", "How far the download goes", "");
  // The QPointer turns null if the label is deleted, which lets the last check tell a kept row
  // from a destroyed one.
  QPointer<QLabel> row(new QLabel("row"));
  card.rows()->addWidget(row);
  // isVisible() is true only when every ancestor is shown as well, so the last check needs the
  // card itself on screen. The isHidden() checks do not depend on this.
  card.show();
  EXPECT_TRUE(card.findChild<QWidget*>(QStringLiteral("section-body-3"))->isHidden());
  EXPECT_NE(card.findChild<QLabel*>(QStringLiteral("chevron-right")), nullptr);
  EXPECT_TRUE(card.badge()->isHidden());
  QTest::mouseClick(card.findChild<QWidget*>(QStringLiteral("section-3")), Qt::LeftButton);
  EXPECT_EQ(toggles, 1);
  card.set_expanded(true, UiPalette{});
  card.set_texts("Limits", "How far the download goes", "2 set");
  EXPECT_FALSE(card.findChild<QWidget*>(QStringLiteral("section-body-3"))->isHidden());
  EXPECT_NE(card.findChild<QLabel*>(QStringLiteral("chevron-down")), nullptr);
  EXPECT_EQ(static_cast<QLabel*>(card.badge())->text(), QStringLiteral("2 set"));
  // Closing and reopening is the step under test: the label added before the first opening must
  // come through it alive and visible.
  card.set_expanded(false, UiPalette{});
  card.set_expanded(true, UiPalette{});
  EXPECT_TRUE(row && row->isVisible());
}

TEST(CountCells, ZerosAreMutedAndCountsGrouped) {
  UiPalette palette;
  // No default role has this colour, so finding "1, 2, 3" in a style sheet shows that the muted
  // role was used.
  palette.muted_foreground = QColor(1, 2, 3);
  const auto cells = count_cells({0, 1234, 5, 0}, palette);
  EXPECT_EQ(cells[0]->text(), QStringLiteral("0"));
  EXPECT_EQ(cells[1]->text(), QStringLiteral("1,234"));
  EXPECT_TRUE(cells[0]->styleSheet().contains(QStringLiteral("1, 2, 3")));
  EXPECT_FALSE(cells[1]->styleSheet().contains(QStringLiteral("1, 2, 3")));
  EXPECT_EQ(cells[2]->width(), 44);
  // count_cells was given no parent to own the labels, so the test deletes them.
  for (QLabel* c : cells) delete c;
}

TEST(StatTile, TheLabelAboveTheFigureInTheScreensLook) {
  UiPalette palette;
  palette.muted_foreground = QColor(1, 2, 3);
  const struct {
    StatTileLook look;
    // The look's rem count times the palette's default rem of 16: 0.875 gives 14 and 1.25 gives
    // 20.
    int value_px;
    QFont::Weight weight;
    // Whether the look brings its own colour. Without one the figure's style sheet must be empty,
    // so that the label inherits its colour from its surroundings.
    bool coloured;
  } cases[] = {
      {{}, 14, QFont::Normal, false},  // the plain tile: 0.875 rem in the inherited colour
      {{1.25, QFont::DemiBold, QColor(9, 8, 7), 150}, 20, QFont::DemiBold, true},
  };
  for (const auto& c : cases) {
    std::unique_ptr<QWidget> tile(stat_tile("URLs", "1,234", palette, nullptr, c.look));
    EXPECT_EQ(tile->minimumWidth(), c.look.min_width);
    auto* label = tile->findChild<QLabel*>(QStringLiteral("stat-label"));
    auto* value = tile->findChild<QLabel*>(QStringLiteral("stat-value"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(label->font().pixelSize(), 12);
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("1, 2, 3")));
    EXPECT_EQ(value->text(), QStringLiteral("1,234"));
    EXPECT_EQ(value->font().pixelSize(), c.value_px);
    EXPECT_EQ(value->font().weight(), c.weight);
    EXPECT_EQ(value->styleSheet().contains(QStringLiteral("9, 8, 7")), c.coloured);
    EXPECT_EQ(value->styleSheet().isEmpty(), !c.coloured);
  }
}

TEST(SourceLines, RowsFollowTheShorterListAndRunsAreColoured) {
  UiPalette palette;
  palette.warning = QColor(0xAA, 0xBB, 0xCC);
  palette.success = QColor(0x11, 0x22, 0x33);
  using parse::SpanKind;
  // Ten lines meet eight flags below, so the model must stop at 8 rows. The last check turns this
  // round: three lines with eight flags give 3 rows.
  std::vector<SourceLine> lines(10, SourceLine{"<div>x</div>", {}, 0});
  lines[0].spans = {{0, 5, SpanKind::attribute_name}};
  lines[1].indent = 4;
  // The text has 12 characters, so the first span is cut to characters 8 to 11, "div>". The second
  // starts before the point already reached and is dropped, which leaves everything before 8 as
  // one run without a colour.
  lines[2].spans = {{8, 400, SpanKind::attribute_value}, {2, 3, SpanKind::tag}};  // past the end, then out of order
  std::unique_ptr<QListView> list(source_line_rows(lines, std::vector<bool>(8, false), palette));
  EXPECT_EQ(list->model()->rowCount(), 8);
  EXPECT_EQ(source_line_runs(lines[0], palette),
            (std::vector<SourceRun>{{"<div>", palette.warning}, {"x</div>", QColor()}}));
  EXPECT_EQ(source_line_runs(lines[2], palette),
            (std::vector<SourceRun>{{"<div>x</", QColor()}, {"div>", palette.success}}));
  // A line without spans still gives one run, holding the whole text and a default QColor.
  EXPECT_EQ(source_line_runs(lines[3], palette), (std::vector<SourceRun>{{"<div>x</div>", QColor()}}));
  EXPECT_EQ(source_indent_px(lines[0], palette), 0);
  // Each indent step is 0.45 of the default 16 px rem, so four steps make 28.8, rounded to 29.
  EXPECT_EQ(source_indent_px(lines[1], palette), qRound(16 * 0.45 * 4));
  std::unique_ptr<QListView> fewer_lines(source_line_rows(std::vector<SourceLine>(3, lines[3]), std::vector<bool>(8, true), palette));
  EXPECT_EQ(fewer_lines->model()->rowCount(), 3);
}

TEST(SharedRows, LinkColoursAndHsl) {
  const Hsla dark = hsla_of(74, 168, 255);
  // Blue is the largest channel and the spread is 255 - 74 = 181, so the hue is (4 + (74 - 168) /
  // 181) / 6 = 0.5801, on a scale from 0 to 1.
  EXPECT_NEAR(dark.h, 0.5801f, 1e-3);
  EXPECT_NEAR(dark.l, (255 + 74) / 510.0f, 1e-4);
  // Black and white have no spread between channels, and the usual saturation formula would divide
  // zero by zero for them. Both must come out as 0, not NaN.
  EXPECT_EQ(hsla_of(0, 0, 0).s, 0);
  EXPECT_EQ(hsla_of(255, 255, 255).s, 0);
  // Compared through rgb(), because QColor's own == also tells apart colours that are held in
  // different colour specs.
  EXPECT_EQ(text_link_colour(true).rgb(), QColor(74, 168, 255).rgb());
  EXPECT_EQ(text_link_colour(false).rgb(), QColor(10, 101, 119).rgb());
  int clicks = 0;
  UiPalette palette;
  std::unique_ptr<QPushButton> link(text_link("guide-first", "First crawl", [&] { ++clicks; }, palette));
  link->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(link->objectName(), QStringLiteral("guide-first"));
}

TEST(SharedRows, ChoiceButtonsShowAndCheckTheirChoice) {
  // "a" stands here twice on purpose: choosing by value must then check two entries, where an
  // index picks out one.
  const std::vector<QString> crawls = {"a", "b", "a"};
  EXPECT_EQ(choice_label(std::nullopt, "Choose", crawls), QStringLiteral("Choose"));
  // An index past the end is treated like no choice at all and gives the placeholder.
  EXPECT_EQ(choice_label(7, "Choose", crawls), QStringLiteral("Choose"));
  EXPECT_EQ(choice_label(1, "Choose", crawls), QStringLiteral("b"));
  std::vector<std::size_t> chosen;
  // Index 9 matches none of the three entries, so nothing is checked, yet the menu still works and
  // reports the index of the entry triggered.
  std::unique_ptr<QPushButton> past(choice_button("cmp-a", 9, "Choose", crawls, [&](std::size_t i) { chosen.push_back(i); }));
  for (QAction* a : past->menu()->actions()) EXPECT_FALSE(a->isChecked());
  past->menu()->actions()[2]->trigger();
  EXPECT_EQ(chosen, (std::vector<std::size_t>{2}));
  std::unique_ptr<QPushButton> by_value(choice_button_by_value("vz-max", "a", crawls, {}));
  EXPECT_EQ(by_value->text(), QStringLiteral("a"));
  const auto actions = by_value->menu()->actions();
  EXPECT_TRUE(actions[0]->isChecked());
  EXPECT_FALSE(actions[1]->isChecked());
  EXPECT_TRUE(actions[2]->isChecked());
  // A value missing from the list checks nothing, just as an index past the end does.
  std::unique_ptr<QPushButton> none(choice_button_by_value("vz-max", "z", crawls, {}));
  for (QAction* a : none->menu()->actions()) EXPECT_FALSE(a->isChecked());
}

// Told new choices, a choice button keeps its menu and the entries it can
// keep; an open menu keeps what it shows until it closes.
TEST(SharedRows, AChoiceButtonChangesItsEntriesInPlaceAndNeverUnderAnOpenMenu) {
  std::vector<std::size_t> chosen;
  ChoiceButton button("vz-max", [&](std::size_t i) { chosen.push_back(i); });
  button.set_choices("b", {"a", "b"}, [](std::size_t i) { return i == 1; });
  // These pointers hold the identity of the menu and its first entry. Had set_choice_by_index
  // rebuilt either, the comparisons below would meet a null or a different object.
  QPointer<QMenu> menu(button.menu());
  QPointer<QAction> first(menu->actions()[0]);
  set_choice_by_index(&button, 0, "Choose", {"A", "B"});
  EXPECT_EQ(button.menu(), menu.data());
  EXPECT_EQ(menu->actions()[0], first.data());
  EXPECT_EQ(first->text(), QStringLiteral("A"));
  EXPECT_TRUE(first->isChecked());
  EXPECT_EQ(button.text(), QStringLiteral("A"));

  button.show();
  std::vector<QString> while_open;
  // showMenu() runs its own event loop and returns once the menu has closed, so whatever must
  // happen while it is open is queued before the call. The 50 ms leave it time to open.
  QTimer::singleShot(50, &button, [&] {
    set_choice_by_index(&button, 2, "Choose", {"x", "y", "z"});
    for (QAction* a : menu->actions()) while_open.push_back(a->text());
    EXPECT_EQ(button.text(), QStringLiteral("z"));  // the button itself follows at once
    // The open menu still holds the old entries, so this triggers "B" and must report index 1. The
    // close after it is what lets showMenu() return.
    menu->actions()[1]->trigger();
    menu->close();
  });
  button.showMenu();
  EXPECT_EQ(while_open, (std::vector<QString>{"A", "B"}));
  EXPECT_EQ(chosen, std::vector<std::size_t>{1});
  // Gives the event loop a turn before the three new entries are looked for, since a change held
  // back by the open menu need not be in place the moment showMenu() returns.
  QTest::qWait(10);
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("z"));
  EXPECT_TRUE(menu->actions()[2]->isChecked());
  // The third entry did not exist when the button was first filled, so this checks that an entry
  // added later reports its own index, 2, through the same callback.
  menu->actions()[2]->trigger();
  EXPECT_EQ(chosen, (std::vector<std::size_t>{1, 2}));
}

// The arrow keys in an open choice menu move from the current choice, as in
// a combo box: Up from the fourth entry picks the third, Down the fifth.
TEST(SharedRows, AChoiceMenuStartsItsArrowKeysAtTheCurrentChoice) {
  // The current choice is index 3, so Up must give 2 and Down 4. A QMenu with no active entry
  // would start at an end instead, giving 5 and 0.
  for (const auto& [key, expected] : {std::pair{Qt::Key_Up, std::size_t{2}}, std::pair{Qt::Key_Down, std::size_t{4}}}) {
    std::vector<std::size_t> chosen;
    ChoiceButton button("sc-cad", [&](std::size_t i) { chosen.push_back(i); });
    set_choice_by_index(&button, 3, "Choose", {"a", "b", "c", "d", "e", "f"});
    button.show();
    QTimer::singleShot(50, &button, [&, key = key] {
      QTest::keyClick(button.menu(), key);
      // Return triggers the active entry and closes the menu, which ends the wait in showMenu().
      QTest::keyClick(button.menu(), Qt::Key_Return);
    });
    button.showMenu();
    EXPECT_EQ(chosen, std::vector<std::size_t>{expected}) << (key == Qt::Key_Up ? "Up" : "Down");
  }
}

// A row whose key is gone leaves at once but is deleted only once the menu
// it opened has closed: the menu's code still runs in it.
TEST(RetainedRows, ARowGoesOnlyOnceItsMenuIsClosed) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  RetainedRows<QWidget> rows(layout);
  auto make = [&](const std::string&) {
    auto* row = new QWidget;
    // The button is a child of the row, so deleting the row takes the button and its menu with it,
    // even while showMenu() is still running. That is why the row has to outlive the open menu.
    auto* button = new ChoiceButton("pick", {}, row);
    button->set_choices("a", {"a", "b"}, {});
    return row;
  };
  std::vector<QWidget*> shown = rows.sync({"x", "y"}, make);
  QPointer<QWidget> first(shown[0]);
  QPointer<QWidget> second(shown[1]);
  // The same keys in another order must return the same widgets in the new order, without a call
  // to make for either.
  EXPECT_EQ(rows.sync({"y", "x"}, make), (std::vector<QWidget*>{second.data(), first.data()})) << "moved, not rebuilt";
  host.show();
  auto* button = first->findChild<QPushButton*>("pick");
  bool kept_while_open = false;
  QTimer::singleShot(50, &host, [&] {
    rows.sync({"y"}, make);
    QApplication::processEvents();
    // processEvents() leaves deferred deletions waiting, so they are sent by hand. A row given to
    // deleteLater() too early would be destroyed here, and the next check would see it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both halves count: the row must be hidden at once, yet still exist, as its button is used on
    // the next line to close the menu.
    kept_while_open = !first.isNull() && first->isHidden();
    button->menu()->close();
  });
  button->showMenu();
  EXPECT_TRUE(kept_while_open);
  // Once the menu has closed the row may go in a later turn of the event loop, so the test polls
  // and sends the deferred deletions on each try.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return first.isNull();
  }));
  EXPECT_FALSE(second.isNull());
}

TEST(SharedRows, SettingRowsPresetCardsAndHosts) {
  UiPalette palette;
  std::unique_ptr<QWidget> row(setting_row("Threads", std::nullopt, new QLabel("8"), palette));
  EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("setting-labels"))->width(), 210);
  // With no description the label is left out altogether, not added empty.
  EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("setting-description")), nullptr);
  int clicks = 0;
  PresetCard selected(1, icon("icons/copy.svg"), "Mirror", "Everything", true, palette);
  PresetCard other(2, icon("icons/copy.svg"), "Pages", "Only pages", false, palette);
  other.on_click = [&] { ++clicks; };
  EXPECT_EQ(selected.objectName(), QStringLiteral("preset-1"));
  EXPECT_NE(selected.findChild<QLabel*>(QStringLiteral("preset-selected")), nullptr);
  // Unlike that description, the mark is present in an unselected card and merely hidden, so
  // set_state can bring it up in the same card.
  EXPECT_TRUE(other.findChild<QLabel*>(QStringLiteral("preset-selected"))->isHidden());
  // Chosen later, the same card shows the mark.
  other.set_state("Pages", "Only pages", true, palette);
  EXPECT_TRUE(other.selected());
  EXPECT_FALSE(other.findChild<QLabel*>(QStringLiteral("preset-selected"))->isHidden());
  other.show();
  QTest::mouseClick(&other, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  std::unique_ptr<QWidget> host(tip_host("depth", [](QWidget* p) { return new QLabel("x", p); }));
  EXPECT_EQ(host->objectName(), QStringLiteral("tip-depth"));
  std::unique_ptr<QLabel> cell(fixed_cell("12", 60, true));
  EXPECT_EQ(cell->width(), 60);
  // Tested with & because the alignment may carry a vertical flag next to the horizontal one.
  EXPECT_TRUE(cell->alignment() & Qt::AlignRight);
}

TEST(Icons, EveryNamedIconDrawsAndUnknownNamesGiveNothing) {
  for (const char* name : {"icons/chevron-down.svg", "icons/copy.svg", "icons/trash.svg", "icons/unlink.svg",
                           "icons/pi.svg", "icons/braces.svg", "icons/x.svg", "icons/file-text.svg",
                           "icons/bug.svg", "icons/bot.svg", "icons/list.svg", "icons/scan-text.svg",
                           "icons/git-compare.svg", "icons/waypoints.svg", "icons/download.svg",
                           "icons/database.svg", "icons/calendar-clock.svg", "icons/puzzle.svg",
                           "icons/settings.svg", "icons/hourglass.svg", "icons/triangle-alert.svg",
                           "icons/list-filter.svg", "icons/gauge.svg", "icons/cpu.svg", "icons/memory-stick.svg",
                           "icons/clock.svg", "icons/circle-check.svg", "icons/play.svg", "icons/loader.svg",
                           // the buttons that once showed text glyphs
                           "icons/pencil.svg", "icons/zoom-in.svg", "icons/zoom-out.svg", "icons/maximize.svg"}) {
    EXPECT_FALSE(icon_pixmap(name, 16, Qt::black).isNull()) << name;
  }
  // Three ways to miss: a name that does not exist, an icon's name without its "icons/" folder,
  // and a name that is not an SVG file.
  for (const char* name : {"icons/nothing.svg", "bug.svg", "icons/LICENSE"}) {
    EXPECT_TRUE(icon_pixmap(name, 16, Qt::black).isNull()) << name;
  }
  EXPECT_FALSE(icon_svg("icons/nothing.svg"));
  EXPECT_TRUE(icon("icons/nothing.svg").isNull());
  EXPECT_NE(icon_set_licence().find("ISC"), std::string::npos);
}

// The strokes take the asked colour: a theme's role, not the file's own.
TEST(Icons, StrokesAreDrawnInTheAskedColour) {
  const QImage image = icon_pixmap("icons/square.svg", 24, QColor(200, 30, 40)).toImage();
  int coloured = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Antialiased edges are partly transparent, and their colours lose precision when stored
      // premultiplied, so only nearly opaque pixels are compared. rgb() leaves alpha out, so 250
      // and 255 count alike.
      if (c.alpha() < 250) continue;
      ++coloured;
      EXPECT_EQ(c.rgb(), QColor(200, 30, 40).rgb()) << x << "," << y;
    }
  }
  // Without this an empty image would pass, since the loop would have compared nothing.
  EXPECT_GT(coloured, 20);
}

// An icon draws its pixmaps only when first used; what it shows is what an
// icon with the three sizes added at once shows, at any size, in any mode,
// painted or asked for a pixmap.
TEST(Icons, DrawnOnUseShowsWhatTheThreeSizesShow) {
  const QColor colour(30, 90, 200);
  QIcon eager;
  // The reference icon: its three pixmaps are drawn up front, and the lazy icon has to match it in
  // everything checked below.
  for (int side : {16, 24, 32}) eager.addPixmap(icon_pixmap("icons/folder-tree.svg", side, colour));
  const QIcon lazy = icon("icons/folder-tree.svg", colour);
  ASSERT_FALSE(lazy.isNull());
  EXPECT_EQ(lazy.availableSizes(), eager.availableSizes());
  // Covers the three stored sizes as well as sizes below, between and above them, where QIcon has
  // to choose a pixmap and perhaps scale it.
  for (int side : {10, 14, 16, 20, 24, 28, 32, 48}) {
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
      const QSize size(side, side);
      EXPECT_EQ(lazy.actualSize(size, mode), eager.actualSize(size, mode)) << side;
      EXPECT_EQ(lazy.pixmap(size, mode).toImage(), eager.pixmap(size, mode).toImage()) << side << " " << mode;
      auto painted = [&](const QIcon& icon) {
        // The image is 6 px larger than the icon and the icon is painted at 3, 3, so a stray pixel
        // outside its rectangle shows up in the comparison too.
        QImage image(side + 6, side + 6, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        icon.paint(&painter, QRect(3, 3, side, side), Qt::AlignCenter, mode);
        painter.end();
        return image;
      };
      EXPECT_EQ(painted(lazy), painted(eager)) << side << " " << mode;
    }
  }
  // A copy is the same icon, drawn once for both.
  const QIcon copy = lazy;
  // 18 lies between two stored sizes and was not asked for in the loop, so the copy has to answer
  // a new request.
  EXPECT_EQ(copy.pixmap(18).toImage(), eager.pixmap(18).toImage());
}

TEST(McpClientLogos, NineKindsEachWithAnImage) {
  struct Case {
    McpClientKind kind;
    const char* title;
  };
  // These seven kinds carry their SVG text inline. The other two, checked after the loop, name a
  // file of the icon set instead, which makes nine.
  const Case inline_marks[] = {{McpClientKind::Claude, "Claude"},          {McpClientKind::ChatGpt, "OpenAI"},
                               {McpClientKind::OpenCode, "OpenCode"},      {McpClientKind::DeepSeekHarness, "DeepSeek"},
                               {McpClientKind::GitHubCopilot, "GitHub Copilot"}, {McpClientKind::Cursor, "Cursor"},
                               {McpClientKind::Zed, "Zed Industries"}};
  for (const Case& c : inline_marks) {
    const McpClientLogo logo = mcp_client_icon_svg(c.kind);
    ASSERT_TRUE(logo.inline_svg);
    const std::string svg(logo.source);
    EXPECT_NE(svg.find(std::string("<title>") + c.title + "</title>"), std::string::npos) << c.title;
    EXPECT_NE(svg.find("role=\"img\""), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 24 24\""), std::string::npos);
    EXPECT_EQ(svg.find("fill"), std::string::npos);
    // The first and the last "<path" are at the same place, so the mark does not have two paths.
    EXPECT_EQ(svg.find("<path"), svg.rfind("<path"));
  }
  EXPECT_EQ(mcp_client_icon_svg(McpClientKind::Pi).source, "icons/pi.svg");
  EXPECT_EQ(mcp_client_icon_svg(McpClientKind::Other).source, "icons/braces.svg");
  // Goes by number to take in the kinds of both sorts, 0 to 8. A kind added later is drawn here
  // only if the bound grows with it.
  for (int k = 0; k <= 8; ++k) {
    const QImage image = mcp_client_logo_pixmap(static_cast<McpClientKind>(k), 24).toImage();
    ASSERT_FALSE(image.isNull()) << k;
    // A pixmap can be non-null and still fully transparent, so one pixel with some alpha is looked
    // for. Both loops stop as soon as it is found.
    bool painted = false;
    for (int y = 0; y < 24 && !painted; ++y) {
      for (int x = 0; x < 24 && !painted; ++x) painted = qAlpha(image.pixel(x, y)) > 0;
    }
    EXPECT_TRUE(painted) << k;
  }
}

}  // namespace
}  // namespace quarnel::app::ui
