#include "core/async/blocking_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace quarnel::core::async {

// A queue and threads of our own rather than asio::thread_pool: an idle
// thread looks at the queue for a short while before it sleeps, and a job is
// only signalled to a sleeping thread. Waking a sleeping thread costs a system
// call and, on a virtual machine, an interrupt to another processor; a crawl
// hands a job to the pool for every page, so most hand-offs then find a thread
// still looking and cost nothing.
//
// A pool with a limit above its standing threads starts another thread when a
// job finds none idle, and that thread ends again once it has found no work
// for its keep-alive: the pool holds as many threads as the work in flight
// needs, not as many as it might ever need.
struct BlockingPool::Impl : std::enable_shared_from_this<BlockingPool::Impl> {
  void start(PoolSize pool_size, const char* thread_name) {
    size = pool_size;
    if (size.threads == 0) size.threads = 1;
    if (size.limit < size.threads) size.limit = size.threads;
    name = thread_name;
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < size.threads; ++i) spawn_locked(/*extra=*/false);
  }

  // Each thread holds the state, so one that shuts its own pool down (from
  // inside a job) can still finish.
  void spawn_locked(bool extra) {
    threads.emplace_back([self = shared_from_this(), extra] { self->work(extra); });
    pthread_setname_np(threads.back().native_handle(), name);
  }

  void work(bool extra) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex);
        ++idle;
        if (jobs.empty() && !stopped) {
          lock.unlock();
          look_before_sleeping();
          lock.lock();
        }
        if (jobs.empty() && !stopped) {
          ++sleeping;
          auto has_work = [this] { return !jobs.empty() || stopped; };
          if (extra) {
            const bool woken = ready.wait_for(lock, size.keep_alive, has_work);
            if (!woken) {
              --sleeping;
              --idle;
              retire_locked();
              return;
            }
          } else {
            ready.wait(lock, has_work);
          }
          --sleeping;
        }
        --idle;
        if (jobs.empty()) return;  // stopped and drained
        job = std::move(jobs.front());
        jobs.pop_front();
        queued.store(jobs.size(), std::memory_order_relaxed);
      }
      job();
    }
  }

  // An extra thread that found no work: it leaves the list and ends on its
  // own, unless shutdown has taken the list to join it.
  void retire_locked() {
    const auto self = std::this_thread::get_id();
    for (auto it = threads.begin(); it != threads.end(); ++it) {
      if (it->get_id() != self) continue;
      it->detach();
      threads.erase(it);
      return;
    }
  }

  // About 50 microseconds of looking, without the lock.
  void look_before_sleeping() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (queued.load(std::memory_order_relaxed) == 0) {
      for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
      if (std::chrono::steady_clock::now() >= until) return;
    }
  }

  PoolSize size;
  const char* name = "quarnel-pool";
  mutable std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> jobs;
  std::atomic<std::size_t> queued{0};
  std::size_t sleeping = 0;
  // Threads between jobs: looking for work or sleeping.
  std::size_t idle = 0;
  bool stopped = false;
  std::list<std::thread> threads;
};

BlockingPool::BlockingPool(std::size_t threads, const char* name)
    : BlockingPool(PoolSize{threads, threads}, name) {}

BlockingPool::BlockingPool(PoolSize size, const char* name) : impl_(std::make_shared<Impl>()) {
  impl_->start(size, name);
}

BlockingPool::~BlockingPool() { shutdown(); }

bool BlockingPool::post(std::function<void()> job) {
  // Once queued, the job may destroy this pool (and its last thread the
  // state): after the unlock only a reference of our own is used.
  std::shared_ptr<Impl> impl = impl_;
  std::unique_lock lock(impl->mutex);
  if (impl->stopped) return false;
  impl->jobs.push_back(std::move(job));
  impl->queued.store(impl->jobs.size(), std::memory_order_relaxed);
  if (impl->idle < impl->jobs.size() && impl->threads.size() < impl->size.limit) {
    impl->spawn_locked(/*extra=*/true);
  }
  const bool wake = impl->sleeping > 0;
  lock.unlock();
  if (wake) impl->ready.notify_one();
  return true;
}

void BlockingPool::shutdown() {
  std::list<std::thread> threads;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    impl_->stopped = true;
    threads = std::move(impl_->threads);
    impl_->threads.clear();
  }
  impl_->ready.notify_all();
  for (auto& t : threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // a job shutting its own pool down: its thread ends after the job
    } else {
      t.join();
    }
  }
}

std::size_t BlockingPool::queued() const { return impl_->queued.load(std::memory_order_relaxed); }

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->threads.size();
}

std::string worker_thread_failed(const std::string& message) {
  return "worker thread failed: " + message;
}

namespace {

struct JobState {
  WaitList waiters;
  bool done = false;
  std::optional<BlockingError> error;
  // The awaiting coroutine has stopped waiting.
  std::atomic<bool> abandoned{false};
};

}  // namespace

namespace detail {

Awaitable<std::optional<BlockingError>> run_posted(std::function<bool(std::function<void()>)> post,
                                                  std::function<void()> job, bool skip_abandoned) {
  auto state = std::make_shared<JobState>();
  bool posted = post([state, skip_abandoned, job = std::move(job)]() mutable {
    std::optional<BlockingError> error;
    if (skip_abandoned && state->abandoned.load(std::memory_order_acquire)) {
      error = "no longer awaited";
    } else {
      try {
        job();
      } catch (const std::exception& e) {
        error = e.what();
      } catch (...) {
        error = "unknown exception";
      }
    }
    job = nullptr;  // what the closure holds is released on the pool thread
    std::lock_guard lock(state->waiters.mutex());
    state->done = true;
    state->error = std::move(error);
    state->waiters.wake_all_locked();
  });
  if (!posted) co_return BlockingError("the blocking pool is shut down");
  // Set however this frame ends: a cancelled wait leaves it here.
  struct Abandon {
    JobState& state;
    ~Abandon() { state.abandoned.store(true, std::memory_order_release); }
  } abandon{*state};
  for (;;) {
    co_await state->waiters.wait([&state] { return state->done; });
    std::lock_guard lock(state->waiters.mutex());
    if (state->done) co_return state->error;
  }
}

}  // namespace detail

Awaitable<std::optional<BlockingError>> run_blocking_erased(BlockingPool& pool,
                                                           std::function<void()> job) {
  return detail::run_posted([&pool](std::function<void()> posted) { return pool.post(std::move(posted)); },
                            std::move(job), /*skip_abandoned=*/false);
}

}  // namespace quarnel::core::async
