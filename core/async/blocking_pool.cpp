#include "core/async/blocking_pool.h"

#include <exception>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace quarnel::core::async {

struct BlockingPool::Impl {
  explicit Impl(std::size_t threads) : pool(threads == 0 ? 1 : threads) {}
  boost::asio::thread_pool pool;
  std::mutex mutex;
  bool stopped = false;
};

BlockingPool::BlockingPool(std::size_t threads) : impl_(std::make_unique<Impl>(threads)) {}

BlockingPool::~BlockingPool() { shutdown(); }

bool BlockingPool::post(std::function<void()> job) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->stopped) return false;
  boost::asio::post(impl_->pool, std::move(job));
  return true;
}

void BlockingPool::shutdown() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    impl_->stopped = true;
  }
  impl_->pool.join();
}

std::string worker_thread_failed(const std::string& message) {
  return "worker thread failed: " + message;
}

namespace {

struct JobState {
  WaitList waiters;
  bool done = false;
  std::optional<BlockingError> error;
};

}  // namespace

Awaitable<std::optional<BlockingError>> run_blocking_erased(BlockingPool& pool,
                                                           std::function<void()> job) {
  auto state = std::make_shared<JobState>();
  bool posted = pool.post([state, job = std::move(job)]() mutable {
    std::optional<BlockingError> error;
    try {
      job();
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown exception";
    }
    job = nullptr;  // what the closure holds is released on the pool thread
    std::lock_guard lock(state->waiters.mutex());
    state->done = true;
    state->error = std::move(error);
    state->waiters.wake_all_locked();
  });
  if (!posted) co_return BlockingError("the blocking pool is shut down");
  for (;;) {
    co_await state->waiters.wait([&state] { return state->done; });
    std::lock_guard lock(state->waiters.mutex());
    if (state->done) co_return state->error;
  }
}

}  // namespace quarnel::core::async
