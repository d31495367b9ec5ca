// PagePipeline: fetched pages on their way from the connections to the
// writer. Their processing runs on at most `width` pool threads at once, so
// the connections keep fetching while pages are parsed and checked. At most
// `capacity` pages are between their hand-off and the writer: a connection
// whose page finds no room waits, so fetching stops while processing falls
// behind and memory stays bounded. Pages reach the frontier and the writer in
// the order they were handed on, whatever order their processing ends in, so
// URL ids and row order do not depend on which page was parsed faster.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "core/async/channel.h"
#include "core/async/semaphore.h"

namespace quarnel::crawler {

class PagePipeline {
 public:
  PagePipeline(std::size_t width, std::size_t capacity);
  PagePipeline(const PagePipeline&) = delete;
  PagePipeline& operator=(const PagePipeline&) = delete;

  // One page's place, from its hand-off until it has reached the writer or
  // been abandoned; it counts against the capacity until then.
  class Place {
   public:
    Place() = default;
    Place(Place&&) noexcept = default;
    Place& operator=(Place&&) noexcept;
    ~Place() { finish(); }

    // Ends when every page handed on before this one has finished.
    core::async::Awaitable<void> turn();
    // This page has reached the writer (or is abandoned): the next one may
    // go, and its room is free. Idempotent.
    void finish();

   private:
    friend class PagePipeline;
    core::async::Semaphore::Permit room_;
    std::shared_ptr<core::async::Channel<bool>> previous_;
    std::shared_ptr<core::async::Channel<bool>> own_;
  };

  // Waits for room, then takes the next place in the order.
  core::async::Awaitable<Place> admit();
  // A processing thread for one page; released with the permit.
  core::async::Awaitable<core::async::Semaphore::Permit> processing() { return width_.acquire_permit(); }

  // Pages handed on and not yet finished.
  std::size_t in_flight() const { return capacity_ - room_.available(); }
  std::size_t width() const { return width_count_; }
  std::size_t capacity() const { return capacity_; }

 private:
  const std::size_t width_count_;
  const std::size_t capacity_;
  core::async::Semaphore width_;
  core::async::Semaphore room_;
  std::mutex order_mutex_;
  // Closed when the page handed on last has finished.
  std::shared_ptr<core::async::Channel<bool>> last_;
};

// Pages processed at once for `configured` (0: one per processor core).
std::size_t processing_width(std::size_t configured);

}  // namespace quarnel::crawler
