#include "crawler/page_pipeline.h"

#include <algorithm>
#include <thread>

namespace quarnel::crawler {

PagePipeline::PagePipeline(std::size_t width, std::size_t capacity)
    : width_count_(std::max<std::size_t>(width, 1)),
      capacity_(std::max(capacity, width_count_)),
      width_(width_count_),
      room_(capacity_) {}

PagePipeline::Place& PagePipeline::Place::operator=(Place&& other) noexcept {
  if (this != &other) {
    finish();
    room_ = std::move(other.room_);
    previous_ = std::move(other.previous_);
    own_ = std::move(other.own_);
  }
  return *this;
}

core::async::Awaitable<void> PagePipeline::Place::turn() {
  if (!previous_) co_return;
  // Nothing is ever sent: the channel closes when that page finishes.
  (void)co_await previous_->receive();
  previous_.reset();
}

void PagePipeline::Place::finish() {
  previous_.reset();
  if (own_) {
    own_->close();
    own_.reset();
  }
  room_.reset();
}

core::async::Awaitable<PagePipeline::Place> PagePipeline::admit() {
  Place place;
  place.room_ = co_await room_.acquire_permit();
  place.own_ = std::make_shared<core::async::Channel<bool>>(1);
  {
    std::lock_guard lock(order_mutex_);
    place.previous_ = std::move(last_);
    last_ = place.own_;
  }
  co_return place;
}

std::size_t processing_width(std::size_t configured) {
  if (configured != 0) return configured;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores != 0 ? cores : 1;
}

}  // namespace quarnel::crawler
