// ServiceEvent: what the service tells its front ends without being asked,
// on one broadcast of 4096 events; each open crawl has, besides, a broadcast
// of its engine events (8192). A receiver that falls behind loses the oldest
// events and is told how many.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/async/broadcast.h"
#include "analysis/site/crawl_comparison.h"
#include "core/json/value.h"
#include "crawler/crawl_state.h"
#include "service/browser/browser_support.h"
#include "mirror/events.h"
#include "service/mirror/mirror_jobs.h"

namespace quarnel::service {

namespace event {
struct Crawl {
  std::string crawl_id;
  crawler::CrawlEvent event;
};
struct CrawlOpened {
  std::string crawl_id;
};
struct CrawlClosed {
  std::string crawl_id;
};
struct Mirror {
  std::string job_id;
  mirror::MirrorEvent event;
};
// The job's final record, once it is recorded and saved; large, so it
// travels behind a pointer.
struct MirrorFinished {
  std::string job_id;
  std::shared_ptr<const MirrorJob> job;
};
struct BrowserDownload {
  DownloadStatus status;
};
struct ScheduleStarted {
  std::string schedule_id;
};
struct ScheduleFinished {
  std::string schedule_id;
  std::string message;
  std::optional<analysis::ChangeSummary> changes;  // when the run made one
  bool ok = false;
};
struct SettingsChanged {};
}  // namespace event

using ServiceEvent =
    std::variant<event::Crawl, event::CrawlOpened, event::CrawlClosed, event::Mirror,
                 event::MirrorFinished, event::BrowserDownload, event::ScheduleStarted,
                 event::ScheduleFinished, event::SettingsChanged>;

inline constexpr std::size_t kServiceEventCapacity = 4096;
inline constexpr std::size_t kCrawlEventCapacity = 8192;

using ServiceEventReceiver = core::async::Broadcast<ServiceEvent>::Receiver;
using CrawlEventReceiver = core::async::Broadcast<crawler::CrawlEvent>::Receiver;

}  // namespace quarnel::service
