// Log lines of page parsing. They go to the program's log; tests capture them
// instead to check the exact texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quarnel::parse {

enum class LogLevel { warning, error };

void log_warning(std::string_view message);
void log_error(std::string_view message);

// While alive, every log line of this thread goes to `sink` instead of the
// program's log.
class ScopedLogCapture {
 public:
  explicit ScopedLogCapture(std::function<void(LogLevel, std::string_view)> sink);
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

 private:
  std::function<void(LogLevel, std::string_view)> previous_;
};

}  // namespace quarnel::parse
