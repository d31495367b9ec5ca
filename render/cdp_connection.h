// CdpConnection: the Chrome DevTools Protocol client of one browser process.
// The browser is started with --remote-debugging-pipe and speaks the
// protocol over two pipes (it reads commands on its descriptor 3 and writes
// answers and events on descriptor 4, each message ended by a NUL byte), so
// no debugging port is open to other local users.
//
// One reader task (`run`) takes every message off the pipe: answers complete
// the command that waits for them, events go to the handler registered for
// their session. When the pipe closes, every waiting command fails with
// "browser connection closed" and the connection counts as finished.
// Commands may be sent from any thread; writes are queued and go out in
// order on the connection's strand.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/json/value.h"
#include "core/result.h"

namespace quarnel::render {

struct CdpError {
  std::string message;
  bool timed_out = false;  // no answer within the command's time limit
};

using CdpResult = core::Result<core::json::Value, CdpError>;

inline constexpr std::string_view kConnectionClosed = "browser connection closed";

class CdpConnection : public std::enable_shared_from_this<CdpConnection> {
 public:
  using EventHandler = std::function<void(std::string_view method, const core::json::Value& params)>;

  struct Process {
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // without the program name
    std::filesystem::path error_log;     // the browser's standard error goes here
  };

  // Starts the browser in a process group of its own with the two pipes,
  // and the reader task on `executor`. Fails with the system's reason.
  static core::Result<std::shared_ptr<CdpConnection>, std::string> start(
      boost::asio::any_io_executor executor, Process process,
      std::chrono::milliseconds command_timeout);
  ~CdpConnection();
  CdpConnection(const CdpConnection&) = delete;
  CdpConnection& operator=(const CdpConnection&) = delete;

  // Sends a command (to the browser, or with a session id to one attached
  // tab) and waits for its answer: the result object, or the error message
  // of the answer or of the connection. `timeout` replaces the connection's
  // per-command limit.
  boost::asio::awaitable<CdpResult> call(std::string_view method, core::json::Object params = {},
                                         std::string_view session = {},
                                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  // A command sent and not yet waited for: commands of one session are
  // carried out in the order sent, so a caller can send several and then
  // wait for each answer in turn, paying one round trip instead of many.
  struct PendingCall {
    std::shared_ptr<void> state;
    std::string method;
    std::chrono::steady_clock::time_point deadline;
  };
  PendingCall begin(std::string_view method, core::json::Object params = {}, std::string_view session = {},
                    std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  boost::asio::awaitable<CdpResult> finish(PendingCall call);

  // Sends a command without waiting for (or looking at) its answer.
  void send(std::string_view method, core::json::Object params, std::string_view session);

  // Events of one session (empty: the browser's own); replaces an earlier
  // handler. A handler runs on the reader task and must not block.
  void set_handler(const std::string& session, EventHandler handler);
  void remove_handler(const std::string& session);

  // Whether the reader task has ended (the pipe closed or too many bad
  // messages in a row).
  bool finished() const { return finished_.load(); }
  // Called once when the reader task ends.
  void on_finished(std::function<void()> callback);
  pid_t pid() const { return pid_; }

  // Waits up to `limit` for the process to exit (and reaps it).
  boost::asio::awaitable<bool> wait_for_exit(std::chrono::milliseconds limit);
  // Kills the whole process group when the process has not been reaped yet.
  void kill();
  // Stops the reader task and closes the pipes.
  void abort();

  // The last lines of the browser's standard error, for launch failures.
  std::string error_log_tail() const;

  struct Impl;

 private:
  explicit CdpConnection(std::unique_ptr<Impl> impl);
  boost::asio::awaitable<void> run();

  std::unique_ptr<Impl> impl_;
  pid_t pid_ = -1;
  std::atomic<bool> finished_{false};
};

}  // namespace quarnel::render
