// The progress line of a long-running command on standard error. On a
// terminal it is redrawn in place (carriage return, erase line); anywhere
// else it is written as whole lines, at most one every 2 seconds, and never
// carries a control sequence. Messages clear the line first, so they never
// mix with it. --quiet silences both.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::cli {

class StatusLine {
 public:
  using Clock = std::chrono::steady_clock;
  using Sink = std::function<void(std::string_view)>;

  // `quiet` silences everything; `terminal` is whether standard error is
  // an interactive terminal.
  StatusLine(bool quiet, bool terminal);
  // Standard error as decided for this process.
  explicit StatusLine(bool quiet);

  void update(std::string_view text);
  void message(std::string_view text);
  void clear();

  bool showing() const;
  // The last message written (none while quiet): a closing line that would
  // say the same again need not be written twice.
  std::optional<std::string> last_message() const;

  // For tests: where the bytes go and what time it is.
  void set_sink(Sink sink) { sink_ = std::move(sink); }
  void set_clock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

 private:
  void clear_locked();

  bool enabled_;
  bool terminal_;
  bool showing_ = false;
  std::optional<Clock::time_point> last_print_;
  std::optional<std::string> last_message_;
  mutable std::mutex lock_;
  Sink sink_;
  std::function<Clock::time_point()> now_;
};

}  // namespace quarnel::cli
