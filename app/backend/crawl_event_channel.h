// The crawl-event stream of the desktop: an unbounded channel from any
// number of senders (the backend's tasks) to its one reader (the crawl
// screen), which polls it from the UI thread. Sending never waits; a
// receiver that is gone makes sends vanish; once every sender is gone the
// receiver reports the channel closed after the last event.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "crawler/crawl_state.h"

namespace quarnel::app {

using crawler::CrawlEvent;

namespace detail {
struct CrawlEventQueue;
}

class CrawlEventSender {
 public:
  CrawlEventSender(const CrawlEventSender& other);
  CrawlEventSender& operator=(const CrawlEventSender& other);
  CrawlEventSender(CrawlEventSender&&) noexcept = default;
  CrawlEventSender& operator=(CrawlEventSender&& other) noexcept;
  ~CrawlEventSender();

  // False when the receiver is gone (the event is dropped).
  bool send(CrawlEvent event) const;

 private:
  friend std::pair<class CrawlEventSender, class CrawlEventReceiver> crawl_event_channel();
  explicit CrawlEventSender(std::shared_ptr<detail::CrawlEventQueue> queue);
  void release();
  std::shared_ptr<detail::CrawlEventQueue> queue_;
};

class CrawlEventReceiver {
 public:
  // A receiver whose senders are all gone already: it yields nothing.
  CrawlEventReceiver();
  CrawlEventReceiver(CrawlEventReceiver&&) noexcept = default;
  CrawlEventReceiver& operator=(CrawlEventReceiver&& other) noexcept;
  CrawlEventReceiver(const CrawlEventReceiver&) = delete;
  CrawlEventReceiver& operator=(const CrawlEventReceiver&) = delete;
  ~CrawlEventReceiver();

  std::optional<CrawlEvent> try_receive();
  // Everything waiting, oldest first.
  std::vector<CrawlEvent> drain();
  // Every sender is gone and nothing is waiting.
  bool closed() const;

 private:
  friend std::pair<class CrawlEventSender, class CrawlEventReceiver> crawl_event_channel();
  explicit CrawlEventReceiver(std::shared_ptr<detail::CrawlEventQueue> queue);
  void release();
  std::shared_ptr<detail::CrawlEventQueue> queue_;
};

std::pair<CrawlEventSender, CrawlEventReceiver> crawl_event_channel();

}  // namespace quarnel::app
