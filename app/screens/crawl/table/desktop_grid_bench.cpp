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
#include "app/root_view.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/crawl_staging.h"
#include "app/screens/crawl/table/url_grid_view.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/temp_dir.h"

namespace qa = quarnel::app;
namespace screens = quarnel::app::screens;
using Clock = std::chrono::steady_clock;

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

class PaintCounter : public QObject {
 public:
  using QObject::QObject;
  std::uint64_t frames = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++frames;
    return QObject::eventFilter(watched, event);
  }
};

// One grid as the bench drives it.
struct Grid {
  QTableView* view = nullptr;
  std::uint64_t rows = 0;
  std::function<void(std::uint64_t)> jump;
  // Every row on screen holds its data.
  std::function<bool()> rows_shown;
};

struct Figures {
  double fps = 0;
  std::uint64_t jumps = 0;
  double first_rows_p95_ms = 0;
  double first_rows_median_ms = 0;
};

void wait_ms(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

Figures run(Grid& grid, std::uint64_t seconds, std::uint64_t jumps) {
  Figures out;
  auto* counter = new PaintCounter(grid.view);
  grid.view->viewport()->installEventFilter(counter);
  QApplication::processEvents();

  // The fps step: a jump every 2 ms for `seconds`.
  std::uint64_t k = 0;
  {
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(2);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (Clock::now() >= end) {
        loop.quit();
        return;
      }
      ++k;
      grid.jump((k * 7919) % grid.rows);
    });
    counter->frames = 0;
    timer.start();
    loop.exec();
  }
  out.fps = static_cast<double>(counter->frames) / static_cast<double>(seconds);
  out.jumps = k;
  wait_ms(300);

  // First rows: one jump at a time, waited for.
  std::vector<double> took;
  for (std::uint64_t j = 0; j < jumps; ++j) {
    ++k;
    const auto start = Clock::now();
    grid.jump((k * 7919) % grid.rows);
    while (!grid.rows_shown()) {
      QApplication::processEvents(QEventLoop::AllEvents, 1);
      if (Clock::now() - start > std::chrono::seconds(30)) die("a jump's rows did not arrive in 30 s");
    }
    took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(took.begin(), took.end());
  out.first_rows_p95_ms = took[std::min(took.size() - 1, took.size() * 95 / 100)];
  out.first_rows_median_ms = took[took.size() / 2];
  grid.view->viewport()->removeEventFilter(counter);
  return out;
}

bool rows_loaded(QTableView* view, int role) {
  const int first = view->rowAt(0);
  int last = view->rowAt(view->viewport()->height() - 1);
  if (first < 0) return false;
  if (last < 0) last = view->model()->rowCount() - 1;
  for (int r = first; r <= last; ++r) {
    if (!view->model()->data(view->model()->index(r, 0), role).toBool()) return false;
  }
  return true;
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

  Figures ours;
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
    Grid grid{view, our_rows, [root](std::uint64_t row) { screens::jump_grid_to(*root, row); },
              [view] { return rows_loaded(view, screens::PagesDelegate::LoadedRole); }};
    ours = run(grid, seconds, jumps);
  }
  backend->shutdown();

  Figures peer;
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
      Grid grid{view, rows,
                [view, model](std::uint64_t row) {
                  while (static_cast<std::uint64_t>(model->rowCount()) <= row && model->canFetchMore()) {
                    model->fetchMore();
                  }
                  view->scrollTo(model->index(static_cast<int>(row), 0), QAbstractItemView::PositionAtTop);
                  view->viewport()->repaint();
                },
                // A row the model has fetched holds its address.
                [view] { return rows_loaded(view, Qt::DisplayRole); }};
      peer = run(grid, seconds, jumps);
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
