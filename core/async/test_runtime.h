// Test support: runs coroutines on an io_context driven by several threads, so
// that the primitives are exercised with real parallelism.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

namespace quarnel::core::async::testing {

class TestRuntime {
 public:
  explicit TestRuntime(int threads = 4) : threads_(threads) {}

  boost::asio::io_context& context() { return context_; }

  // Starts `make()` (a callable returning Awaitable<void>, kept alive until the
  // coroutine ends); an exception it throws fails run().
  template <class F>
  void spawn(F make) {
    // Each coroutine on its own strand: awaitable operators need one.
    boost::asio::co_spawn(boost::asio::make_strand(context_), std::move(make), [this](std::exception_ptr e) {
      if (!e) return;
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = e;
    });
  }

  // Runs until every spawned coroutine has ended; rethrows the first failure.
  void run() {
    std::vector<std::thread> pool;
    for (int i = 1; i < threads_; ++i) pool.emplace_back([this] { context_.run(); });
    context_.run();
    for (auto& t : pool) t.join();
    context_.restart();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  int threads_;
  boost::asio::io_context context_;
  std::mutex mutex_;
  std::exception_ptr failure_;
};

}  // namespace quarnel::core::async::testing
