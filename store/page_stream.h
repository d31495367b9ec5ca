// Stored pages read on one thread, worked on by several, and handed back
// to the caller's thread in storage order: the shape of every pass that
// decodes many records. A fixed number of batches in flight keeps memory
// flat; the first failure of the work or of the reading ends the pass.
#pragma once

#include <condition_variable>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/async/thread_start.h"
#include "core/core_error.h"
#include "store/damaged_records.h"
#include "store/page_blob.h"
#include "store/store_error.h"

namespace quarnel::store {

using StoredPageSource = std::function<StoreResult<void>(const std::function<bool(StoredPage page)>& visitor)>;

// `work` runs on `threads` threads at once (at least one) and gives one
// result per page or the failure that ends the pass; `take` runs on the
// caller's thread, in storage order, and answers false to stop. Large
// results (whole records) want smaller batches, so that the batches in
// flight stay small.
template <class T>
StoreResult<void> map_stored_pages(const StoredPageSource& source,
                                   const std::function<StoreResult<T>(const StoredPage& page)>& work,
                                   const std::function<bool(T result)>& take, unsigned threads,
                                   std::size_t pages_per_batch = 256);

namespace detail {

template <class T>
class PagePipeline {
 public:
  struct Batch {
    std::vector<StoredPage> pages;
    std::vector<T> results;
    std::optional<core::CoreError> error;  // the first page whose work failed
    bool done = false;
  };

  PagePipeline(const StoredPageSource& source, const std::function<StoreResult<T>(const StoredPage&)>& work,
               unsigned threads, std::size_t pages_per_batch)
      : source_(source),
        job_(work),
        batch_pages_(std::max<std::size_t>(pages_per_batch, 1)),
        max_in_flight_(2 * static_cast<std::size_t>(threads) + 2),
        collector_(DamagedValues::current()) {
    // The values the pass meets damaged are the caller's, whichever thread meets them.
    auto reader = core::async::start_thread("reading stored pages", [this] {
      DamagedValues::Adopted adopted(collector_);
      read();
    });
    if (!reader) {
      start_error_ = core::CoreError::other(std::move(reader).error());
      return;
    }
    reader_ = std::move(*reader);
    for (unsigned i = 0; i < threads; ++i) {
      auto worker = core::async::start_thread("decoding stored pages", [this] {
        DamagedValues::Adopted adopted(collector_);
        run();
      });
      if (!worker) {
        // The reader stops at the destructor's word.
        if (workers_.empty()) start_error_ = core::CoreError::other(std::move(worker).error());
        break;
      }
      workers_.push_back(std::move(*worker));
    }
  }
  PagePipeline(const PagePipeline&) = delete;
  PagePipeline& operator=(const PagePipeline&) = delete;

  ~PagePipeline() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    space_.notify_all();
    work_ready_.notify_all();
    if (reader_.joinable()) reader_.join();
    for (std::thread& t : workers_) t.join();
  }

  // Why the pass could not start its threads; none when it runs.
  const std::optional<core::CoreError>& start_error() const { return start_error_; }

  // The next finished batch in reading order; null after the last.
  std::shared_ptr<Batch> next() {
    std::unique_lock lock(mutex_);
    done_ready_.wait(lock, [&] { return (!order_.empty() && order_.front()->done) || (order_.empty() && read_done_); });
    if (order_.empty()) return nullptr;
    std::shared_ptr<Batch> batch = std::move(order_.front());
    order_.pop_front();
    space_.notify_one();
    return batch;
  }

  std::optional<core::CoreError> read_error() {
    std::lock_guard lock(mutex_);
    return read_error_;
  }

 private:
  void read() {
    auto batch = std::make_shared<Batch>();
    auto push = [&]() -> bool {
      std::unique_lock lock(mutex_);
      space_.wait(lock, [&] { return stop_ || order_.size() < max_in_flight_; });
      if (stop_) return false;
      order_.push_back(batch);
      work_.push_back(batch);
      work_ready_.notify_one();
      batch = std::make_shared<Batch>();
      batch->pages.reserve(batch_pages_);
      return true;
    };
    batch->pages.reserve(batch_pages_);
    auto walked = source_([&](StoredPage page) {
      batch->pages.push_back(std::move(page));
      return batch->pages.size() < batch_pages_ || push();
    });
    if (walked && !batch->pages.empty()) push();
    std::lock_guard lock(mutex_);
    if (!walked) read_error_ = std::move(walked).error();
    read_done_ = true;
    work_ready_.notify_all();
    done_ready_.notify_all();
  }

  void run() {
    for (;;) {
      std::shared_ptr<Batch> batch;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [&] { return stop_ || !work_.empty() || read_done_; });
        if (stop_ || work_.empty()) return;
        batch = std::move(work_.front());
        work_.pop_front();
      }
      batch->results.reserve(batch->pages.size());
      for (const StoredPage& page : batch->pages) {
        auto result = job_(page);
        if (!result) {
          batch->error = std::move(result).error();
          break;
        }
        batch->results.push_back(std::move(*result));
      }
      batch->pages.clear();
      batch->pages.shrink_to_fit();
      {
        std::lock_guard lock(mutex_);
        batch->done = true;
      }
      done_ready_.notify_all();
    }
  }

  const StoredPageSource& source_;
  const std::function<StoreResult<T>(const StoredPage&)>& job_;
  const std::size_t batch_pages_;
  const std::size_t max_in_flight_;
  DamagedValues* const collector_;
  std::mutex mutex_;
  std::condition_variable space_, work_ready_, done_ready_;
  std::deque<std::shared_ptr<Batch>> order_;  // in reading order, until the caller takes them
  std::deque<std::shared_ptr<Batch>> work_;
  bool read_done_ = false;
  bool stop_ = false;
  std::optional<core::CoreError> read_error_;
  std::optional<core::CoreError> start_error_;
  std::thread reader_;
  std::vector<std::thread> workers_;
};

}  // namespace detail

template <class T>
StoreResult<void> map_stored_pages(const StoredPageSource& source,
                                   const std::function<StoreResult<T>(const StoredPage& page)>& work,
                                   const std::function<bool(T result)>& take, unsigned threads,
                                   std::size_t pages_per_batch) {
  detail::PagePipeline<T> pipeline(source, work, std::max(threads, 1u), pages_per_batch);
  if (const auto& not_started = pipeline.start_error()) return core::fail(*not_started);
  while (auto batch = pipeline.next()) {
    for (T& result : batch->results) {
      if (!take(std::move(result))) return {};
    }
    if (batch->error) return core::fail(std::move(*batch->error));
  }
  if (auto error = pipeline.read_error()) return core::fail(std::move(*error));
  return {};
}

}  // namespace quarnel::store
