#include "crawler/page_pipeline.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

namespace quarnel::crawler {

PagePipeline::PagePipeline(core::async::BlockingPool& pool, std::size_t width, std::size_t capacity)
    : capacity_(std::max({capacity, width, std::size_t{1}})), lane_(pool, width), room_(capacity_) {}

PagePipeline::Place::Place(Place&& other) noexcept
    : pipeline_(other.pipeline_), turn_(other.turn_), room_(std::move(other.room_)) {
  other.pipeline_ = nullptr;
}

PagePipeline::Place& PagePipeline::Place::operator=(Place&& other) noexcept {
  if (this != &other) {
    finish();
    pipeline_ = other.pipeline_;
    turn_ = other.turn_;
    room_ = std::move(other.room_);
    other.pipeline_ = nullptr;
  }
  return *this;
}

PagePipeline::Slot* PagePipeline::slot_locked(std::uint64_t turn) {
  if (turn < first_turn_ || turn - first_turn_ >= slots_.size()) return nullptr;
  return &slots_[turn - first_turn_];
}

bool PagePipeline::done_locked(std::uint64_t turn) {
  const Slot* slot = slot_locked(turn);
  return !slot || slot->state == SlotState::done;
}

void PagePipeline::drop_done_locked() {
  while (!slots_.empty() && slots_.front().state == SlotState::done) {
    slots_.pop_front();
    ++first_turn_;
  }
}

core::async::Awaitable<void> PagePipeline::Place::hand_on(Step step) {
  if (!pipeline_) co_return;
  PagePipeline& pipeline = *pipeline_;
  const std::uint64_t turn = turn_;
  {
    std::lock_guard lock(pipeline.order_.mutex());
    if (Slot* slot = pipeline.slot_locked(turn)) {
      slot->step = std::move(step);
      slot->state = SlotState::ready;
    }
  }
  auto mine = [&pipeline, turn] {
    return pipeline.done_locked(turn) || (turn == pipeline.first_turn_ && !pipeline.draining_);
  };
  bool drains = false;
  for (;;) {
    {
      std::lock_guard lock(pipeline.order_.mutex());
      if (pipeline.done_locked(turn)) break;
      if (turn == pipeline.first_turn_ && !pipeline.draining_) {
        pipeline.draining_ = true;
        drains = true;
        break;
      }
    }
    (void)co_await pipeline.order_.wait(mine);
  }
  if (drains) {
    // Whatever ends the drain early (a cancellation before it began, a step
    // that failed), the next in line may drain once this one has let go.
    struct LetGo {
      PagePipeline* pipeline;
      ~LetGo() {
        if (!pipeline) return;
        std::lock_guard lock(pipeline->order_.mutex());
        pipeline->draining_ = false;
        pipeline->order_.wake_ready_locked();
      }
    } let_go{&pipeline};
    co_await pipeline.drain();
    let_go.pipeline = nullptr;  // the drain let go itself
  }
  finish();
}

core::async::Awaitable<void> PagePipeline::drain() {
  for (;;) {
    Step step;
    std::uint64_t turn = 0;
    {
      std::lock_guard lock(order_.mutex());
      drop_done_locked();
      if (slots_.empty() || slots_.front().state != SlotState::ready) {
        draining_ = false;
        // A place abandoned meanwhile may have left a ready one first.
        order_.wake_ready_locked();
        co_return;
      }
      turn = first_turn_;
      slots_.front().state = SlotState::running;
      step = std::move(slots_.front().step);
    }
    std::exception_ptr failure;
    try {
      co_await step();
    } catch (...) {
      failure = std::current_exception();
    }
    step = nullptr;
    {
      std::lock_guard lock(order_.mutex());
      if (Slot* slot = slot_locked(turn)) slot->state = SlotState::done;
      drop_done_locked();
      order_.wake_ready_locked();  // the step's own place
    }
    if (failure) std::rethrow_exception(failure);
  }
}

void PagePipeline::Place::finish() {
  if (PagePipeline* pipeline = pipeline_) {
    pipeline_ = nullptr;
    Step dropped;
    {
      std::lock_guard lock(pipeline->order_.mutex());
      // A running step is the drain's to end.
      if (Slot* slot = pipeline->slot_locked(turn_); slot && slot->state != SlotState::running) {
        slot->state = SlotState::done;
        dropped = std::move(slot->step);
      }
      pipeline->drop_done_locked();
      pipeline->order_.wake_ready_locked();
    }
  }
  room_.reset();
}

core::async::Awaitable<PagePipeline::Place> PagePipeline::admit() {
  Place place;
  place.room_ = co_await room_.acquire_permit();
  {
    std::lock_guard lock(order_.mutex());
    place.turn_ = first_turn_ + slots_.size();
    slots_.emplace_back();
  }
  place.pipeline_ = this;
  co_return place;
}

std::size_t processing_width(std::size_t configured) {
  if (configured != 0) return configured;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // The crawl's own busy threads keep cores of their own: the connections'
  // and above all the store lane's, through which every page passes one
  // after another, and which pages processed on every core would starve.
  const std::size_t kept = std::min<std::size_t>(3, cores / 4);
  return cores - kept;
}

}  // namespace quarnel::crawler
