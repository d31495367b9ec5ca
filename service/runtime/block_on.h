// Runs one service operation to its end from a thread outside the runtime and
// hands its result back: the blocking wrappers of the desktop backend and the
// console program, and the tests. Never call it on a runtime thread.
#pragma once

#include <exception>
#include <future>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>

#include "crawler/runtime.h"
#include "service/service.h"

namespace quarnel::service {

template <class T>
T block_on(const boost::asio::any_io_executor& executor, boost::asio::awaitable<T> operation) {
  std::promise<T> promise;
  std::future<T> future = promise.get_future();
  boost::asio::co_spawn(
      boost::asio::make_strand(executor),
      [operation = std::move(operation), &promise]() mutable -> boost::asio::awaitable<void> {
        if constexpr (std::is_void_v<T>) {
          co_await std::move(operation);
          promise.set_value();
        } else {
          promise.set_value(co_await std::move(operation));
        }
      },
      [&promise](std::exception_ptr e) {
        if (e) promise.set_exception(e);
      });
  return future.get();
}

template <class T>
T block_on(const Service& service, boost::asio::awaitable<T> operation) {
  return block_on(service.runtime().executor(), std::move(operation));
}

}  // namespace quarnel::service
