// Runtime: the asynchronous runtime a crawl runs on: an io_context driven by a
// few threads, the blocking pool for page processing and other blocking work,
// and the store lane, one thread of its own for the crawl file's writes, so a
// batch never waits behind page parsing. Code running on one of its threads
// finds it through Runtime::current().
#pragma once

#include <cstddef>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "core/async/blocking_pool.h"


namespace quarnel::crawler {

class Runtime : public std::enable_shared_from_this<Runtime> {
 public:
  // Starts `threads` asynchronous workers, `blocking_threads` pool threads and
  // the store lane's thread.
  static std::shared_ptr<Runtime> start(std::size_t threads, std::size_t blocking_threads);
  // The same with a blocking pool that grows with its work (see PoolSize).
  static std::shared_ptr<Runtime> start(std::size_t threads, core::async::PoolSize blocking);
  // The asynchronous workers named `thread_name` (at most 15 characters
  // show) instead of "quarnel-io".
  static std::shared_ptr<Runtime> start(std::size_t threads, core::async::PoolSize blocking,
                                        const char* thread_name);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime whose thread is calling, if any.
  static std::shared_ptr<Runtime> current();

  boost::asio::any_io_executor executor() const;
  core::async::BlockingPool& blocking() const;
  // One thread: store jobs run one after another, in the order given.
  core::async::BlockingPool& store_lane() const;

  // Waits for running work to end and joins the threads; idempotent.
  void shutdown();

 private:
  Runtime();
  struct Impl;
  static void stop_and_join(Impl& impl);
  // Shared with the reaper of a runtime shut down from its own thread: that
  // thread's work may still reach the pools until it leaves the io_context.
  std::shared_ptr<Impl> impl_;
};

}  // namespace quarnel::crawler
