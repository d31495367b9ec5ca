/*
 * Sends each line to the calling thread's sink when one is set, else to spdlog; captures swap that
 * sink in and out.
 */
#include "parse/parse_log.h"

#include <spdlog/spdlog.h>

namespace quarnel::parse {
namespace {

thread_local std::function<void(LogLevel, std::string_view)> tls_sink;

void emit(LogLevel level, std::string_view message) {
  if (tls_sink) {
    tls_sink(level, message);
    return;
  }
  if (level == LogLevel::warning) {
    spdlog::warn("{}", message);
  } else {
    spdlog::error("{}", message);
  }
}

}  // namespace

void log_warning(std::string_view message) { emit(LogLevel::warning, message); }
void log_error(std::string_view message) { emit(LogLevel::error, message); }

ScopedLogCapture::ScopedLogCapture(std::function<void(LogLevel, std::string_view)> sink)
    : previous_(std::move(tls_sink)) {
  tls_sink = std::move(sink);
}

// Captures of one thread nest: the inner must end before the outer, or the wrong sink is put back.
ScopedLogCapture::~ScopedLogCapture() { tls_sink = std::move(previous_); }

}  // namespace quarnel::parse
