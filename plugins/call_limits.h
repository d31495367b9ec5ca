// The per-thread slots of a running hook call: its deadline and operation
// budget, the crawl the site functions read, and whether a site walk is
// calling back into the script. They belong to the thread, not to the
// plug-in, so simultaneous calls on different threads never disturb each
// other; whoever sets a slot saves it first and restores it afterwards.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quarnel::store {
class CrawlReader;
}

namespace quarnel::plugins {

inline constexpr std::string_view kTimeoutToken = "plugin-timeout";
inline constexpr std::string_view kBudgetToken = "plugin-operation-budget";
inline constexpr std::string_view kStopToken = "plugin-stopped";
// The error of a hook that a stop cut off, or that did not run for it.
inline constexpr std::string_view kHookStopped = "stopped before the hook ended";

struct CallLimits {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::uint64_t budget = 0;  // 0: no budget
  // Once asked, the call ends at its next operations as at its deadline.
  std::stop_token stop;
};

CallLimits& thread_call_limits();

// Sets the thread's call limits for its lifetime.
class ScopedCallLimits {
 public:
  explicit ScopedCallLimits(CallLimits limits) : saved_(thread_call_limits()) { thread_call_limits() = limits; }
  ~ScopedCallLimits() { thread_call_limits() = saved_; }
  ScopedCallLimits(const ScopedCallLimits&) = delete;
  ScopedCallLimits& operator=(const ScopedCallLimits&) = delete;

 private:
  CallLimits saved_;
};

// Limits of `timeout` from now with `budget` operations.
CallLimits limits_from_now(std::chrono::milliseconds timeout, std::uint64_t budget);

// Whether the thread's deadline has passed (false without one), or its
// call was asked to stop.
bool deadline_passed();

class SharedPageWalk;
class StoredColumns;

// What a site hook has besides its crawl: the seat of a page walk it shares
// with the other crawl-end hooks, and the columns its plug-in's on_page
// stored (none of either outside a hook pass that gives them).
struct SiteExtras {
  SharedPageWalk* walk = nullptr;
  std::size_t seat = 0;
  const StoredColumns* columns = nullptr;
  const std::string* plugin_id = nullptr;
};

store::CrawlReader*& thread_site_context();
SiteExtras& thread_site_extras();
bool& thread_in_site_callback();

class ScopedSiteContext {
 public:
  explicit ScopedSiteContext(store::CrawlReader* reader, SiteExtras extras = {})
      : saved_(thread_site_context()), saved_extras_(thread_site_extras()) {
    thread_site_context() = reader;
    thread_site_extras() = extras;
  }
  ~ScopedSiteContext() {
    thread_site_context() = saved_;
    thread_site_extras() = saved_extras_;
  }
  ScopedSiteContext(const ScopedSiteContext&) = delete;
  ScopedSiteContext& operator=(const ScopedSiteContext&) = delete;

 private:
  store::CrawlReader* saved_;
  SiteExtras saved_extras_;
};

}  // namespace quarnel::plugins
