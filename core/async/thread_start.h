// Starting a thread fails when the process is at its limit of threads or of
// address space (std::system_error, "Resource temporarily unavailable").
// The passes that start threads of their own start them here, so that a
// start that fails is an error value of the pass: never an exception that
// ends the program (a vector of started threads destroyed unjoined), nor a
// wait for a thread that never came. Tests make starts fail through
// FailedThreadStarts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "core/result.h"

namespace quarnel::core::async {

// "could not start a thread for {what}: {reason}"
std::string thread_start_error(std::string_view what, const std::system_error& error);

namespace detail {
// Throws the error FailedThreadStarts asks for `what`, if any.
void refuse_thread_start(std::string_view what);
}  // namespace detail

// `body` running on a new thread, or the reason it could not start. `what`
// names the thread's work in the reason ("the shared page read").
template <class Body>
Result<std::thread, std::string> start_thread(std::string_view what, Body&& body) {
  try {
    detail::refuse_thread_start(what);
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error& e) {
    return fail(thread_start_error(what, e));
  }
}

// While one lives, every start_thread whose `what` is `what` (any, when
// empty) fails as a process at its thread limit does (EAGAIN), but for the
// first `allowed` of them. For tests; one at a time.
class FailedThreadStarts {
 public:
  explicit FailedThreadStarts(std::string what = {}, std::size_t allowed = 0);
  ~FailedThreadStarts();
  FailedThreadStarts(const FailedThreadStarts&) = delete;
  FailedThreadStarts& operator=(const FailedThreadStarts&) = delete;

  // How many starts it made fail.
  std::size_t failed() const;
};

}  // namespace quarnel::core::async
