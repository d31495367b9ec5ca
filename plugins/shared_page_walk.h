// SharedPageWalk: one read of a crawl's pages for the crawl-end hooks of
// several plug-ins. The hooks run at the same time, each on its own thread
// (its seat); the first each_page of each seat is served from one stream of
// records and links that is read once and decoded on many threads
// (store::records_with_links), instead of every hook reading and decoding
// the whole crawl for itself. Every seat sees the same records and links,
// in the same order, as its own read would give.
//
// The stream is read on a thread of its own once the first seat begins its
// walk, and runs at most kWindowBatches batches ahead of the slowest seat
// still in it, so memory stays flat however large the crawl. A seat that
// only reads slower keeps the stream: the pass waits for its slowest hook in
// any case, and its pages are best read once for all. A stalled seat never
// holds the others back: once a seat waits for a batch the window has no
// room for, the seats a whole window behind it that have read nothing for
// kStall leave the stream and go on alone from the page they reached, on a
// stream of their own (read and decoded beside the hook, not by it). A seat
// that has not begun its walk while
// the others wait for it longer than a grace period is left behind, and so
// is any later walk of a seat: those read the crawl themselves (`walk`
// answers nullopt). Time a seat spends waiting for the stream is handed to
// `waited`, so that the hook is not charged for another hook's slowness.
// When the stream's thread cannot start, every seat's walk fails with the
// reason, as when the read fails: none waits for a stream that never comes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/records/link.h"
#include "core/records/page_record.h"
#include "store/store_error.h"

namespace quarnel::store {
class CrawlFile;
}

namespace quarnel::plugins {

class SharedPageWalk {
 public:
  static constexpr std::size_t kWindowBatches = 8;
  static constexpr std::size_t kPagesPerBatch = 32;
  static constexpr std::chrono::milliseconds kJoinGrace{500};
  static constexpr std::chrono::milliseconds kStall{1000};

  enum class End { done, stopped };

  // What the walk reads the time from (the steady clock unless a test
  // drives it); every decision on stalls and grace periods follows it.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Without a crawl file every walk answers nullopt. `threads` decode; the
  // stream begins at the `skip`th page.
  SharedPageWalk(store::CrawlFile* file, std::size_t seats, unsigned threads, std::size_t skip = 0,
                 Clock clock = {});
  ~SharedPageWalk();
  SharedPageWalk(const SharedPageWalk&) = delete;
  SharedPageWalk& operator=(const SharedPageWalk&) = delete;

  using Visit = std::function<bool(const core::PageRecord&, const std::vector<core::Link>&)>;
  using Waited = std::function<void(std::chrono::steady_clock::duration)>;
  // Seat `seat`'s walk over the shared read: `visit` with every page until
  // it answers false; `waited` with each stretch of time the seat spent
  // waiting for the stream. A failure of the read comes after the pages read
  // before it. Nullopt: the seat cannot walk the shared read.
  std::optional<store::StoreResult<End>> walk(std::size_t seat, const Visit& visit, const Waited& waited);
  // The seat's hook has ended: the stream no longer waits for it.
  void leave(std::size_t seat);
  // How many seats have stalled, left the stream and read the rest of the
  // crawl on a stream of their own: each a second read of the crawl.
  std::size_t left_behind() const;

 private:
  struct Batch {
    std::vector<core::PageRecord> records;
    std::vector<std::vector<core::Link>> links;
  };
  // behind: fell a window behind and reads the rest alone.
  enum class SeatState { waiting, walking, behind, gone };
  struct Seat {
    SeatState state = SeatState::waiting;
    std::size_t next = 0;  // index of the next batch it reads
    std::chrono::steady_clock::time_point progressed{};  // when it began or last took a batch
  };

  void pump();
  // The index of the first batch some seat still needs (held: waiting or walking seats).
  std::size_t needed_from() const;
  void release_passed();
  bool anyone_left() const;
  // Under the lock, with the window full: when a walking seat waits for the
  // next batch, the seats a whole window behind it that have stalled leave
  // the stream.
  bool drop_seats_behind(std::chrono::steady_clock::time_point now);
  // The pages from the `skip`th on, for this seat alone.
  store::StoreResult<End> walk_alone(std::size_t skip, const Visit& visit);

  store::CrawlFile* const file_;
  const unsigned threads_;
  const std::size_t skip_;
  const Clock clock_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seat> seats_;
  std::deque<std::shared_ptr<const Batch>> window_;
  std::size_t window_first_ = 0;  // index of window_.front()
  bool started_ = false;
  bool finished_ = false;  // the stream has ended: no batch comes after the window
  bool stop_ = false;
  std::size_t left_behind_ = 0;
  std::optional<core::CoreError> error_;  // the read's failure, after the last batch
  std::thread reader_;
};

}  // namespace quarnel::plugins
