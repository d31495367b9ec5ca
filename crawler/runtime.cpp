#include "crawler/runtime.h"

#include <pthread.h>

#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/detail/reactor.hpp>
#include <boost/asio/detail/scheduler.hpp>
#include <boost/asio/io_context.hpp>
#include <spdlog/spdlog.h>

#include "core/async/blocking_pool.h"
#include "core/async/thread_start.h"

namespace quarnel::crawler {

namespace {
thread_local std::weak_ptr<Runtime> current_runtime;
}

// The loop of a stopped runtime destroys the handlers still waiting in it
// on the loop's own executor (coroutine frames on timers and sockets,
// posted work never run) at once rather than with the loop itself, which
// those frames may keep alive through the shares they hold of the
// runtime's owner. Only the queue and the reactor are shut down, not the
// whole context: a shut-down strand destroys whatever is posted to it
// inline, and the waiting primitives post under their own locks (a frame
// destroyed there would take the same lock again). A frame spawned on a
// strand is not reached: its unwinding is posted to the strand, which
// keeps it until the loop goes, as does work handed to the loop from then
// on.
#if defined(BOOST_ASIO_HAS_IO_URING_AS_DEFAULT)
#error "the runtime's shutdown reaches the epoll reactor's waiting work; with io_uring it must reach that queue instead"
#endif
struct Loop : boost::asio::io_context {
  void destroy_waiting_work() {
    namespace detail = boost::asio::detail;
    if (boost::asio::has_service<detail::reactor>(*this)) boost::asio::use_service<detail::reactor>(*this).shutdown();
    boost::asio::use_service<detail::scheduler>(*this).shutdown();
  }
};

struct Runtime::Impl {
  Loop context;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
  std::unique_ptr<core::async::BlockingPool> blocking;
  std::unique_ptr<core::async::BlockingPool> store_lane;
  std::vector<std::thread> threads;
  bool stopped = false;
};

Runtime::Runtime() : impl_(std::make_shared<Impl>()) {}

Runtime::~Runtime() { shutdown(); }

std::shared_ptr<Runtime> Runtime::start(std::size_t threads, std::size_t blocking_threads) {
  const std::size_t fixed = blocking_threads ? blocking_threads : 1;
  return start(threads, core::async::PoolSize{fixed, fixed});
}

std::shared_ptr<Runtime> Runtime::start(std::size_t threads, core::async::PoolSize blocking) {
  return start(threads, blocking, "quarnel-io");
}

std::shared_ptr<Runtime> Runtime::start(std::size_t threads, core::async::PoolSize blocking,
                                        const char* thread_name) {
  std::shared_ptr<Runtime> runtime(new Runtime());
  Impl& impl = *runtime->impl_;
  impl.blocking = std::make_unique<core::async::BlockingPool>(blocking, "quarnel-pool");
  impl.store_lane = std::make_unique<core::async::BlockingPool>(1, "quarnel-store");
  impl.work.emplace(impl.context.get_executor());
  std::weak_ptr<Runtime> weak = runtime;
  for (std::size_t i = 0; i < (threads ? threads : 1); ++i) {
    impl.threads.emplace_back([&impl, weak] {
      current_runtime = weak;
      impl.context.run();
    });
    pthread_setname_np(impl.threads.back().native_handle(), thread_name);
  }
  return runtime;
}

std::shared_ptr<Runtime> Runtime::current() { return current_runtime.lock(); }

boost::asio::any_io_executor Runtime::executor() const { return impl_->context.get_executor(); }

core::async::BlockingPool& Runtime::blocking() const { return *impl_->blocking; }

core::async::BlockingPool& Runtime::store_lane() const { return *impl_->store_lane; }

void Runtime::stop_and_join(Impl& impl) {
  impl.work.reset();
  impl.context.stop();
  for (auto& t : impl.threads) t.join();
  impl.blocking->shutdown();
  impl.store_lane->shutdown();
  // After the pools: a job's completion posted to the loop is destroyed
  // with the rest, and a frame's destructor handing work to a pool is
  // refused.
  impl.context.destroy_waiting_work();
}

void Runtime::shutdown() {
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  const auto self = std::this_thread::get_id();
  for (const auto& t : impl_->threads) {
    if (t.get_id() != self) continue;
    // Released from one of its own threads (the last task holding it ended):
    // that thread cannot join itself, so a reaper stops the runtime and frees
    // it once this thread has left the io_context. The runtime keeps its
    // share: a step still running here may ask for its pools (a job posted
    // once they are shut down is refused, never run on freed state).
    // A process at its thread limit leaves the runtime running rather than
    // end from this destructor: its threads then end with the process.
    auto reaper = core::async::start_thread("the runtime's reaper", [impl = impl_] { stop_and_join(*impl); });
    if (!reaper) {
      spdlog::warn("{}", reaper.error());
      // Its threads, this one among them, still run on the state: it is
      // kept, reachable, for the process's life.
      // Never destroyed, not even at exit, where its running threads
      // could not be joined.
      static std::mutex kept_mutex;
      static auto* kept = new std::vector<std::shared_ptr<Impl>>;
      std::lock_guard lock(kept_mutex);
      kept->push_back(impl_);
      return;
    }
    reaper->detach();
    return;
  }
  // The waiting work destroyed may hold the last share of this runtime:
  // the state outlives it until the shutdown ends.
  const std::shared_ptr<Impl> impl = impl_;
  stop_and_join(*impl);
}

}  // namespace quarnel::crawler
