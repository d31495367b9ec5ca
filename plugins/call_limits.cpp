/*
 * Keeps one set of call slots per thread and hands them out by reference, so a scope guard can
 * save, replace and restore them in place and readers need no lock.
 */
#include "plugins/call_limits.h"

namespace quarnel::plugins {

namespace {
thread_local CallLimits tl_limits;
thread_local store::CrawlReader* tl_site = nullptr;
thread_local SiteExtras tl_extras;
thread_local bool tl_in_callback = false;
}  // namespace

CallLimits& thread_call_limits() {
  return tl_limits;
}

CallLimits limits_from_now(std::chrono::milliseconds timeout, std::uint64_t budget) {
  return CallLimits{std::chrono::steady_clock::now() + timeout, budget, {}};
}

bool deadline_passed() {
  const CallLimits& l = tl_limits;
  // A stop request ends the call even when no deadline is set.
  return (l.deadline && std::chrono::steady_clock::now() >= *l.deadline) || l.stop.stop_requested();
}

store::CrawlReader*& thread_site_context() {
  return tl_site;
}

SiteExtras& thread_site_extras() {
  return tl_extras;
}

bool& thread_in_site_callback() {
  return tl_in_callback;
}

}  // namespace quarnel::plugins
