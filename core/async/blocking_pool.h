// BlockingPool: the threads for work that would stall the asynchronous runtime
// (SQLite, files, large parses). run_blocking sends one closure there and
// resumes the awaiting coroutine on its own executor when the closure is done.
// A closure that throws, or a pool that no longer takes work, gives an error
// text instead of a value. When the awaiting coroutine is cancelled it stops
// waiting at once; a closure already running runs to its end and its result is
// discarded.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/async/wait_list.h"
#include "core/result.h"

namespace quarnel::core::async {

// How many threads a pool runs: `threads` always, and when every one is busy
// more on demand, up to `limit`, each of which ends after `keep_alive`
// without work. A limit at or below `threads` keeps the pool at `threads`.
struct PoolSize {
  std::size_t threads = 1;
  std::size_t limit = 0;
  std::chrono::milliseconds keep_alive{10000};
};

class BlockingPool {
 public:
  // `name` names the threads (at most 15 characters show in the system's tools).
  explicit BlockingPool(std::size_t threads, const char* name = "quarnel-pool");
  explicit BlockingPool(PoolSize size, const char* name = "quarnel-pool");
  // Waits for the closures already queued.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // False when the pool has been shut down; the closure is then not run.
  bool post(std::function<void()> job);
  // Stops taking work and waits for the queued closures.
  void shutdown();

  // The threads running now.
  std::size_t thread_count() const;
  // Closures waiting for a thread now (a hint: it may change at once).
  std::size_t queued() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// "worker thread failed: {}" carries this text.
using BlockingError = std::string;

// Runs `job` on the pool; none on success, else the failure text.
Awaitable<std::optional<BlockingError>> run_blocking_erased(BlockingPool& pool,
                                                           std::function<void()> job);

std::string worker_thread_failed(const std::string& message);

namespace detail {

// Hands the wrapped `job` to `post` and waits for it; with `skip_abandoned`
// the job is not run when its waiter has gone before it begins.
Awaitable<std::optional<BlockingError>> run_posted(std::function<bool(std::function<void()>)> post,
                                                  std::function<void()> job, bool skip_abandoned);

template <class R>
using BlockingValue = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

template <class R, class Pool>
Awaitable<Result<BlockingValue<R>, BlockingError>> run_blocking_shared(
    Pool& pool, std::shared_ptr<std::function<R()>> fn) {
  using V = BlockingValue<R>;
  using Out = Result<V, BlockingError>;
  // Shared so that a closure outliving a cancelled wait still has its slot.
  auto box = std::make_shared<std::optional<V>>();
  std::function<void()> job = [box, fn] {
    if constexpr (std::is_void_v<R>) {
      (*fn)();
      box->emplace();
    } else {
      box->emplace((*fn)());
    }
  };
  std::optional<BlockingError> error = co_await run_blocking_erased(pool, std::move(job));
  if (error) {
    Out out = fail(worker_thread_failed(*error));
    co_return out;
  }
  Out out(std::move(**box));
  co_return out;
}

}  // namespace detail

// Runs `f()` on the pool (or a PoolLane of one) and returns its value (std::monostate for void), or
// the error text "worker thread failed: {}" when it threw or the pool refused
// it. `f` may be move-only.
//
// With g++ 12, pass an owning closure as a named variable: temporaries with
// destructors inside a co_await expression can be destroyed twice there.
template <class Pool, class F, class R = std::invoke_result_t<F&>>
Awaitable<Result<detail::BlockingValue<R>, BlockingError>> run_blocking(Pool& pool, F f) {
  auto holder = std::make_shared<F>(std::move(f));
  auto fn = std::make_shared<std::function<R()>>([holder]() -> R { return (*holder)(); });
  return detail::run_blocking_shared<R>(pool, std::move(fn));
}

}  // namespace quarnel::core::async
