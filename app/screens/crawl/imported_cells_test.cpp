// The imported-data table's cells and the import dialog's preview cells.
#include "app/screens/crawl/imported_cells.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/import_preview_cell.h"

namespace quarnel::app::crawl {
namespace {

// The expected state labels are English, so the translations are registered and the locale is set
// before each test.
class ImportedCells : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
};

// The URL and source are fixed, so a test varies only the match state and the values, each of
// which carries text alone.
std::shared_ptr<const store::ImportedRow> row(bool matched, std::vector<std::string> values) {
  auto r = std::make_shared<store::ImportedRow>();
  r->url = "https://shop.example/a";
  r->source = "gsc";
  r->matched = matched;
  for (auto& v : values) r->values.push_back({std::move(v), std::nullopt});
  return r;
}

TEST_F(ImportedCells, CellsReadTheLoadedRowsOnly) {
  LoadedImportedRows rows;
  EXPECT_EQ(imported_cell_text(rows, 0, 0), std::nullopt);
  rows[0] = row(true, {"12", ""});
  // One value where row 0 has two: column 4 reads imported index 1, which lies past this row's
  // end.
  rows[1] = row(false, {"7"});
  EXPECT_EQ(imported_cell_text(rows, 0, 0), "https://shop.example/a");
  EXPECT_EQ(imported_cell_text(rows, 0, 1), "In crawl");
  EXPECT_EQ(imported_cell_text(rows, 1, 1), "Not in crawl");
  EXPECT_EQ(imported_cell_text(rows, 0, 2), "gsc");
  EXPECT_EQ(imported_cell_text(rows, 0, 3), "12");
  EXPECT_EQ(imported_cell_text(rows, 0, 4), "\u2013") << "an empty value";
  EXPECT_EQ(imported_cell_text(rows, 1, 4), "\u2013") << "a short row";
  // Row 2 was not put into the map.
  EXPECT_EQ(imported_cell_text(rows, 2, 0), std::nullopt);
}

TEST_F(ImportedCells, WidthsFitBetweenTheSmallestAndTheColumnsLargest) {
  const std::vector<store::ImportColumn> columns = {{"Clicks", true}};
  LoadedImportedRows rows;
  // Needed only for its font.
  QWidget probe;
  const QFont font = probe.font();
  // No rows are loaded, so the header alone decides, and 48 is the least it may give.
  EXPECT_GE(*imported_content_width(rows, columns, 3, font, 16), 48.0f);
  EXPECT_EQ(imported_content_width(rows, columns, 4, font, 16), std::nullopt);
  // 400 characters overrun the largest width of the URL, source and imported columns, so those
  // results equal their caps exactly.
  auto long_row = std::make_shared<store::ImportedRow>();
  long_row->url = std::string(400, 'u');
  long_row->source = std::string(400, 's');
  long_row->values.push_back({std::string(400, 'v'), std::nullopt});
  rows[0] = long_row;
  EXPECT_EQ(imported_content_width(rows, columns, 0, font, 16), 340.0f);
  // The state text comes from a translation and not from the long strings, so only the upper bound
  // is checked.
  EXPECT_EQ(imported_content_width(rows, columns, 1, font, 16).value() <= 200.0f, true);
  EXPECT_EQ(imported_content_width(rows, columns, 2, font, 16), 200.0f);
  EXPECT_EQ(imported_content_width(rows, columns, 3, font, 16), 260.0f);
}

TEST_F(ImportedCells, PreviewCellsAreNumberedByRowAndColumn) {
  EXPECT_EQ(preview_cell_number(true, 0, 2), 2u);
  EXPECT_EQ(preview_cell_number(false, 3, 2), 3002u);
  EXPECT_EQ(preview_row_texts({"a"}, 3), (std::vector<std::string>{"a", "", ""}));
  // Parent of both cells, which it deletes when the test ends.
  QWidget host;
  QWidget* header = import_column_cell("url", true, 0, ui::UiPalette{}, &host);
  // 1000 is row 1, column 0: the first data cell, which must not share its name with header cell
  // 0.
  QWidget* data = import_column_cell("url", false, 1000, ui::UiPalette{}, &host);
  EXPECT_EQ(header->objectName(), QStringLiteral("import-cell-0"));
  EXPECT_EQ(data->objectName(), QStringLiteral("import-cell-1000"));
  EXPECT_GT(header->font().weight(), data->font().weight());
}

}  // namespace
}  // namespace quarnel::app::crawl
