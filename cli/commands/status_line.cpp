/*
 * Turns progress text and messages into bytes for a replaceable sink, by default an immediately
 * flushed standard error. One mutex guards the drawn flag, the last print time and the last
 * message. It stays held while the sink and the clock run, so neither may call back into the same
 * object.
 */
#include "cli/commands/status_line.h"

#include <unistd.h>

#include <cstdio>

namespace quarnel::cli {
namespace {

constexpr std::string_view kEraseLine = "\r\x1b[2K";

void write_stderr(std::string_view bytes) {
  // Failed writes of progress are not reported.
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

StatusLine::StatusLine(bool quiet, bool terminal)
    : enabled_(!quiet), terminal_(terminal), sink_(write_stderr), now_(Clock::now) {}

StatusLine::StatusLine(bool quiet) : StatusLine(quiet, ::isatty(STDERR_FILENO) == 1) {}

bool StatusLine::showing() const {
  std::lock_guard guard(lock_);
  return showing_;
}

void StatusLine::update(std::string_view text) {
  if (!enabled_) return;
  std::lock_guard guard(lock_);
  if (terminal_) {
    std::string out(kEraseLine);
    out += text;
    sink_(out);
    showing_ = true;
    return;
  }
  const auto now = now_();
  // Text inside the window is dropped, not queued: after a print at 0 s, an update at 1.5 s
  // vanishes and one at 2 s prints.
  if (last_print_ && (now < *last_print_ || now - *last_print_ < std::chrono::seconds(2))) return;
  std::string out(text);
  out += '\n';
  sink_(out);
  last_print_ = now;
}

void StatusLine::message(std::string_view text) {
  if (!enabled_) return;
  std::lock_guard guard(lock_);
  clear_locked();
  std::string out(text);
  out += '\n';
  sink_(out);
  last_print_ = now_();
  last_message_ = std::string(text);
}

std::optional<std::string> StatusLine::last_message() const {
  std::lock_guard guard(lock_);
  return last_message_;
}

void StatusLine::clear() {
  std::lock_guard guard(lock_);
  clear_locked();
}

// The caller holds lock_, which is not recursive: message() therefore calls this and not clear().
void StatusLine::clear_locked() {
  if (terminal_ && showing_) {
    sink_(kEraseLine);
    showing_ = false;
  }
}

}  // namespace quarnel::cli
