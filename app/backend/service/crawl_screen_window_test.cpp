// The crawl screen on the service backend, as a user meets it: an address
// typed and Enter pressed, the crawl run on a loopback site to its end, and
// the grid and the right panel read back against the crawl file itself.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/window/root_view.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/table/url_grid_view.h"
#include "app/ui/number_format.h"
#include "app/screens/crawl/detail/detail_tabs.h"
#include "app/screens/crawl/search_box.h"
#include "app/screens/crawl/view_export.h"
#include "testing/fixture_server.h"
#include "testing/temp_dir.h"

namespace quarnel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the crawl file holds: its pages' addresses, internal and external,
// and how many internal pages are of each resource type.
struct CrawlFileContents {
  std::set<std::string> internal;
  std::set<std::string> external;
  std::map<core::ResourceType, std::uint64_t> internal_of_type;
};

CrawlFileContents read_crawl_file(const fs::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path.string());
  }
  CrawlFileContents contents;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT url, is_internal, resource_type FROM pages", -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot read the pages of " + path.string());
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const std::string url = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    if (sqlite3_column_int(statement, 1) == 0) {
      contents.external.insert(url);
      continue;
    }
    contents.internal.insert(url);
    ++contents.internal_of_type[static_cast<core::ResourceType>(sqlite3_column_int(statement, 2))];
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return contents;
}

std::vector<fs::path> crawl_files_in(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".quarnel") found.push_back(entry.path());
  }
  return found;
}

// The count an overview row shows: its last label.
std::string overview_count(QWidget* panel, const QString& row_name) {
  auto* row = panel->findChild<QWidget*>(row_name);
  if (row == nullptr) return "<no row " + row_name.toStdString() + ">";
  const auto labels = row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  return labels.isEmpty() ? "<no label>" : labels.back()->text().toStdString();
}

TEST(ServiceCrawlScreen, AnAddressTypedAndEnteredIsCrawledAndItsResultShown) {
  register_translations();
  set_current_locale("en");
  testing::BackendSite env{24};
  {
    QWidget window;
    window.resize(1480, 920);
    auto* root = new QuarnelApp(env.backend, &window);
    root->resize(1480, 920);
    window.show();
    screens::CrawlScreen* screen = root->crawl_screen();
    screens::CrawlScreenView* view = root->crawl_view();

    QLineEdit* input = view->url_field();
    ASSERT_NE(input, nullptr);
    input->setFocus();
    QTest::keyClicks(input, QString::fromStdString(env.server.url("/")));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->crawl_id.has_value(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->crawl_state == CrawlState::finished; }, 120000));

    const std::vector<fs::path> files = crawl_files_in(env.data_dir());
    ASSERT_EQ(files.size(), 1u);
    const CrawlFileContents stored = read_crawl_file(files[0]);
    ASSERT_GE(stored.internal.size(), env.site.pages.size());
    ASSERT_TRUE(stored.internal.contains(env.server.url("/")));

    // The grid, on the Internal tab, lists exactly the crawl's internal
    // addresses once the reload after the end has brought them.
    screens::PagesDelegate* grid = screen->pages_table();
    auto shown_addresses = [&] {
      std::set<std::string> shown;
      const QAbstractItemModel* model = view->grid()->model();
      for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex cell = model->index(r, 0);
        if (!model->data(cell, screens::PagesDelegate::LoadedRole).toBool()) return std::set<std::string>{};
        shown.insert(model->data(cell, screens::PagesDelegate::ValueRole).toString().toStdString());
      }
      return shown;
    };
    ASSERT_EQ(grid->columns().front(), 0u);  // the address column comes first
    const bool listed = QTest::qWaitFor([&] {
      view->grid()->report_rows();
      return grid->total_rows() == stored.internal.size() && shown_addresses() == stored.internal;
    }, 20000);
    EXPECT_TRUE(listed) << grid->total_rows() << " rows for " << stored.internal.size() << " internal pages";

    // The right panel's overview counts the same pages: the tabs, and the
    // filters of the Internal tab, open from the start.
    const std::vector<std::pair<QString, std::uint64_t>> rows = {
        {QStringLiteral("ov-Internal"), stored.internal.size()},
        {QStringLiteral("ov-External"), stored.external.size()},
        {QStringLiteral("ovf-internal.html"), stored.internal_of_type.at(core::ResourceType::html)},
        {QStringLiteral("ovf-internal.images"), stored.internal_of_type.at(core::ResourceType::image)},
    };
    auto counts_match = [&] {
      auto* panel = view->findChild<QWidget*>(QStringLiteral("overview-tree"));
      if (panel == nullptr) return false;
      return std::all_of(rows.begin(), rows.end(), [&](const auto& row) {
        return overview_count(panel, row.first) == ui::format_count(row.second);
      });
    };
    EXPECT_TRUE(QTest::qWaitFor(counts_match, 20000));
    auto* panel = view->findChild<QWidget*>(QStringLiteral("overview-tree"));
    ASSERT_NE(panel, nullptr);
    for (const auto& [name, count] : rows) {
      EXPECT_EQ(overview_count(panel, name), ui::format_count(count)) << name.toStdString();
    }
  }
  set_current_locale("en");
}

