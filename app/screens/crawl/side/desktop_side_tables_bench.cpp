// The broken-links side table on a crawl of 1,000,000 broken links through
// the service backend, beside Qt's stock lazy grid (QTableView over
// QSqlQueryModel) running the table's own query in its default order on the
// same file, in one run, both offscreen in windows of one size.
//
// The fps step of the screenshot mode: a jump to row (k × 7919) mod N every
// 2 ms for FPS_SECONDS, each jump repainting the table; frames are the
// table's paints per second (ours also paints when a jump's rows arrive).
// Then JUMPS single jumps, each timed until every row on screen holds its
// data (the peer fetches up to the row before it can scroll there, as
// QSqlQueryModel does). The first page is timed from the tab's opening, once
// the crawl screen's own loads are done, and from the peer's query.
//
// IN: the crawl file (default side_tables.quarnel beside this program; when
// it does not exist it is written first: 250,000 pages, 50,000 of them
// answered 404, 410, 500, 503 or not at all, and 1,000,000 links, every one
// to one of those). FPS_SECONDS (default 5), JUMPS (default 200).
// Last line: "desktop-side-tables: <fps> fps, ratio <x> vs qsqlquerymodel"
// (ratio of the fps figures; target at least 1.0).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimer>

#include "app/backend/service/service_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/window/root_view.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/crawl_staging.h"
#include "app/screens/crawl/side/side_table_view.h"
#include "app/screens/crawl/side/side_tables_area.h"
#include "core/config/crawl_config.h"
#include "store/crawl_file.h"
#include "store/links_read.h"
#include "app/screens/crawl/table/jump_figures.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/temp_dir.h"

namespace qa = quarnel::app;
namespace qs = quarnel::store;
namespace screens = quarnel::app::screens;
namespace bench = quarnel::app::screens::bench;
using bench::wait_ms;

namespace {

constexpr const char* kBench = "desktop-side-tables";
constexpr int kWidth = 1480;
constexpr int kHeight = 920;
constexpr std::uint64_t kPages = 250'000;
constexpr std::uint64_t kBrokenPages = 50'000;
constexpr std::uint64_t kLinksPerSource = 5;  // 200,000 sources × 5 = 1,000,000 links

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_desktop_side_tables: %s\n", what.c_str());
  std::exit(1);
}

template <class Result>
void must(const Result& r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error().to_string());
}

std::filesystem::path beside_this_program(const char* name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

std::string url_of(std::uint64_t i) {
  // Broken pages first in id order would sort like their ids; spread them.
  return "https://bench.example/" + std::string(i < kBrokenPages ? "gone/" : "page/") +
         std::to_string((i * 2654435761u) % 1000003);
}

// The crawl, written through the crawl file's writer from several threads.
void generate(const std::string& path) {
  auto created = qs::CrawlFile::create(path, quarnel::core::default_crawl_config());
  must(created, "create");
  std::shared_ptr<qs::CrawlFile> file = *created;
  const unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::uint64_t i = t; i < kPages; i += threads) {
        quarnel::core::PageRecord r;
        r.url = url_of(i);
        r.depth = static_cast<std::uint32_t>(1 + i % 6);
        r.is_internal = i % 10 != 9;
        r.resource_type = quarnel::core::ResourceType::html;
        r.fetch.url = r.url;
        r.fetch.final_url = r.url;
        static constexpr std::uint16_t kBroken[] = {404, 404, 410, 500, 503, 0};
        r.fetch.status = i < kBrokenPages ? kBroken[i % 6] : 200;
        r.fetch.status_text = r.fetch.status == 0 ? "" : r.fetch.status == 200 ? "OK" : "Error";
        if (r.fetch.status == 0) r.fetch.error = quarnel::core::FetchError{quarnel::core::FetchErrorKind::timeout, "timed out"};
        r.fetch.content_type = "text/html";
        r.fetch.size_bytes = 10000 + i % 5000;
        r.fetch.response_ms = 20 + (i * 7919) % 3000;
        must(file->write_page(r), "write_page");
        if (i < kBrokenPages) continue;
        std::vector<quarnel::core::Link> links;
        for (std::uint64_t k = 0; k < kLinksPerSource; ++k) {
          quarnel::core::Link l;
          l.from = r.url;
          l.to = url_of((i * 31 + k * 977) % kBrokenPages);
          l.anchor = "Read more about item " + std::to_string(k + i % 97);
          l.position = k == 0 ? quarnel::core::LinkPosition::nav : quarnel::core::LinkPosition::content;
          l.nofollow = k == 4 && i % 3 == 0;
          links.push_back(std::move(l));
        }
        must(file->write_links(links), "write_links");
      }
    });
  }
  for (auto& w : workers) w.join();
  must(file->close(), "close");
}

