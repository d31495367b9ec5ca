// PluginState: what one plug-in keeps beyond a single hook call — its
// persistent key-value store, its current setting values, its log ring and
// the regular expressions its script compiled. One store per plug-in id: a
// reloaded plug-in receives the store of the one it replaces, log included,
// so values kept in memory survive the reload even before they are saved.
//
// Each part has its own lock and no operation holds two of them, except a
// failed save, which writes its log entry while holding the state lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/fs/record_file.h"
#include "core/json/value.h"
#include "core/result.h"
#include "plugins/limits.h"
#include "plugins/manifest.h"

namespace re2 {
class RE2;
}

namespace quarnel::plugins {

enum class PluginLogLevel : std::uint8_t { debug, info, warn, error };

std::string_view log_level_name(PluginLogLevel level);

struct PluginLogEntry {
  std::uint64_t time_ms = 0;  // since the Unix epoch; 0 before it
  PluginLogLevel level = PluginLogLevel::info;
  std::string text;  // at most 2,000 characters
};

class PluginState {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // A store with the state file loaded (when the host has a state folder)
  // and no setting values yet. The state file is a file of records the
  // processes on one data directory share (core/fs/record_file.h): one that
  // does not read is moved aside to "<file>.broken" with a warning, so the
  // next save cannot lose it.
  static std::shared_ptr<PluginState> open(std::string id, const PluginLimits& limits,
                                           std::optional<std::filesystem::path> state_dir);

  const std::string& id() const { return id_; }
  const PluginLimits& limits() const { return limits_; }

  // Setting values from the stored ones (kept values first, else the
  // settings file) where the manifest's check accepts them, else defaults.
  void apply_manifest(const Manifest& manifest);
  // A copy of the current setting values, in manifest order.
  core::json::Object settings() const;

  // "plugin state would exceed <limit> bytes" when the store would grow
  // past `limit` bytes (key bytes plus compact JSON bytes per entry).
  std::optional<std::string> set(const std::string& key, core::json::Value value, std::size_t limit);
  std::optional<core::json::Value> get(std::string_view key) const;
  bool has(std::string_view key) const;
  std::optional<core::json::Value> remove(std::string_view key);
  std::vector<std::string> keys() const;
  void clear();
  std::size_t total_size() const;
  bool changed() const;

  // Writes the store when it changed: at most once per 2 seconds unless
  // forced. Another process running the same plug-in may have saved since
  // this one read the file, so the save is a locked read-change-write: only
  // the keys this process set or removed since then change, the others keep
  // the file's values, which the store then holds too. Failures go to the
  // plug-in's log and leave it changed.
  void save(bool forced);
  // Takes in what another process saved since this one last read or wrote
  // the file, keeping the changes not saved yet; before each hook call, so
  // that a hook sees the values the last call in any process left. A page
  // hook's call looks at the file at most once a second (its saves are
  // throttled too): `per_page` says it is one.
  void refresh(bool per_page = false);

  // A record on the program's log and an entry in the ring.
  void log(PluginLogLevel level, std::string_view text);
  std::vector<PluginLogEntry> log_entries() const;

  // The compiled pattern, from the cache when it is there, or
  // "invalid regex: <reason>".
  core::Result<std::shared_ptr<const re2::RE2>, std::string> regex(std::string_view pattern);
  std::size_t regex_cache_size() const;

  const std::optional<std::filesystem::path>& state_file() const { return state_file_; }
  const std::optional<std::filesystem::path>& settings_file() const { return settings_file_; }

  // For tests: the clock of the save throttle.
  void set_clock(Clock clock) { clock_ = std::move(clock); }

  PluginState(std::string id, const PluginLimits& limits);

 private:
  // Under the state lock: the values become `file` with this store's
  // changes since `stored_` on top.
  void adopt(core::json::Object file);
  std::string id_;
  PluginLimits limits_;
  std::optional<std::filesystem::path> state_file_;
  std::optional<std::filesystem::path> settings_file_;
  Clock clock_;

  mutable std::mutex state_mutex_;
  core::json::Object values_;
  // The file's values when this store last read or wrote it, and its time.
  core::json::Object stored_;
  std::optional<core::fs::FileStamp> stored_stamp_;
  std::optional<std::chrono::steady_clock::time_point> last_look_;
  std::unordered_map<std::string, std::size_t> sizes_;
  std::size_t total_ = 0;
  bool changed_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_save_;

  mutable std::shared_mutex settings_mutex_;
  core::json::Object settings_;

  mutable std::mutex log_mutex_;
  std::deque<PluginLogEntry> log_;

  mutable std::mutex regex_mutex_;
  std::unordered_map<std::string, std::shared_ptr<const re2::RE2>> regex_cache_;
};

// Bytes one state entry counts: the key's plus the value's compact JSON.
std::size_t state_entry_size(std::string_view key, const core::json::Value& value);

// The first `max_chars` characters of UTF-8 text.
std::string_view cut_chars(std::string_view text, std::size_t max_chars);

}  // namespace quarnel::plugins
