/*
 * Checks how typed save paths are completed, how extensions map to formats, and how the format
 * dialog shares its choice through ExportFormatMemory. The dialog tests drive real widgets, found
 * by object name, and record what reaches the continuation.
 */
#include "app/exports/export_format.h"

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>

#include "app/dialogs/export_format_dialog.h"

namespace quarnel::app {
namespace {

// A known extension is kept even when it differs from the chosen format, as with "links.jsonl"
// under xlsx. "links." ends in an empty extension, so ".csv" is added after the dot that is there.
// The two names with a stray byte show that only the extension has to be valid UTF-8, not the name
// before it.
TEST(ExportPath, TypedNamesGetTheChosenExtensionUnlessTheyHaveAKnownOne) {
  struct Case {
    std::string typed;
    Format format;
    std::string expected;
  };
  const Case cases[] = {
      {"links", Format::csv, "links.csv"},
      {"links.CSV", Format::csv, "links.CSV"},
      {"links.jsonl", Format::xlsx, "links.jsonl"},
      {"links.txt", Format::csv, "links.txt.csv"},
      {".csv", Format::csv, ".csv.csv"},
      {"links.", Format::csv, "links..csv"},
      {"/home/u/data.json/links", Format::xml, "/home/u/data.json/links.xml"},
      {"/home/u/out/", Format::json, "/home/u/out/.json"},
      {"/home/u/..", Format::ndjson, "/home/u/...ndjson"},
      {"r\xFF.csv", Format::csv, "r\xFF.csv"},
      {"report.n\xFF", Format::csv, "report.n\xFF.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(complete_export_path(c.typed, c.format), c.expected) << c.typed;
}

TEST(ExportPath, ExtensionsAndSuggestedNames) {
  EXPECT_EQ(format_from_extension("JSONL"), Format::ndjson);
  EXPECT_EQ(format_from_extension("Xlsx"), Format::xlsx);
  EXPECT_EQ(format_from_extension(""), std::nullopt);
  EXPECT_EQ(format_from_extension("tsv"), std::nullopt);
  EXPECT_EQ(suggested_export_name(filter_export_stem("response_codes.client_error_4xx"), Format::csv),
            "quarnel-response_codes-client_error_4xx.csv");
  EXPECT_EQ(filter_export_stem("a.b.c"), "a-b-c");
  EXPECT_EQ(suggested_export_name("broken-links", Format::ndjson), "quarnel-broken-links.ndjson");
}

// Gives null when no radio button has that name, so a renamed option stops the tests that use it.
QRadioButton* option(QWidget* dialog, const char* id) { return dialog->findChild<QRadioButton*>(QString::fromLatin1(id)); }

// The first dialog is cancelled after a click on XLSX. Nothing continues, yet the memory holds
// xlsx, which shows that the click stores the choice and not the Continue button. The second
// dialog then starts with xlsx and passes it on.
TEST(ExportFormatDialog, TheChoiceIsRememberedAtTheClickForEveryExport) {
  ExportFormatMemory memory;
  std::vector<Format> continued;
  {
    ExportFormatDialog dialog(&memory, [&](Format f) { continued.push_back(f); }, ui::UiPalette{});
    EXPECT_TRUE(option(&dialog, "csv")->isChecked());
    EXPECT_EQ(option(&dialog, "xlsx")->text(), QStringLiteral("XLSX"));
    const auto buttons = dialog.footer_buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->objectName(), QStringLiteral("ef-cancel"));
    EXPECT_EQ(buttons[1]->objectName(), QStringLiteral("ef-ok"));
    dialog.show();
    option(&dialog, "xlsx")->click();
    QTest::mouseClick(buttons[0], Qt::LeftButton);
  }
  EXPECT_TRUE(continued.empty());
  EXPECT_EQ(memory.format, Format::xlsx);
  ExportFormatDialog next(&memory, [&](Format f) { continued.push_back(f); }, ui::UiPalette{});
  EXPECT_TRUE(option(&next, "xlsx")->isChecked());
  next.press_continue();
  EXPECT_EQ(continued, (std::vector<Format>{Format::xlsx}));
}

// Covers both orders: `dialog` is built while the memory lives and loses it, and `rebuilt` is
// built after it is gone.
TEST(ExportFormatDialog, AGoneRootViewShowsCsvAndContinuesNothing) {
  auto* memory = new ExportFormatMemory;
  memory->format = Format::xml;
  bool continued = false;
  QPointer<ExportFormatMemory> weak(memory);
  ExportFormatDialog dialog(weak, [&](Format) { continued = true; }, ui::UiPalette{});
  // Deleting the object clears the QPointer, which is how the dialogs learn that the root view is
  // gone.
  delete memory;
  ExportFormatDialog rebuilt(weak, [&](Format) { continued = true; }, ui::UiPalette{});
  EXPECT_TRUE(option(&rebuilt, "csv")->isChecked());
  // Choosing a format with no memory left to store it in must do no harm.
  rebuilt.set_export_format(3);
  dialog.press_continue();
  EXPECT_FALSE(continued);
}

}  // namespace
}  // namespace quarnel::app
