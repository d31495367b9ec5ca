// Runtime: the asynchronous runtime a crawl runs on: an io_context driven by a
// few threads, and the blocking pool for store work and page processing. Code
// running on one of its threads finds it through Runtime::current().
#pragma once

#include <cstddef>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

namespace quarnel::core::async {
class BlockingPool;
}

namespace quarnel::crawler {

class Runtime : public std::enable_shared_from_this<Runtime> {
 public:
  // Starts `threads` asynchronous workers and `blocking_threads` pool threads.
  static std::shared_ptr<Runtime> start(std::size_t threads, std::size_t blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime whose thread is calling, if any.
  static std::shared_ptr<Runtime> current();

  boost::asio::any_io_executor executor() const;
  core::async::BlockingPool& blocking() const;

  // Waits for running work to end and joins the threads; idempotent.
  void shutdown();

 private:
  Runtime();
  struct Impl;
  static void stop_and_join(Impl& impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::crawler
