// What the desktop's table benchmarks measure on a table view, ours or the
// peer's alike: the screenshot mode's fps step (a jump to row
// (k × 7919) mod N every 2 ms, frames counted as the viewport's paints per
// second), then single jumps, each timed until every row on screen holds
// its data. Header-only, for the benchmarks alone.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimer>

namespace quarnel::app::screens::bench {

using Clock = std::chrono::steady_clock;

struct JumpTable {
  QTableView* view = nullptr;
  std::uint64_t rows = 0;
  std::function<void(std::uint64_t)> jump;
  // Every row on screen holds its data.
  std::function<bool()> rows_shown;
};

struct JumpFigures {
  double fps = 0;
  std::uint64_t jumps = 0;
  double first_rows_p95_ms = 0;
  double first_rows_median_ms = 0;
};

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

inline void wait_ms(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Whether every row on screen answers true for `role` in column 0.
inline bool rows_loaded(QTableView* view, int role) {
  const int first = view->rowAt(0);
  int last = view->rowAt(view->viewport()->height() - 1);
  if (first < 0) return false;
  if (last < 0) last = view->model()->rowCount() - 1;
  for (int r = first; r <= last; ++r) {
    if (!view->model()->data(view->model()->index(r, 0), role).toBool()) return false;
  }
  return true;
}

// The peer: Qt's stock lazy grid, which fetches up to a row before it can
// scroll there; a row it has fetched holds its text.
inline JumpTable peer_jump_table(QTableView* view, QSqlQueryModel* model, std::uint64_t rows) {
  return JumpTable{view, rows,
                   [view, model](std::uint64_t row) {
                     while (static_cast<std::uint64_t>(model->rowCount()) <= row && model->canFetchMore()) {
                       model->fetchMore();
                     }
                     view->scrollTo(model->index(static_cast<int>(row), 0), QAbstractItemView::PositionAtTop);
                     view->viewport()->repaint();
                   },
                   [view] { return rows_loaded(view, Qt::DisplayRole); }};
}

// The fps step for `seconds`, then `jumps` single jumps; a jump whose rows
// take longer than `give_up` ends the benchmark.
inline JumpFigures measure_jumps(JumpTable& table, std::uint64_t seconds, std::uint64_t jumps,
                                 std::chrono::seconds give_up) {
  JumpFigures out;
  auto* counter = new PaintCounter(table.view);
  table.view->viewport()->installEventFilter(counter);
  QApplication::processEvents();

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
      table.jump((k * 7919) % table.rows);
    });
    counter->frames = 0;
    timer.start();
    loop.exec();
  }
  out.fps = static_cast<double>(counter->frames) / static_cast<double>(seconds);
  out.jumps = k;
  wait_ms(300);

  std::vector<double> took;
  for (std::uint64_t j = 0; j < jumps; ++j) {
    ++k;
    const auto start = Clock::now();
    table.jump((k * 7919) % table.rows);
    while (!table.rows_shown()) {
      QApplication::processEvents(QEventLoop::AllEvents, 1);
      if (Clock::now() - start > give_up) {
        std::fprintf(stderr, "a jump's rows did not arrive in %lld s\n", static_cast<long long>(give_up.count()));
        std::exit(1);
      }
    }
    took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(took.begin(), took.end());
  out.first_rows_p95_ms = took[std::min(took.size() - 1, took.size() * 95 / 100)];
  out.first_rows_median_ms = took[took.size() / 2];
  table.view->viewport()->removeEventFilter(counter);
  return out;
}

}  // namespace quarnel::app::screens::bench
