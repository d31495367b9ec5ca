// The URL grid on a large crawl file through the service backend, beside
// Qt's stock lazy grid (QTableView over QSqlQueryModel) reading the same
// file's pages table, in one run, both offscreen in windows of one size with
// grids of one size and column count.
//
// Two figures each:
// - fps: the screenshot mode's fps step, a jump to row (k × 7919) mod N every
//   2 ms, each jump repainting the grid; frames are the grid's paints per
//   second (ours also paints when a jump's rows arrive).
// - first rows: JUMPS single jumps, each timed from the jump until every row
//   on screen holds its data (ours fetches pages on its task runner; the peer
//   fetches up to the row before it can scroll there, as QSqlQueryModel does).
//
// IN: the crawl file (default store_read.quarnel beside this program, the
// file bench_store_read writes; when it does not exist, bench_store_read is
// run to write it, 1,000,000 pages). FPS_SECONDS (default 5): the fps step's
// length for each grid. JUMPS (default 200).
// Last line: "desktop-grid: <fps> fps, first rows p95 <ms> ms, ratio <x> vs
// qsqlquerymodel" (ratio of the fps figures; targets: ratio at least 1.0,
// first rows p95 under 50 ms).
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
#include "app/screens/crawl/table/url_grid_view.h"
#include "app/screens/crawl/table/jump_figures.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/temp_dir.h"

namespace qa = quarnel::app;
namespace screens = quarnel::app::screens;
namespace bench = quarnel::app::screens::bench;
using bench::wait_ms;

namespace {

constexpr const char* kBench = "desktop-grid";
constexpr int kWidth = 1480;
constexpr int kHeight = 920;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_desktop_grid: %s\n", what.c_str());
  std::exit(1);
}

