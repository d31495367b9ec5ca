// The record every copy of a Crawler shares with the crawl's tasks. Counters
// are atomics; the state and control values are watch values; every other
// mutable field has its own small mutex, never held across a suspension.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "core/async/broadcast.h"
#include "core/async/channel.h"
#include "core/async/notifier.h"
#include "core/async/watch.h"
#include "core/config/crawl_config.h"
#include "core/memory/free_memory.h"
#include "crawler/crawl_state.h"
#include "crawler/engine.h"
#include "crawler/seams.h"
#include "crawler/stop_fanout.h"
#include "crawler/writer_message.h"

namespace quarnel::crawler {

using WriterChannel = core::async::Channel<WriterMessage>;

struct CrawlerShared {
  CrawlerShared(std::shared_ptr<CrawlStore> store_, std::shared_ptr<const core::CrawlConfig> config_,
                SeamsOrError seams_, EngineTuning tuning_);

  const EngineTuning tuning;
  const std::shared_ptr<CrawlStore> store;
  const std::shared_ptr<const core::CrawlConfig> config;
  core::async::Broadcast<CrawlEvent> events{8192};
  core::async::Watch<CrawlState> state{CrawlState::idle};
  core::async::Watch<CrawlControl> control{CrawlControl::run};
  const SeamsOrError seams;

  struct Timing {
    std::optional<std::chrono::steady_clock::time_point> running_since;
    std::chrono::steady_clock::duration elapsed{};
  };
  mutable std::mutex timing_mutex;
  Timing timing;

  mutable std::mutex runtime_mutex;
  std::shared_ptr<Runtime> runtime;

  std::mutex writer_tx_mutex;
  std::shared_ptr<WriterChannel> writer_tx;

  std::atomic<std::uint64_t> crawled{0};
  std::atomic<std::uint64_t> errors{0};
  // URLs under way: claimed and not yet finished, those waiting in the
  // external lane and those whose page is still processed included.
  std::atomic<std::uint64_t> active{0};
  // Workers carrying a URL from its claim to the hand-off of its page: the
  // threads at work, never more than the crawl's thread count.
  std::atomic<std::uint64_t> busy_workers{0};
  std::atomic<std::uint64_t> admitted{0};

  std::mutex depth_counts_mutex;
  std::map<std::uint32_t, std::uint64_t> depth_counts;

  mutable std::mutex urls_per_sec_mutex;
  double urls_per_sec = 0;

  mutable std::mutex fatal_error_mutex;
  std::optional<std::string> fatal_error;
  Failure fatal_failure;

  core::async::Notifier wake;
  // Cancels the URL tasks still running when the control becomes stop.
  StopFanout stops;
  std::mutex analysis_stop_mutex;
  std::stop_source analysis_stop;
  std::atomic<bool> max_urls_reached{false};
  std::atomic<bool> sitemap_links_written{false};

  // Operations of the engine's own tasks.
  void update_elapsed(CrawlState new_state);
  void persist_crawl_state(CrawlState state);
  void send_event(CrawlEvent event);
  void warn(std::string message);
  void info(std::string message);
  void fail_crawl(std::string message, Failure why);
  // Sets the state when it differs; then elapsed time, persistence, event.
  void change_state(CrawlState state);

  // The stop of the post-crawl analysis under way: begin_analysis gives a
  // fresh one, stop_analysis asks it.
  std::stop_token begin_analysis();
  void stop_analysis();
  // An analysis that a stop ended: the crawl is `failed` here and now, and
  // its file keeps the state `analysing` that it was in (the state a kill
  // leaves), so that every reader, in this process or another, sees a crawl
  // whose analysis did not finish, and resuming or analysing it runs the
  // analysis again.
  void end_stopped_analysis();
  CrawlProgress progress() const;
  std::shared_ptr<Runtime> current_runtime() const;
  std::optional<std::string> first_fatal_error() const;
  // Why the first fatal error failed the crawl.
  Failure first_fatal_failure() const;
};

// Resident memory of this process, 0 when it cannot be read.
using core::resident_memory_bytes;

}  // namespace quarnel::crawler
