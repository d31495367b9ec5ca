// Running a service step on the blocking pool: the closure's own result comes
// back, or the internal error "background task failed: {}" when the closure
// threw or the pool no longer takes work.
#pragma once

#include <type_traits>
#include <utility>

#include "core/async/blocking_pool.h"
#include "service/service_error.h"

namespace quarnel::service {

// `f` returns a ServiceResult; pass it as a named variable (see run_blocking).
template <class F, class R = std::invoke_result_t<F&>>
core::async::Awaitable<R> on_blocking_pool(core::async::BlockingPool& pool, F f) {
  auto done = co_await core::async::run_blocking(pool, std::move(f));
  if (!done) {
    R failed = core::fail(ServiceError::background_task_failed(done.error()));
    co_return failed;
  }
  co_return std::move(*done);
}

}  // namespace quarnel::service
