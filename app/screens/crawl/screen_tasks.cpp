#include "app/screens/crawl/screen_tasks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRunnable>


namespace quarnel::app::screens {

PoolTaskRunner::PoolTaskRunner() {
  pool_.setObjectName(QStringLiteral("crawl-screen-tasks"));
  pool_.setMaxThreadCount(4);
}

PoolTaskRunner::~PoolTaskRunner() { pool_.waitForDone(); }

void PoolTaskRunner::spawn(QObject* guard, BackgroundJob job) {
  QPointer<QObject> target(guard);
  ++*in_flight_;
  pool_.start([target, job = std::move(job), count = in_flight_] {
    ApplyStep apply = job();
    if (!apply) {
      --*count;
      return;
    }
    // Posted to the application, which outlives every screen; the guard is
    // looked at only on the UI thread. Counted down once applied, so that a
    // job the answer spawns is counted before this one leaves.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [target, apply = std::move(apply), count] {
      if (target) apply();
      --*count;
    }, Qt::QueuedConnection);
  });
}

void ManualTaskRunner::spawn(QObject* guard, BackgroundJob job) { jobs_.push_back({guard, std::move(job)}); }

void ManualTaskRunner::finish(std::size_t index) {
  if (index >= jobs_.size()) return;
  Held held = std::move(jobs_[index]);
  jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
  ApplyStep apply = held.job();
  if (apply && held.guard) apply();
}

void ManualTaskRunner::finish_all() {
  while (!jobs_.empty()) finish(0);
}

std::shared_ptr<TaskRunner> pool_task_runner() { return std::make_shared<PoolTaskRunner>(); }

}  // namespace quarnel::app::screens
