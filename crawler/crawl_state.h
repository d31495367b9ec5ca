// The crawl's state, control orders, progress snapshot and event stream, as
// the service and the front ends see them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "store/meta.h"

namespace quarnel::crawler {

// Stored in the crawl file as its text.
using store::CrawlState;

// The order to the dispatch loops; never stored.
enum class CrawlControl : std::uint8_t { run, pause, stop };

struct CrawlProgress {
  std::uint64_t crawled = 0;
  std::uint64_t queued = 0;
  std::uint64_t errors = 0;
  double urls_per_sec = 0;
  double elapsed_secs = 0;
  std::uint64_t memory_bytes = 0;
  std::uint64_t db_bytes = 0;
  std::uint64_t active_threads = 0;

  friend bool operator==(const CrawlProgress&, const CrawlProgress&) = default;
};

namespace event {
struct StateChanged {
  CrawlState state;
};
struct Progress {
  CrawlProgress progress;
};
struct PageCrawled {
  std::string url;
  std::uint16_t status = 0;
};
struct AnalysisProgress {
  std::string phase;
  float percent = 0;
};
}  // namespace event

// Why a crawl failed, as a code a front end words in its own language; the
// engine's sentence beside it is for the log.
enum class FailureCause : std::uint8_t { unspecified, storage, file_lost, worker, analysis };
// "storage", "file_lost", "worker", "analysis"; empty for unspecified.
std::string_view failure_cause_name(FailureCause cause);
struct Failure {
  FailureCause cause = FailureCause::unspecified;
  // The operating system's error behind it, when one is known.
  std::error_code system{};
  friend bool operator==(const Failure&, const Failure&) = default;
};

namespace event {
struct Log {
  std::string level;  // "info", "warn" or "error"
  std::string message;
  // For an "error" that fails the crawl: why, as a code.
  Failure failure{};
};
}  // namespace event

// The variant index is the event's fixed tag.
using CrawlEvent = std::variant<event::StateChanged, event::Progress, event::PageCrawled,
                                event::AnalysisProgress, event::Log>;

// Fixed timing and batch figures of one crawl.
struct EngineTuning {
  std::optional<std::uint64_t> per_depth_limit;
  std::chrono::milliseconds writer_flush_interval{150};
  std::chrono::milliseconds progress_interval{250};
  std::chrono::milliseconds idle_wait{20};
  std::uint64_t writer_batch_size = 100;
  // Pages processed at once (0: see processing_width), and pages between
  // their fetch and the writer (0: four times that); see PagePipeline.
  std::size_t processing_width = 0;
  std::size_t pages_in_flight = 0;
};

}  // namespace quarnel::crawler