std::filesystem::path beside_this_program(const char* name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

// The peer's columns: the pages table's own for the columns of our Internal tab.
constexpr const char* kPeerColumns =
    "url, content_type, status, status_text, indexability, indexability_reason, title, title_len, title_px, "
    "meta_desc, meta_desc_len, desc_px, h1, h1_len, h2, word_count, toc_links, tables, lists, size, response_ms";

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "1");
  const char* in_env = std::getenv("IN");
  const std::filesystem::path path = in_env && *in_env ? std::filesystem::path(in_env)
                                                       : beside_this_program("store_read.quarnel");
  const std::uint64_t seconds = quarnel::testing::env_number("FPS_SECONDS", 5, 1, 600);
  const std::uint64_t jumps = quarnel::testing::env_number("JUMPS", 200, 10, 100000);
  if (!std::filesystem::exists(path)) {
    const auto writer = beside_this_program("bench_store_read");
    std::printf("%s does not exist: writing it with %s\n", path.c_str(), writer.c_str());
    // With no figure asked for it writes the file and ends without timing.
    const std::string command = "IN='" + path.string() + "' ONLY=none '" + writer.string() + "' > /dev/null 2>&1";
    (void)std::system(command.c_str());
    if (!std::filesystem::exists(path)) die("could not write " + path.string());
  }

  QApplication app(argc, argv);
  qa::register_translations();
  qa::set_current_locale("en");

  quarnel::testing::TempDir data("quarnel-bench-grid");
  qa::ServiceBackendOptions options;
  options.data_dir = data.path() / "backend";
  options.blocking_threads = 4;
  options.query_autostart = false;
  auto built = qa::ServiceBackend::create(options);
  if (!built) die("the service backend did not start: " + built.error());
  std::shared_ptr<qa::ServiceBackend> backend = std::move(*built);
  if (auto opened = backend->open_crawl(path.string()); !opened) die("open crawl: " + opened.error());

  bench::JumpFigures ours;
  int grid_width = 0, grid_height = 0, our_columns = 0, row_height = 0;
  std::uint64_t our_rows = 0;
  {
    QWidget window;
    window.resize(kWidth, kHeight);
    auto* root = new qa::QuarnelApp(backend, &window);
    root->resize(kWidth, kHeight);
    window.show();
    screens::CrawlScreen* screen = root->crawl_screen();
    screens::UrlGridView* view = root->crawl_view()->grid();
    QElapsedTimer waited;
    waited.start();
    while (screen->pages_table()->total_rows() == 0 || !screen->pages_table()->row(0)) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      if (waited.elapsed() > 120000) die("the crawl's first rows did not arrive in 120 s");
    }
    wait_ms(500);
    our_rows = screen->pages_table()->total_rows();
    grid_width = view->width();
    grid_height = view->height();
    our_columns = view->model()->columnCount();
    row_height = view->verticalHeader()->defaultSectionSize();
    bench::JumpTable grid{view, our_rows, [root](std::uint64_t row) { screens::jump_grid_to(*root, row); },
              [view] { return bench::rows_loaded(view, screens::PagesDelegate::LoadedRole); }};
    ours = bench::measure_jumps(grid, seconds, jumps, std::chrono::seconds(30));
  }
  backend->shutdown();

  bench::JumpFigures peer;
  int peer_columns = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peer"));
    db.setDatabaseName(QString::fromStdString(path.string()));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) quarnel::testing::peer_unavailable(kBench, "QSQLITE: " + db.lastError().text().toStdString());
    {
      QWidget window;
      window.resize(kWidth, kHeight);
      auto* view = new QTableView(&window);
      view->setGeometry(0, kHeight - grid_height, grid_width, grid_height);
      auto* model = new QSqlQueryModel(view);
      model->setQuery(QStringLiteral("SELECT %1 FROM pages WHERE is_internal = 1 ORDER BY id")
                          .arg(QString::fromLatin1(kPeerColumns)),
                      db);
      if (model->lastError().isValid()) {
        quarnel::testing::peer_unavailable(kBench, "QSqlQueryModel: " + model->lastError().text().toStdString());
      }
      view->setModel(model);
      view->verticalHeader()->setDefaultSectionSize(row_height);
      window.show();
      peer_columns = model->columnCount();
      QSqlQuery count(db);
      if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM pages WHERE is_internal = 1")) || !count.next()) {
        quarnel::testing::peer_unavailable(kBench, "the peer's count failed");
      }
      const std::uint64_t rows = count.value(0).toULongLong();
      if (rows != our_rows) die("the grids differ in rows: " + std::to_string(our_rows) + " and " + std::to_string(rows));
      bench::JumpTable grid = bench::peer_jump_table(view, model, rows);
      peer = bench::measure_jumps(grid, seconds, jumps, std::chrono::seconds(30));
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("peer"));
  }

  std::printf("%s: %llu rows, grids %dx%d px, rows %d px, %d and %d columns\n", path.c_str(),
              static_cast<unsigned long long>(our_rows), grid_width, grid_height, row_height, our_columns,
              peer_columns);
  std::printf("ours: %.0f fps (%llu jumps in %llu s), first rows median %.1f ms, p95 %.1f ms\n", ours.fps,
              static_cast<unsigned long long>(ours.jumps), static_cast<unsigned long long>(seconds),
              ours.first_rows_median_ms, ours.first_rows_p95_ms);
  std::printf("qsqlquerymodel: %.0f fps (%llu jumps in %llu s), first rows median %.1f ms, p95 %.1f ms\n", peer.fps,
              static_cast<unsigned long long>(peer.jumps), static_cast<unsigned long long>(seconds),
              peer.first_rows_median_ms, peer.first_rows_p95_ms);
  const double ratio = quarnel::testing::measured_ratio(kBench, "qsqlquerymodel", ours.fps, peer.fps);
  std::printf("desktop-grid: %.0f fps, first rows p95 %.1f ms, ratio %.2f vs qsqlquerymodel\n", ours.fps,
              ours.first_rows_p95_ms, ratio);
  return 0;
}
