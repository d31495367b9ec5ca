/*
 * Words the error for a failed thread start and keeps the process-wide switch that makes starts
 * fail on purpose. A FailedThreadStarts object fills in the shared Refusal, refuse_thread_start
 * consults it and may throw, and the object's destructor turns it off again.
 */
#include "core/async/thread_start.h"

#include <cerrno>
#include <mutex>
#include <optional>

namespace quarnel::core::async {

namespace {

struct Refusal {
  std::mutex mutex;
  std::optional<std::string> what;  // set while a FailedThreadStarts lives
  std::size_t allowed = 0;          // starts of `what` still let through
  std::size_t failed = 0;
};

Refusal& refusal() {
  static Refusal r;
  return r;
}

}  // namespace

std::string thread_start_error(std::string_view what, const std::system_error& error) {
  return "could not start a thread for " + std::string(what) + ": " + error.code().message();
}

namespace detail {

void refuse_thread_start(std::string_view what) {
  Refusal& r = refusal();
  std::lock_guard lock(r.mutex);
  // An unset name lets every start through, while an empty one matches them all.
  if (!r.what || (!r.what->empty() && *r.what != what)) return;
  // With allowed at 2, the first two matching starts pass and the third throws.
  if (r.allowed > 0) {
    --r.allowed;
    return;
  }
  ++r.failed;
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

}  // namespace detail

FailedThreadStarts::FailedThreadStarts(std::string what, std::size_t allowed) {
  Refusal& r = refusal();
  std::lock_guard lock(r.mutex);
  r.what = std::move(what);
  r.allowed = allowed;
  r.failed = 0;
}

FailedThreadStarts::~FailedThreadStarts() {
  Refusal& r = refusal();
  std::lock_guard lock(r.mutex);
  r.what.reset();
}

std::size_t FailedThreadStarts::failed() const {
  Refusal& r = refusal();
  std::lock_guard lock(r.mutex);
  return r.failed;
}

}  // namespace quarnel::core::async
