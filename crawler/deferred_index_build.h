// The crawl file's deferred indexes built on a thread of their own, beside
// work that reads the file but does not need them; the store's writer lock
// holds back any write meanwhile.
#pragma once

#include <future>
#include <system_error>

#include "crawler/crawl_store.h"

namespace quarnel::crawler {

// No future (not valid) when no thread can be made: the caller's own build
// afterwards then does the work.
inline std::future<StoreCall<void>> build_deferred_indexes_aside(CrawlStore& store, bool with_findings_index) {
  try {
    return std::async(std::launch::async,
                      [&store, with_findings_index] { return store.build_deferred_indexes(with_findings_index); });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace quarnel::crawler