// Addresses in Japanese: the grid and the details show them decoded, a
// search by a word of the path finds them and a sort orders them as they
// read; the search box, the filter chip and the status bar give one count,
// also for no match; the exported file keeps the exact address and says so.
TEST(ServiceCrawlScreen, JapaneseAddressesReadDecodedAndSearchAndSortAsTheyRead) {
  register_translations();
  set_current_locale("en");
  quarnel::testing::TempDir dir("quarnel-iri");
  quarnel::testing::FixtureServer server;
  const std::string sale = "/%E3%82%BB%E3%83%BC%E3%83%AB/";   // セール
  const std::string test = "/%E3%83%86%E3%82%B9%E3%83%88";    // テスト
  auto page = [](const std::string& title, const std::string& links) {
    return quarnel::testing::Response::html("<html><head><title>" + title + "</title></head><body>" + links +
                                            "</body></html>");
  };
  server.serve("/", page("Home", "<a href=\"" + sale + "\">s</a><a href=\"" + test + "\">t</a>"
                                 "<a href=\"/b\">b</a><a href=\"/a\">a</a>"));
  for (const std::string& path : {sale, test, std::string("/a"), std::string("/b")}) server.serve(path, page("P", ""));
  auto backend = testing::open_backend(dir / "data");
  core::CrawlConfig config;
  config.start_urls = {server.url("/")};
  config.threads = 2;
  ASSERT_TRUE(backend->start_crawl(config));
  ASSERT_TRUE(testing::eventually([&] { return backend->crawl_state() == CrawlState::finished; }, 60s, 10ms));
  {
    QWidget window;
    window.resize(1480, 920);
    auto* root = new QuarnelApp(backend, &window);
    root->resize(1480, 920);
    window.show();
    screens::CrawlScreen* screen = root->crawl_screen();
    screens::CrawlScreenView* view = root->crawl_view();
    screens::PagesDelegate* grid = screen->pages_table();
    auto settled = [&] { return QTest::qWaitFor([&] { return root->settled() && !grid->loading(); }, 30000); };
    ASSERT_TRUE(settled());
    auto shown = [&] {
      std::vector<std::string> out;
      view->grid()->report_rows();
      QApplication::processEvents();
      const QAbstractItemModel* model = view->grid()->model();
      for (int r = 0; r < model->rowCount(); ++r) {
        out.push_back(model->data(model->index(r, 0), Qt::DisplayRole).toString().toStdString());
      }
      return out;
    };
    const std::string base = server.url("");
    grid->toggle_sort(0);  // by address, ascending
    ASSERT_TRUE(settled());
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const std::vector<std::string> rows = shown();
      return rows.size() == 5 && std::none_of(rows.begin(), rows.end(), [](const std::string& r) { return r.empty(); });
    }, 10000));
    EXPECT_EQ(shown(), (std::vector<std::string>{base + "/", base + "/a", base + "/b", base + "/セール/", base + "/テスト"}));

    auto* search = static_cast<screens::SearchBox*>(view->search_field());
    auto* chip = view->findChild<QPushButton*>(QStringLiteral("filter"));
    auto* status = root->findChild<QLabel*>(QStringLiteral("status-urls"));
    ASSERT_TRUE(chip != nullptr && status != nullptr);
    const struct {
      const char* typed;
      std::uint64_t rows;
    } searches[] = {{"セール", 1}, {"テスト", 1}, {"zzzq", 0}, {"127.0.0.1", 5}};
    for (const auto& s : searches) {
      SCOPED_TRACE(s.typed);
      search->setText(QString::fromUtf8(s.typed));
      const QString n = QString::number(s.rows);
      // The box, the chip and the status bar each say the rows once the grid has them.
      const bool agreed = QTest::qWaitFor([&] {
        return grid->search() == s.typed && root->settled() && !grid->loading() && grid->total_rows() == s.rows &&
               search->count_text().startsWith(n + " ") && chip->text().contains("(" + n + ")") &&
               status->text().startsWith(n + " ");
      }, 30000);
      EXPECT_EQ(grid->total_rows(), s.rows);
      EXPECT_TRUE(agreed) << "box " << search->count_text().toStdString() << ", chip " << chip->text().toStdString()
                          << ", status bar " << status->text().toStdString();
    }
    search->setText("セール");
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->total_rows() == 1 && root->settled() && !grid->loading(); }, 30000));

    // The details show the address as it reads.
    screen->row_selected(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->detail && screen->detail->record && root->settled(); }, 30000));
    const std::vector<screens::PropertyRow> properties = screens::property_rows(*screen->detail->record);
    ASSERT_FALSE(properties.empty());
    EXPECT_EQ(properties.front().value, base + "/セール/");
    // Its search preview too: the breadcrumb of the card.
    screen->pick_detail_tab(1);
    QWidget* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      card = root->findChild<QWidget*>(QStringLiteral("serp-card"));
      return card != nullptr && card->isVisible();
    }, 10000));
    QStringList lines;
    for (const QLabel* label : card->findChildren<QLabel*>()) lines << label->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("セール"))) << lines.join(" | ").toStdString();

    // The file keeps the exact address, and its header says which form.
    const fs::path exported = dir / "view.csv";
    auto written = screens::export_grid_view(*backend, grid->query(), grid->columns(), exported.string());
    ASSERT_TRUE(written) << written.error();
    std::ifstream in(exported);
    const std::string csv((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(csv.find(base + sale), std::string::npos) << csv;
    EXPECT_EQ(csv.find("セール"), std::string::npos) << csv;
    EXPECT_NE(csv.find("URL (as stored, percent-encoded)"), std::string::npos) << csv;
  }
  backend->shutdown();
}

}  // namespace
}  // namespace quarnel::app
