#include "crawler/runtime.h"

#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/async/blocking_pool.h"

namespace quarnel::crawler {

namespace {
thread_local std::weak_ptr<Runtime> current_runtime;
}

struct Runtime::Impl {
  boost::asio::io_context context;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
  std::unique_ptr<core::async::BlockingPool> blocking;
  std::vector<std::thread> threads;
  bool stopped = false;
};

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {}

Runtime::~Runtime() { shutdown(); }

std::shared_ptr<Runtime> Runtime::start(std::size_t threads, std::size_t blocking_threads) {
  std::shared_ptr<Runtime> runtime(new Runtime());
  Impl& impl = *runtime->impl_;
  impl.blocking = std::make_unique<core::async::BlockingPool>(blocking_threads ? blocking_threads : 1);
  impl.work.emplace(impl.context.get_executor());
  std::weak_ptr<Runtime> weak = runtime;
  for (std::size_t i = 0; i < (threads ? threads : 1); ++i) {
    impl.threads.emplace_back([&impl, weak] {
      current_runtime = weak;
      impl.context.run();
    });
  }
  return runtime;
}

std::shared_ptr<Runtime> Runtime::current() { return current_runtime.lock(); }

boost::asio::any_io_executor Runtime::executor() const { return impl_->context.get_executor(); }

core::async::BlockingPool& Runtime::blocking() const { return *impl_->blocking; }

void Runtime::shutdown() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->work.reset();
  impl_->context.stop();
  for (auto& t : impl_->threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // a runtime released from its own thread cannot join itself
    } else {
      t.join();
    }
  }
  impl_->blocking->shutdown();
}

}  // namespace quarnel::crawler
