// How the crawl screen runs its slow backend calls: a job runs off the UI
// thread and answers with the closure that applies its result, which runs
// on the UI thread only while the guard object still lives; a gone screen
// drops the answer without a word. Tests put a runner in its place that
// holds the jobs until they choose to finish them, in any order.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

namespace quarnel::app::screens {

using ApplyStep = std::function<void()>;
using BackgroundJob = std::function<ApplyStep()>;

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void spawn(QObject* guard, BackgroundJob job) = 0;
  // Jobs spawned whose answer is not applied (or dropped) yet: none means
  // every read asked for is in.
  virtual std::size_t in_flight() const = 0;
};

// A pool of its own, answers queued back to the UI thread. Dropping the
// runner waits for the jobs still running, so none outlives the screen that
// asked (nor the program's static data, at exit).
class PoolTaskRunner : public TaskRunner {
 public:
  PoolTaskRunner();
  ~PoolTaskRunner() override;
  void spawn(QObject* guard, BackgroundJob job) override;
  std::size_t in_flight() const override { return in_flight_->load(); }

 private:
  QThreadPool pool_;
  std::shared_ptr<std::atomic<std::size_t>> in_flight_ = std::make_shared<std::atomic<std::size_t>>(0);
};

// Holds every job until the test finishes it.
class ManualTaskRunner : public TaskRunner {
 public:
  void spawn(QObject* guard, BackgroundJob job) override;
  std::size_t waiting() const { return jobs_.size(); }
  std::size_t in_flight() const override { return jobs_.size(); }
  // Runs the job at `index` (0 the oldest) and applies it now.
  void finish(std::size_t index = 0);
  void finish_all();

 private:
  struct Held {
    QPointer<QObject> guard;
    BackgroundJob job;
  };
  std::deque<Held> jobs_;
};

// A new runner for one screen.
std::shared_ptr<TaskRunner> pool_task_runner();

}  // namespace quarnel::app::screens
