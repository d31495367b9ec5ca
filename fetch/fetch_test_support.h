// Running the fetcher's awaitables to completion in tests, and the fixture
// the fetcher tests share.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "fetch/fetcher.h"

namespace quarnel::fetch::testing {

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

inline std::string body_text(const core::FetchResult& r) {
  return std::string(r.body.begin(), r.body.end());
}

// An io_context and fetchers on it that retry without waiting.
class FetcherTestBase : public ::testing::Test {
 protected:
  // Null (after a test failure) when the configuration is refused.
  std::shared_ptr<Fetcher> make(const core::CrawlConfig& c, FetcherOptions options = {}) {
    options.retry_base_delay = std::chrono::milliseconds(1);
    auto f = Fetcher::create(c, ctx.get_executor(), std::move(options));
    EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().to_string());
    return f.ok() ? *f : nullptr;
  }
  core::FetchResult fetch(Fetcher& f, std::string url) { return run(ctx, f.fetch_url(url)); }

  boost::asio::io_context ctx;
};

}  // namespace quarnel::fetch::testing
