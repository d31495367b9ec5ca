// The limits every plug-in runs under and the records of a failed hook
// call. The service builds one PluginLimits at start-up; the host, every
// loaded plug-in and every plug-in store keep copies of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::plugins {

struct PluginLimits {
  std::chrono::milliseconds page_timeout{500};     // one on_page call
  std::chrono::milliseconds hook_timeout{120000};  // one call of any other hook
  std::uint64_t page_max_operations = 1'000'000;
  // Also the interpreter's own operation ceiling.
  std::uint64_t hook_max_operations = 200'000'000;
  std::uint32_t max_call_levels = 16;
  std::uint32_t max_expr_depth = 64;            // at the top level of a script
  std::uint32_t max_function_expr_depth = 32;   // inside functions
  std::size_t max_string_size = 1'048'576;      // bytes
  std::size_t max_array_size = 100'000;
  std::size_t max_map_size = 10'000;
  std::size_t page_text_bytes = 200'000;        // page text handed to scripts
  std::size_t max_state_bytes = 1'048'576;
  std::size_t max_script_bytes = 524'288;
  std::size_t max_issues = 100;                 // issues read from one hook result
  std::size_t max_tab_rows = 100'000;
  std::size_t max_regex_bytes = 262'144;
  std::size_t log_capacity = 200;
  std::uint32_t auto_disable_after = 20;        // consecutive failures; 0: never
  // A crawl-end or tab hook reads the whole crawl: for each page the crawl
  // holds it may run this much longer and use this many more operations,
  // array elements, map entries and bytes than the limits above, so that a
  // hook that finishes on a small site finishes on a large one too.
  std::chrono::microseconds hook_time_per_page{1000};
  std::uint64_t hook_operations_per_page = 5'000;
  std::size_t hook_elements_per_page = 1;
  std::size_t hook_bytes_per_page = 512;
};

// The limits the service runs its plug-ins with.
inline PluginLimits service_plugin_limits() {
  return PluginLimits{};
}

enum class FailureKind : std::uint8_t {
  Timeout,         // the call ran past its time limit
  OperationLimit,  // the call used up its operation budget
  StackOverflow,   // call or expression depth exceeded
  DataTooLarge,    // a string, array or map grew past its limit
  Panic,           // the engine failed internally
  Script,          // any other error, and every result of the wrong shape
};

std::string_view failure_kind_name(FailureKind kind);

struct HookFailure {
  std::string plugin_id;
  std::string hook;
  std::string message;
  std::optional<std::string> url;  // on_page only
  FailureKind kind = FailureKind::Script;

  // "plugin '<id>' hook '<hook>' failed (<kind>): <message>"
  std::string to_string() const;
  friend bool operator==(const HookFailure&, const HookFailure&) = default;
};

// The failure accounting of one loaded plug-in.
struct PluginStats {
  std::uint64_t calls = 0;
  std::uint64_t errors = 0;
  std::uint32_t consecutive_errors = 0;
  std::uint64_t total_micros = 0;
  std::optional<std::string> last_error;
  std::optional<std::string> disabled_reason;  // set by the automatic disable

  friend bool operator==(const PluginStats&, const PluginStats&) = default;
};

// "auto-disabled after <n> consecutive failures; last: <message>"
std::string auto_disabled_reason(std::uint32_t threshold, std::string_view message);

}  // namespace quarnel::plugins
