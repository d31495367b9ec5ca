#include "plugins/shared_page_walk.h"

#include <algorithm>

#include "core/async/thread_start.h"
#include "store/records_with_links.h"

namespace quarnel::plugins {

SharedPageWalk::SharedPageWalk(store::CrawlFile* file, std::size_t seats, unsigned threads, std::size_t skip,
                               Clock clock)
    : file_(file),
      threads_(std::max(threads, 1u)),
      skip_(skip),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      seats_(seats) {}

SharedPageWalk::~SharedPageWalk() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (reader_.joinable()) reader_.join();
}

std::size_t SharedPageWalk::needed_from() const {
  std::size_t first = window_first_ + window_.size();
  for (const Seat& s : seats_) {
    if (s.state == SeatState::waiting || s.state == SeatState::walking) first = std::min(first, s.next);
  }
  return first;
}

bool SharedPageWalk::anyone_left() const {
  return std::any_of(seats_.begin(), seats_.end(),
                     [](const Seat& s) { return s.state == SeatState::waiting || s.state == SeatState::walking; });
}

bool SharedPageWalk::drop_seats_behind(std::chrono::steady_clock::time_point now) {
  const std::size_t end = window_first_ + window_.size();
  const bool someone_waits = std::any_of(seats_.begin(), seats_.end(), [&](const Seat& s) {
    return s.state == SeatState::walking && s.next == end;
  });
  if (!someone_waits) return false;
  bool dropped = false;
  for (Seat& s : seats_) {
    if (s.state == SeatState::walking && end - s.next >= kWindowBatches && now - s.progressed >= kStall) {
      s.state = SeatState::behind;
      dropped = true;
    }
  }
  if (dropped) release_passed();
  return dropped;
}

void SharedPageWalk::release_passed() {
  const std::size_t first = needed_from();
  while (!window_.empty() && window_first_ < first) {
    window_.pop_front();
    ++window_first_;
  }
}

std::size_t SharedPageWalk::left_behind() const {
  std::lock_guard lock(mutex_);
  return left_behind_;
}

void SharedPageWalk::leave(std::size_t seat) {
  {
    std::lock_guard lock(mutex_);
    if (seat >= seats_.size()) return;
    seats_[seat].state = SeatState::gone;
    release_passed();
  }
  changed_.notify_all();
}

void SharedPageWalk::pump() {
  auto batch = std::make_shared<Batch>();
  // Hands the batch to the seats once the window has room; false to stop.
  auto publish = [&]() -> bool {
    std::unique_lock lock(mutex_);
    auto grace_ends = clock_() + kJoinGrace;
    for (;;) {
      if (stop_ || !anyone_left()) return false;
      if (window_first_ + window_.size() - needed_from() < kWindowBatches) break;
      const auto now = clock_();
      if (drop_seats_behind(now)) {
        changed_.notify_all();
        continue;
      }
      // Woken by a seat's progress, or in time to see a seat stall.
      const std::chrono::steady_clock::duration until_grace = grace_ends - now;
      changed_.wait_for(lock, std::clamp<std::chrono::steady_clock::duration>(until_grace, {}, kStall));
      if (clock_() >= grace_ends) {
        // Seats that have not begun by now read the crawl themselves later.
        for (Seat& s : seats_) {
          if (s.state == SeatState::waiting) s.state = SeatState::gone;
        }
        release_passed();
        grace_ends = clock_() + kJoinGrace;
      }
    }
    window_.push_back(std::move(batch));
    lock.unlock();
    changed_.notify_all();
    batch = std::make_shared<Batch>();
    batch->records.reserve(kPagesPerBatch);
    batch->links.reserve(kPagesPerBatch);
    return true;
  };
  batch->records.reserve(kPagesPerBatch);
  batch->links.reserve(kPagesPerBatch);
  std::size_t skip = skip_;
  auto read = store::records_with_links(*file_, threads_, [&](core::PageRecord& record, std::vector<core::Link>& links) {
    if (skip > 0) {
      --skip;
      return true;
    }
    batch->records.push_back(std::move(record));
    batch->links.push_back(std::move(links));
    return batch->records.size() < kPagesPerBatch || publish();
  });
  if (read && !batch->records.empty()) publish();
  {
    std::lock_guard lock(mutex_);
    if (!read) error_ = std::move(read).error();
    finished_ = true;
  }
  changed_.notify_all();
}

store::StoreResult<SharedPageWalk::End> SharedPageWalk::walk_alone(std::size_t skip, const Visit& visit) {
  // The slow seat's hook is what the others wait for at the end: its own
  // stream reads the links and decodes the records on threads beside it,
  // as the shared one did. Waiting for it is the hook's own time.
  SharedPageWalk own(file_, 1, threads_, skip, clock_);
  auto ended = own.walk(0, visit, nullptr);
  return ended ? std::move(*ended) : store::StoreResult<End>(core::fail(core::CoreError::storage("no crawl file")));
}

std::optional<store::StoreResult<SharedPageWalk::End>> SharedPageWalk::walk(std::size_t seat, const Visit& visit,
                                                                             const Waited& waited) {
  {
    std::unique_lock lock(mutex_);
    if (!file_ || seat >= seats_.size() || seats_[seat].state != SeatState::waiting) return std::nullopt;
    seats_[seat].state = SeatState::walking;
    seats_[seat].progressed = clock_();
    if (!started_) {
      started_ = true;
      auto reader = core::async::start_thread("the shared page read", [this] { pump(); });
      if (reader) {
        reader_ = std::move(*reader);
      } else {
        // No stream will come: every seat, waiting now or later, is told
        // the read failed, as when the read itself fails.
        error_ = core::CoreError::other(std::move(reader).error());
        finished_ = true;
        lock.unlock();
        changed_.notify_all();
      }
    }
  }
  // Whatever ends the walk, a callback's exception included, the stream
  // stops waiting for this seat.
  struct Leave {
    SharedPageWalk& walk;
    std::size_t seat;
    ~Leave() { walk.leave(seat); }
  } leave_on_exit{*this, seat};
  for (;;) {
    std::shared_ptr<const Batch> batch;
    std::optional<std::size_t> alone_from;
    {
      std::unique_lock lock(mutex_);
      Seat& s = seats_[seat];
      bool told = false;
      for (;;) {
        if (s.state == SeatState::behind) {
          alone_from = s.next * kPagesPerBatch;
          ++left_behind_;
          break;
        }
        if (s.next < window_first_ + window_.size()) {
          batch = window_[s.next - window_first_];
          break;
        }
        if (finished_) {
          if (error_) return store::StoreResult<End>(core::fail(*error_));
          return store::StoreResult<End>(End::done);
        }
        // The stream may be full of batches a slower seat has not read:
        // the reader is told, once, that this seat waits.
        if (!told) {
          told = true;
          changed_.notify_all();
        }
        const auto since = clock_();
        changed_.wait(lock);
        if (waited) waited(clock_() - since);
      }
    }
    if (alone_from) return walk_alone(*alone_from, visit);
    for (std::size_t i = 0; i < batch->records.size(); ++i) {
      if (!visit(batch->records[i], batch->links[i])) return store::StoreResult<End>(End::stopped);
    }
    {
      std::lock_guard lock(mutex_);
      ++seats_[seat].next;
      seats_[seat].progressed = clock_();
      release_passed();
    }
    changed_.notify_all();
  }
}

}  // namespace quarnel::plugins
