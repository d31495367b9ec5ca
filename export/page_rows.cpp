#include "export/page_rows.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "store/page_blob.h"

namespace quarnel::exporting {

WriteStatus map_page_rows(store::CrawlReader& reader, const PageRowMap& map, const RowSink& sink) {
  WriteStatus status;
  auto walked = reader.all_page_records([&](const core::PageRecord& record) {
    if (auto row = map(record)) status = sink(std::move(*row));
    return status.ok();
  });
  if (!status) return status;
  if (!walked) return core::fail(std::move(walked).error());
  return {};
}

namespace {

constexpr std::size_t kBatchRecords = 256;

struct Batch {
  std::vector<std::vector<std::uint8_t>> blobs;
  std::vector<std::optional<Row>> rows;
  std::optional<core::CoreError> error;  // the first record that did not decode
  bool done = false;
};

// Reader thread -> workers -> the caller, batches kept in reading order.
class Pipeline {
 public:
  Pipeline(const PageBlobSource& blobs, const PageBlobDecoder& decode, const PageRowMap& map, unsigned threads)
      : blobs_(blobs), decode_(decode), map_(map), max_in_flight_(2 * static_cast<std::size_t>(threads) + 2) {
    reader_ = std::thread([this] { read(); });
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
  }

  ~Pipeline() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    space_.notify_all();
    work_ready_.notify_all();
    reader_.join();
    for (std::thread& t : workers_) t.join();
  }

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
      batch->blobs.reserve(kBatchRecords);
      return true;
    };
    batch->blobs.reserve(kBatchRecords);
    auto walked = blobs_([&](std::vector<std::uint8_t> blob) {
      batch->blobs.push_back(std::move(blob));
      return batch->blobs.size() < kBatchRecords || push();
    });
    if (walked && !batch->blobs.empty()) push();
    std::lock_guard lock(mutex_);
    if (!walked) read_error_ = std::move(walked).error();
    read_done_ = true;
    work_ready_.notify_all();
    done_ready_.notify_all();
  }

  void work() {
    for (;;) {
      std::shared_ptr<Batch> batch;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [&] { return stop_ || !work_.empty() || read_done_; });
        if (stop_ || work_.empty()) return;
        batch = std::move(work_.front());
        work_.pop_front();
      }
      batch->rows.reserve(batch->blobs.size());
      for (const auto& blob : batch->blobs) {
        auto record = decode_(blob);
        if (!record) {
          batch->error = std::move(record).error();
          break;
        }
        batch->rows.push_back(map_(*record));
      }
      batch->blobs.clear();
      batch->blobs.shrink_to_fit();
      {
        std::lock_guard lock(mutex_);
        batch->done = true;
      }
      done_ready_.notify_all();
    }
  }

  const PageBlobSource& blobs_;
  const PageBlobDecoder& decode_;
  const PageRowMap& map_;
  const std::size_t max_in_flight_;
  std::mutex mutex_;
  std::condition_variable space_, work_ready_, done_ready_;
  std::deque<std::shared_ptr<Batch>> order_;  // in reading order, until the caller takes them
  std::deque<std::shared_ptr<Batch>> work_;
  bool read_done_ = false;
  bool stop_ = false;
  std::optional<core::CoreError> read_error_;
  std::thread reader_;
  std::vector<std::thread> workers_;
};

}  // namespace

WriteStatus map_page_rows(store::CrawlFile& file, const PageRowMap& map, const RowSink& sink, unsigned threads) {
  const PageBlobSource blobs = [&file](const std::function<bool(std::vector<std::uint8_t>)>& visitor) {
    return file.all_page_blobs(visitor);
  };
  return map_page_rows(blobs, map, sink, threads);
}

WriteStatus map_page_rows(const PageBlobSource& blobs, const PageRowMap& map, const RowSink& sink,
                          unsigned threads) {
  const PageBlobDecoder decode = [](std::span<const std::uint8_t> blob) { return store::decode_page_record(blob); };
  return map_page_rows(blobs, decode, map, sink, threads);
}

WriteStatus map_page_rows(const PageBlobSource& blobs, const PageBlobDecoder& decode, const PageRowMap& map,
                          const RowSink& sink, unsigned threads) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  Pipeline pipeline(blobs, decode, map, threads);
  while (std::shared_ptr<Batch> batch = pipeline.next()) {
    for (std::optional<Row>& row : batch->rows) {
      if (!row) continue;
      if (auto s = sink(std::move(*row)); !s) return s;
    }
    if (batch->error) return core::fail(std::move(*batch->error));
  }
  if (auto error = pipeline.read_error()) return core::fail(std::move(*error));
  return {};
}

}  // namespace quarnel::exporting
