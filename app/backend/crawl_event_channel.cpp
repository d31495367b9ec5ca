/*
 * Passes crawl events through one mutex-guarded deque that the senders and the receiver share by
 * shared_ptr. The queue counts its live senders and keeps a flag for its receiver; both handles
 * sign off in release, which their destructors and move assignments call. Events outlive the
 * sender that queued them, but the receiver's release discards whatever still waits.
 */
#include "app/backend/crawl_event_channel.h"

namespace quarnel::app {

namespace detail {
struct CrawlEventQueue {
  std::mutex mutex;
  std::deque<CrawlEvent> events;
  std::size_t senders = 0;
  bool receiver = true;
};
}  // namespace detail

// Copies delegate here and so are counted; a move takes over the existing count and leaves a null
// queue_ behind, for which release subtracts nothing.
CrawlEventSender::CrawlEventSender(std::shared_ptr<detail::CrawlEventQueue> queue) : queue_(std::move(queue)) {
  std::lock_guard lock(queue_->mutex);
  ++queue_->senders;
}

CrawlEventSender::CrawlEventSender(const CrawlEventSender& other) : CrawlEventSender(other.queue_) {}

CrawlEventSender& CrawlEventSender::operator=(const CrawlEventSender& other) {
  if (this != &other) {
    // The copy registers before this sender signs off, and its count passes on with queue_. With
    // two senders on one queue the count goes 2, 3, 2.
    CrawlEventSender copy(other);
    release();
    queue_ = std::move(copy.queue_);
  }
  return *this;
}

CrawlEventSender& CrawlEventSender::operator=(CrawlEventSender&& other) noexcept {
  if (this != &other) {
    release();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

CrawlEventSender::~CrawlEventSender() { release(); }

// Leaves queue_ in place, so the caller must replace or destroy it next; a second call would
// subtract twice.
void CrawlEventSender::release() {
  if (!queue_) return;  // moved from
  std::lock_guard lock(queue_->mutex);
  --queue_->senders;
}

bool CrawlEventSender::send(CrawlEvent event) const {
  if (!queue_) return false;
  std::lock_guard lock(queue_->mutex);
  if (!queue_->receiver) return false;
  queue_->events.push_back(std::move(event));
  return true;
}

CrawlEventReceiver::CrawlEventReceiver() : queue_(std::make_shared<detail::CrawlEventQueue>()) {}

CrawlEventReceiver::CrawlEventReceiver(std::shared_ptr<detail::CrawlEventQueue> queue) : queue_(std::move(queue)) {}

CrawlEventReceiver& CrawlEventReceiver::operator=(CrawlEventReceiver&& other) noexcept {
  if (this != &other) {
    release();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

CrawlEventReceiver::~CrawlEventReceiver() { release(); }

void CrawlEventReceiver::release() {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  queue_->receiver = false;
  queue_->events.clear();
}

std::optional<CrawlEvent> CrawlEventReceiver::try_receive() {
  if (!queue_) return std::nullopt;
  std::lock_guard lock(queue_->mutex);
  if (queue_->events.empty()) return std::nullopt;
  CrawlEvent event = std::move(queue_->events.front());
  queue_->events.pop_front();
  return event;
}

std::vector<CrawlEvent> CrawlEventReceiver::drain() {
  std::deque<CrawlEvent> taken;
  if (!queue_) return {};
  {
    std::lock_guard lock(queue_->mutex);
    // Swapping keeps the lock short: the events are moved into the vector after it is released,
    // without holding up senders.
    taken.swap(queue_->events);
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

bool CrawlEventReceiver::closed() const {
  if (!queue_) return true;
  std::lock_guard lock(queue_->mutex);
  return queue_->senders == 0 && queue_->events.empty();
}

std::pair<CrawlEventSender, CrawlEventReceiver> crawl_event_channel() {
  auto queue = std::make_shared<detail::CrawlEventQueue>();
  return {CrawlEventSender(queue), CrawlEventReceiver(queue)};
}

}  // namespace quarnel::app
