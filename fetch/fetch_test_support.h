// Running the fetcher's awaitables to completion in tests.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>

namespace quarnel::fetch::testing {

// Runs one awaitable on `ctx` until its completion handler stops the context, then returns its
// value or rethrows its exception. The restart lets the same context serve several calls in turn.
template <class T>
T run(boost::asio::io_context& ctx, boost::asio::awaitable<T> task) {
  std::optional<T> out;
  std::exception_ptr error;
  boost::asio::co_spawn(ctx, std::move(task), [&](std::exception_ptr e, T value) {
    error = e;
    out = std::move(value);
    ctx.stop();
  });
  ctx.restart();
  ctx.run();
  if (error) std::rethrow_exception(error);
  return std::move(*out);
}

}  // namespace quarnel::fetch::testing
