// "Export current view" on the service backend: the file holds the grid as
// it is on screen (its rows, its columns in their order, their headers), and
// an XLSX keeps numbers as numbers, with a search or without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTest>

#include <sstream>

#include "app/backend/service/service_backend_fixture.h"
#include "app/dialogs/export_format_dialog.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/column_catalogue.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/window/main_window.h"
#include "app/window/root_view.h"
#include "app/ui/cell_text.h"
#include "testing/oracle.h"

namespace quarnel::app {
namespace {

// Finds the first visible dialog of type T under the window, by object name too if one is given.
// Hidden dialogs are passed over because findChildren also returns those that are closed but not
// yet deleted.
template <typename T>
T* open_dialog(QWidget& window, const char* name = nullptr) {
  for (QDialog* dialog : window.findChildren<QDialog*>()) {
    if (!dialog->isVisible()) continue;
    auto* typed = dynamic_cast<T*>(dialog);
    if (typed && (!name || typed->objectName() == QLatin1String(name))) return typed;
  }
  return nullptr;
}

// Per column: its header, then the Python types of its non-empty cells.
const char* kReadSheet =
    "import openpyxl, sys\n"
    "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
    "rows = list(ws.iter_rows(values_only=True))\n"
    "print(len(rows) - 1)\n"
    "for c, head in enumerate(rows[0]):\n"
    "    kinds = sorted({type(r[c]).__name__ for r in rows[1:] if r[c] is not None})\n"
    "    print(head + '|' + ','.join(kinds))\n";

TEST(ServiceViewExport, TheXlsxIsTheGridOnScreenWithNumbersAsNumbers) {
  register_translations();
  set_current_locale("en");
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"openpyxl"}), "python3-openpyxl",
                       quarnel::testing::apt_install("python3-openpyxl"));
  testing::BackendSite env{30};
  MainWindow window(env.backend, std::string());
  window.resize(1480, 920);
  window.show();
  screens::CrawlScreen& screen = *window.root()->crawl_screen();
  screen.url_input = env.server.url("/");
  screen.start_from_input();
  // The row counts and the grid are compared below, so the crawl has to be finished before either
  // is read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.crawl_state == CrawlState::finished; }, 120000));
  screen.select_filter(0, "internal.html");

  struct Case {
    const char* name;
    std::string search;
  };
  const Case cases[] = {{"no search", ""}, {"a search", "page"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen.search_changed(c.search);
    // Repeats the filter and search just set on the screen, so the backend's count is the number
    // of rows the file must have.
    const GridQuery query{"internal.html", c.search, std::nullopt};
    const std::uint64_t rows = env.backend->count_urls(query);
    // Without rows every column would come back with no cell types, and the number checks below
    // would pass without testing anything.
    ASSERT_GT(rows, 0u);
    const std::vector<std::uint8_t> columns = screen.pages_table()->columns();
    ASSERT_GT(columns.size(), 3u);
    // Each case writes its own file, view-all.xlsx or view-search.xlsx. The wait below looks for
    // the full path, so the first case's toast cannot end the second case's wait.
    const std::filesystem::path path = env.dir / (std::string("view-") + (c.search.empty() ? "all" : "search") + ".xlsx");

    window.dispatch(Action::ExportView);
    auto* format = open_dialog<ExportFormatDialog>(window);
    ASSERT_NE(format, nullptr);
    format->set_export_format(static_cast<int>(Format::xlsx));
    format->press_continue();
    auto* save = open_dialog<QFileDialog>(window, "save-prompt");
    ASSERT_NE(save, nullptr);
    save->selectFile(QString::fromStdString(path.string()));
    // QFileDialog::accept is protected, so it is called by name through the meta-object system.
    QMetaObject::invokeMethod(save, "accept");
    // The toast that names the path is the sign that the export is done; the file must not be
    // opened before it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const std::vector<std::string> toasts = window.root()->visible_toasts();
      return std::any_of(toasts.begin(), toasts.end(),
                         [&](const std::string& t) { return t.find(path.string()) != std::string::npos; });
    }, 30000));

    // The script prints the number of data rows, then one line per column, such as "Title|str".
    std::istringstream read(quarnel::testing::python_oracle_output(kReadSheet, {path.string()}));
    std::string line;
    ASSERT_TRUE(std::getline(read, line));
    EXPECT_EQ(line, std::to_string(rows));
    // Takes one output line per grid column in screen order, so a missing or swapped column shows
    // up as a wrong header or a missing line.
    for (std::uint8_t column : columns) {
      ASSERT_TRUE(std::getline(read, line)) << "column " << int(column) << " missing";
      std::string header = translate(screens::column_label_key(column)).str();
      // Address columns carry a longer header in the export, with the column's own label set into
      // a translated text.
      if (ui::is_address_column(column)) {
        const TextArg args[] = {arg("column", header)};
        header = translate("crawl.export.exact_address", std::nullopt, args).str();
      }
      // Splits at the last bar, since a header could contain one and a Python type name cannot.
      const std::size_t bar = line.rfind('|');
      EXPECT_EQ(line.substr(0, bar), header);
      const std::string kinds = line.substr(bar + 1);
      if (screens::grid_columns()[column].right_aligned) {
        // The script sorts the type names, so a mixed column can only read "float,int". An empty
        // list is a column with no filled cells; a single text cell would add "str" and fail.
        EXPECT_TRUE(kinds.empty() || kinds == "int" || kinds == "float" || kinds == "float,int") << header << ": " << kinds;
      } else if (column == 0) {
        EXPECT_EQ(kinds, "str");
      }
    }
    // The output must be used up by now: one more line means the file has a column beyond those of
    // the grid.
    EXPECT_FALSE(std::getline(read, line)) << "a column the grid does not show: " << line;
  }
}

}  // namespace
}  // namespace quarnel::app
