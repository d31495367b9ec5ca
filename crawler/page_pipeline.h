// PagePipeline: fetched pages on their way from the connections to the
// writer. Their processing runs on at most `width` pool threads at once, so
// the connections keep fetching while pages are parsed and checked; a thread
// that ends one page goes straight on to the next waiting, unless other work
// waits for the pool. At most
// `capacity` pages are between their hand-off and the writer: a connection
// whose page finds no room waits, so fetching stops while processing falls
// behind and memory stays bounded. Pages reach the frontier and the writer in
// the order they were handed on, whatever order their processing ends in, so
// URL ids and row order do not depend on which page was parsed faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "core/async/blocking_pool.h"
#include "core/async/pool_lane.h"
#include "core/async/semaphore.h"
#include "core/async/wait_list.h"

namespace quarnel::crawler {

class PagePipeline {
 public:
  PagePipeline(core::async::BlockingPool& pool, std::size_t width, std::size_t capacity);
  PagePipeline(const PagePipeline&) = delete;
  PagePipeline& operator=(const PagePipeline&) = delete;

  // What one page does at its turn (its frontier offer and its hand-off to
  // the writer). It must own what it uses: another page's task may run it.
  using Step = std::function<core::async::Awaitable<void>()>;

  // One page's place, from its hand-off until it has reached the writer or
  // been abandoned; it counts against the capacity until then.
  class Place {
   public:
    Place() = default;
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;
    ~Place() { finish(); }

    // Runs `step` once every page handed on before this one has had its step
    // or been abandoned, and ends when it has run. The task still handing on
    // the page before runs it, and those after it that are ready, one after
    // another: pages whose processing is done do not wait a turn of the event
    // loop each, one behind the other. At most once a place.
    core::async::Awaitable<void> hand_on(Step step);
    // Frees the room; a step not yet begun is dropped and the pages after
    // this one go on without it. Idempotent.
    void finish();

   private:
    friend class PagePipeline;
    PagePipeline* pipeline_ = nullptr;
    std::uint64_t turn_ = 0;
    core::async::Semaphore::Permit room_;
  };

  // Waits for room, then takes the next place in the order.
  core::async::Awaitable<Place> admit();
  // Runs one page's processing on the pipeline's threads (see run_blocking);
  // a page stopped before its turn on them is not processed.
  template <class F>
  auto process(F job) {
    return core::async::run_blocking(lane_, std::move(job));
  }

  // Pages handed on and not yet finished.
  std::size_t in_flight() const { return capacity_ - room_.available(); }
  std::size_t width() const { return lane_.width(); }
  std::size_t capacity() const { return capacity_; }

 private:
  enum class SlotState { waiting, ready, running, done };
  struct Slot {
    SlotState state = SlotState::waiting;
    Step step;
  };

  // Under the order list's mutex.
  Slot* slot_locked(std::uint64_t turn);
  bool done_locked(std::uint64_t turn);
  void drop_done_locked();
  // Runs the steps from the oldest place on while they are ready, and lets
  // go of the drain when none is; a failure leaves that to the caller.
  core::async::Awaitable<void> drain();

  const std::size_t capacity_;
  core::async::PoolLane lane_;
  core::async::Semaphore room_;
  // Its mutex guards the slots, the first slot's turn and `draining_`; the
  // places' tasks wait on it for their turn or their step's end.
  core::async::WaitList order_;
  std::deque<Slot> slots_;  // from the oldest place not yet done
  std::uint64_t first_turn_ = 0;
  bool draining_ = false;
};

// Pages processed at once for `configured` (0: one per processor core, less
// up to three that the crawl's other threads keep: a quarter of them).
std::size_t processing_width(std::size_t configured);

}  // namespace quarnel::crawler
