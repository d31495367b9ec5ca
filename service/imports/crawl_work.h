// The frame of every import operation: look the open crawl up, run the
// crawl-file work as one closure on the blocking pool, wait for it without
// blocking a runtime thread, and bring store errors to the service's kinds.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "service/runtime/blocking.h"
#include "service/service.h"

namespace quarnel::service {

template <class T>
ServiceResult<T> from_store_result(store::StoreResult<T> result) {
  if (!result) return core::fail(ServiceError::from_core(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// `work(OpenCrawl&)` returns a ServiceResult; a crawl that is not open ends
// the operation with the registry's not-found error before any work. Pass
// the closure as a named variable: g++ 12 destroys a temporary that is an
// argument of a co_await expression twice.
template <class F, class R = std::invoke_result_t<F&, OpenCrawl&>>
Awaitable<R> run_on_open_crawl(const Service& service, const std::string& crawl_id, F work) {
  auto crawl = co_await service.find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto run = [crawl = std::move(*crawl), work = std::move(work)]() mutable -> R {
    return work(*crawl);
  };
  co_return co_await on_blocking_pool(service.blocking(), std::move(run));
}

// The same for work without a value.
template <class F>
Awaitable<ServiceResult<void>> run_on_open_crawl_void(const Service& service,
                                                      const std::string& crawl_id, F work) {
  auto wrapped = [work =
                      std::move(work)](OpenCrawl& crawl) mutable -> ServiceResult<std::monostate> {
    ServiceResult<void> r = work(crawl);
    if (!r) return core::fail(std::move(r).error());
    return std::monostate{};
  };
  auto done = co_await run_on_open_crawl(service, crawl_id, std::move(wrapped));
  if (!done) co_return core::fail(std::move(done).error());
  co_return ServiceResult<void>{};
}

}  // namespace quarnel::service