// The broken-links table's query in its default order, with the columns it shows.
QString peer_query() {
  const auto [where, params] = qs::broken_link_conditions({});
  return QStringLiteral(
             "SELECT f.url, p.url, p.status, p.status_text, p.error_kind, l.kind, l.anchor, l.alt, l.nofollow, "
             "l.position, p.is_internal FROM pages p JOIN links l ON l.to_id=p.id JOIN urls f ON f.id=l.from_id "
             "WHERE %1 ORDER BY p.status, p.url, f.url, l.rowid")
      .arg(QString::fromStdString(where));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "1");
  const char* in_env = std::getenv("IN");
  const std::filesystem::path path = in_env && *in_env ? std::filesystem::path(in_env)
                                                       : beside_this_program("side_tables.quarnel");
  const std::uint64_t seconds = quarnel::testing::env_number("FPS_SECONDS", 5, 1, 600);
  const std::uint64_t jumps = quarnel::testing::env_number("JUMPS", 200, 10, 100000);
  if (!std::filesystem::exists(path)) {
    std::printf("%s does not exist: writing it\n", path.c_str());
    std::fflush(stdout);
    generate(path.string());
  }

  QApplication app(argc, argv);
  qa::register_translations();
  qa::set_current_locale("en");

  quarnel::testing::TempDir data("quarnel-bench-side");
  qa::ServiceBackendOptions options;
  options.data_dir = data.path() / "backend";
  options.blocking_threads = 4;
  options.query_autostart = false;
  auto built = qa::ServiceBackend::create(options);
  if (!built) die("the service backend did not start: " + built.error());
  std::shared_ptr<qa::ServiceBackend> backend = std::move(*built);
  if (auto opened = backend->open_crawl(path.string()); !opened) die("open crawl: " + opened.error());

  bench::JumpFigures ours;
  int table_width = 0, table_height = 0, our_columns = 0, row_height = 0;
  std::uint64_t our_rows = 0;
  double first_page_ms = 0;
  {
    QWidget window;
    window.resize(kWidth, kHeight);
    auto* root = new qa::QuarnelApp(backend, &window);
    root->resize(kWidth, kHeight);
    window.show();
    // The crawl screen's own first loads settle first, so the figure is the table's.
    QElapsedTimer waited;
    waited.start();
    screens::CrawlScreen* screen = root->crawl_screen();
    while (screen->pages_table()->total_rows() == 0 || !screen->pages_table()->row(0)) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      if (waited.elapsed() > 120000) die("the crawl's first rows did not arrive in 120 s");
    }
    wait_ms(1000);
    waited.restart();
    screens::apply_crawl_step("broken", "", *root);
    screens::SideTableView* side = nullptr;
    for (;;) {
      side = root->crawl_view()->side_tables()->shown();
      if (side != nullptr && side->model()->row_count() > 0 && side->model()->row_loaded(0)) break;
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      if (waited.elapsed() > 300000) die("the broken links' first rows did not arrive in 300 s");
    }
    first_page_ms = static_cast<double>(waited.elapsed());
    wait_ms(500);
    QTableView* view = side->table();
    our_rows = side->model()->row_count();
    table_width = view->width();
    table_height = view->height();
    our_columns = view->model()->columnCount();
    row_height = view->verticalHeader()->defaultSectionSize();
    bench::JumpTable table{view, our_rows, [root](std::uint64_t row) { screens::jump_grid_to(*root, row); },
                [view] { return bench::rows_loaded(view, screens::SideTableModel::LoadedRole); }};
    ours = bench::measure_jumps(table, seconds, jumps, std::chrono::seconds(60));
  }
  backend->shutdown();

  bench::JumpFigures peer;
  int peer_columns = 0;
  double peer_first_page_ms = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peer"));
    db.setDatabaseName(QString::fromStdString(path.string()));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) quarnel::testing::peer_unavailable(kBench, "QSQLITE: " + db.lastError().text().toStdString());
    {
      QWidget window;
      window.resize(kWidth, kHeight);
      auto* view = new QTableView(&window);
      view->setGeometry(0, kHeight - table_height, table_width, table_height);
      auto* model = new QSqlQueryModel(view);
      QElapsedTimer waited;
      waited.start();
      model->setQuery(peer_query(), db);
      if (model->lastError().isValid()) {
        quarnel::testing::peer_unavailable(kBench, "QSqlQueryModel: " + model->lastError().text().toStdString());
      }
      view->setModel(model);
      view->verticalHeader()->setDefaultSectionSize(row_height);
      window.show();
      QApplication::processEvents();
      peer_first_page_ms = static_cast<double>(waited.elapsed());
      peer_columns = model->columnCount();
      bench::JumpTable table = bench::peer_jump_table(view, model, our_rows);
      peer = bench::measure_jumps(table, seconds, jumps, std::chrono::seconds(60));
      while (model->canFetchMore()) model->fetchMore();
      if (static_cast<std::uint64_t>(model->rowCount()) != our_rows) {
        die("the tables differ in rows: " + std::to_string(our_rows) + " and " + std::to_string(model->rowCount()));
      }
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("peer"));
  }

  std::printf("%s: %llu broken links, tables %dx%d px, rows %d px, %d and %d columns\n", path.c_str(),
              static_cast<unsigned long long>(our_rows), table_width, table_height, row_height, our_columns,
              peer_columns);
  std::printf("ours: first page %.0f ms, %.0f fps (%llu jumps in %llu s), first rows median %.1f ms, p95 %.1f ms\n",
              first_page_ms, ours.fps, static_cast<unsigned long long>(ours.jumps),
              static_cast<unsigned long long>(seconds), ours.first_rows_median_ms, ours.first_rows_p95_ms);
  std::printf(
      "qsqlquerymodel: first page %.0f ms, %.0f fps (%llu jumps in %llu s), first rows median %.1f ms, p95 %.1f ms\n",
      peer_first_page_ms, peer.fps, static_cast<unsigned long long>(peer.jumps),
      static_cast<unsigned long long>(seconds), peer.first_rows_median_ms, peer.first_rows_p95_ms);
  const double ratio = quarnel::testing::measured_ratio(kBench, "qsqlquerymodel", ours.fps, peer.fps);
  std::printf("desktop-side-tables: %.0f fps, ratio %.2f vs qsqlquerymodel\n", ours.fps, ratio);
  return 0;
}
