// Ctrl-C and SIGTERM for the long-running commands. One listener lives for
// the whole command, so an interrupt that arrives while nobody waits is kept
// for the next wait instead of killing the process.
#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace quarnel::cli {

class InterruptListener {
 public:
  explicit InterruptListener(const boost::asio::any_io_executor& executor);
  ~InterruptListener();
  InterruptListener(const InterruptListener&) = delete;
  InterruptListener& operator=(const InterruptListener&) = delete;

  // Completes at the next interrupt; at once when the signals could not be
  // caught, as if one had come.
  boost::asio::awaitable<void> next();

  // Lets the signals go back to their default action; a pending wait
  // completes at once. Nothing is caught afterwards.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::cli
