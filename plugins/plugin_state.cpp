/*
 * Keeps one plug-in's key-value store in step with a file that other processes may also write,
 * next to its settings, log ring and compiled patterns. Changes go to the values in memory and
 * raise a changed flag; the file's last known content is kept beside them as the base for a
 * three-way merge. Both refreshing and saving go through that merge, so unsaved changes survive a
 * read and foreign keys survive a write. A size per key and a running total are kept with the
 * values, so that a limit check needs no walk over the store.
 */
#include "plugins/plugin_state.h"

#include <re2/re2.h>
#include <spdlog/spdlog.h>

#include "core/fs/record_file.h"
#include "core/json/json.h"

namespace quarnel::plugins {

namespace json = core::json;
namespace fs = std::filesystem;

namespace {

// Counted in characters, not bytes: valid UTF-8 of this length can take up to 8,000 bytes.
constexpr std::size_t kLogTextChars = 2000;
constexpr std::size_t kRegexCacheSize = 128;
constexpr auto kSaveInterval = std::chrono::seconds(2);
constexpr auto kLookInterval = std::chrono::seconds(1);

spdlog::level::level_enum spd_level(PluginLogLevel level) {
  switch (level) {
    case PluginLogLevel::debug:
      return spdlog::level::debug;
    case PluginLogLevel::info:
      return spdlog::level::info;
    case PluginLogLevel::warn:
      return spdlog::level::warn;
    case PluginLogLevel::error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge number in the
  // unsigned type.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

std::string_view log_level_name(PluginLogLevel level) {
  switch (level) {
    case PluginLogLevel::debug:
      return "debug";
    case PluginLogLevel::info:
      return "info";
    case PluginLogLevel::warn:
      return "warn";
    case PluginLogLevel::error:
      return "error";
  }
  return "info";
}

// The quotes and escapes of the JSON form count too: key "a" with the string "b" is 1 + 3 = 4
// bytes.
std::size_t state_entry_size(std::string_view key, const json::Value& value) {
  return key.size() + json::serialize(value, json::Form::compact).size();
}

std::string_view cut_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only the others start one. The cut falls
    // just before the start of the first character too many and never splits one: "éé" cut to 1
    // stops at index 2 and keeps both bytes of the first "é".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max_chars) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

PluginState::PluginState(std::string id, const PluginLimits& limits)
    : id_(std::move(id)), limits_(limits), clock_([] { return std::chrono::steady_clock::now(); }) {}

namespace {

// The reader returns nothing when it accepts the text and the reason when it does not. It writes
// through a reference, so `out` must outlive it, and `out` stays empty unless an object was read.
core::fs::RecordTextReader object_reader(std::optional<json::Object>& out) {
  return [&out](std::string_view text) -> std::optional<std::string> {
    auto parsed = json::parse_record_file(text);
    if (!parsed) return parsed.error().to_string();
    if (!parsed->is_object()) return std::string("not a JSON object");
    out = std::move(parsed->as_object());
    return std::nullopt;
  };
}

}  // namespace

std::shared_ptr<PluginState> PluginState::open(std::string id, const PluginLimits& limits,
                                               std::optional<fs::path> state_dir) {
  auto state = std::make_shared<PluginState>(std::move(id), limits);
  // Without a folder both paths stay unset and the store lives in memory only.
  if (!state_dir) return state;
  state->state_file_ = *state_dir / (state->id_ + ".state.json");
  state->settings_file_ = *state_dir / (state->id_ + ".settings.json");
  state->refresh();
  return state;
}

// Merges three versions: `stored_` as the base, `values_` as this store's side and `file` as the
// other. With base {a:1, b:2}, values {a:5} and file {a:1, b:2, c:3} the result is {a:5, c:3}.
// Where both sides changed a key, this store's value wins. `changed_` is left alone, because the
// unsaved changes are still unsaved.
void PluginState::adopt(json::Object file) {
  // This store's changes since the file was last seen: keys set to another
  // value, and keys removed.
  json::Object merged = file;
  for (const json::Member& m : values_) {
    const json::Value* before = stored_.find(m.key);
    if (!before || !(*before == m.value)) merged.insert_or_assign(m.key, m.value);
  }
  for (const json::Member& m : stored_) {
    if (!values_.contains(m.key)) merged.erase(m.key);
  }
  // Only now may the two members be replaced, as both loops above compare them with each other.
  values_ = std::move(merged);
  stored_ = std::move(file);
  // The merge may have added, replaced or dropped keys, so the sizes are counted afresh; set() and
  // remove() rely on `total_` being the sum of `sizes_`.
  sizes_.clear();
  total_ = 0;
  for (const json::Member& m : values_) {
    const std::size_t size = state_entry_size(m.key, m.value);
    total_ += size;
    sizes_[m.key] = size;
  }
}

void PluginState::refresh(bool per_page) {
  if (!state_file_) return;
  std::lock_guard lock(state_mutex_);
  const auto now = clock_();
  if (per_page && last_look_ && now >= *last_look_ && now - *last_look_ < kLookInterval) return;
  // Noted before the file is examined, so a failed read also counts as a look for the page
  // throttle.
  last_look_ = now;
  // An unchanged stamp means the file is still what `stored_` holds, which spares reading and
  // parsing it.
  if (core::fs::file_stamp(*state_file_) == stored_stamp_) return;
  std::optional<json::Object> read;
  auto got = core::fs::read_record_file(*state_file_, object_reader(read));
  if (!got) {
    // The stamp is not updated here, so a later refresh tries the file again. log() runs under the
    // state lock, so it must never take that lock itself: the mutex is not recursive.
    log(PluginLogLevel::warn, got.error().message);
    return;
  }
  stored_stamp_ = got->stamp;
  for (const std::string& report : got->set_aside) log(PluginLogLevel::warn, report);
  // With no object read, the file counts as empty: keys it held before go, and only unsaved
  // changes stay.
  adopt(read ? std::move(*read) : json::Object());
}

void PluginState::apply_manifest(const Manifest& manifest) {
  json::Object stored = settings();
  if (stored.empty() && settings_file_) {
    std::optional<json::Object> read;
    auto got = core::fs::read_record_file(*settings_file_, object_reader(read));
    if (!got) log(PluginLogLevel::warn, got.error().message);
    if (read) stored = std::move(*read);
  }
  json::Object values;
  // Walking the manifest rather than the stored values drops ids it does not declare and sets the
  // order. A value that is refused falls back to the default, or to a null value when there is
  // none.
  for (const SettingSpec& spec : manifest.settings) {
    const json::Value* given = stored.find(spec.id);
    std::optional<json::Value> accepted;
    if (given) {
      if (auto ok = SettingSpec::coerce(spec, *given)) accepted = std::move(*ok);
    }
    values.insert_or_assign(spec.id, accepted ? std::move(*accepted) : spec.default_value.value_or(json::Value()));
  }
  // Locked only for the swap, so readers do not wait for the file or the checks.
  std::unique_lock lock(settings_mutex_);
  settings_ = std::move(values);
}

json::Object PluginState::settings() const {
  std::shared_lock lock(settings_mutex_);
  return settings_;
}

// Returns nothing on success and the refusal text otherwise. A refused call leaves the value,
// sizes and flag untouched.
std::optional<std::string> PluginState::set(const std::string& key, json::Value value, std::size_t limit) {
  const std::size_t size = state_entry_size(key, value);
  std::lock_guard lock(state_mutex_);
  auto old = sizes_.find(key);
  const std::size_t previous = old == sizes_.end() ? 0 : old->second;
  // The old entry's size is taken off first, so a replacement counts only once. With a 100-byte
  // limit and one 99-byte entry, a new 100-byte version gives 99 - 99 + 100 = 100 and passes; 101
  // is refused.
  const std::size_t total = total_ - previous + size;
  if (total > limit) return "plugin state would exceed " + std::to_string(limit) + " bytes";
  total_ = total;
  sizes_[key] = size;
  values_.insert_or_assign(key, std::move(value));
  changed_ = true;
  return std::nullopt;
}

std::optional<json::Value> PluginState::get(std::string_view key) const {
  std::lock_guard lock(state_mutex_);
  const json::Value* v = values_.find(key);
  if (!v) return std::nullopt;
  // A copy, as the pointer is only good while the lock is held.
  return *v;
}

bool PluginState::has(std::string_view key) const {
  std::lock_guard lock(state_mutex_);
  return values_.contains(key);
}

std::optional<json::Value> PluginState::remove(std::string_view key) {
  std::lock_guard lock(state_mutex_);
  // Set even when the key is absent, so the next save writes the file anyway.
  changed_ = true;
  auto size = sizes_.find(std::string(key));
  if (size != sizes_.end()) {
    total_ -= size->second;
    sizes_.erase(size);
  }
  json::Value* v = values_.find(key);
  if (!v) return std::nullopt;
  json::Value removed = std::move(*v);
  values_.erase(key);
  return removed;
}

std::vector<std::string> PluginState::keys() const {
  std::lock_guard lock(state_mutex_);
  std::vector<std::string> out;
  for (const json::Member& m : values_) out.push_back(m.key);
  return out;
}

void PluginState::clear() {
  std::lock_guard lock(state_mutex_);
  // `stored_` keeps its keys, which is how the next merge knows they were removed and takes them
  // out of the file.
  values_ = json::Object();
  sizes_.clear();
  total_ = 0;
  changed_ = true;
}

std::size_t PluginState::total_size() const {
  std::lock_guard lock(state_mutex_);
  return total_;
}

bool PluginState::changed() const {
  std::lock_guard lock(state_mutex_);
  return changed_;
}

void PluginState::save(bool forced) {
  std::lock_guard lock(state_mutex_);
  if (!changed_) return;
  if (!state_file_) {
    changed_ = false;
    return;
  }
  const auto now = clock_();
  // The flag stays set on this early return, so a later call writes the change. After a save at 0
  // s, an unforced one at 1.9 s is skipped and one at 2 s goes through.
  if (!forced && last_save_ && (now < *last_save_ || now - *last_save_ < kSaveInterval)) return;
  std::optional<json::Object> read;
  auto saved = core::fs::update_record_file(
      *state_file_, 0600, object_reader(read),
      [&](const core::fs::RecordFileRead&) -> core::Result<std::optional<std::string>, core::CoreError> {
        // The merge runs between the read and the write of the one update, so the text returned
        // below already includes what others saved.
        adopt(read ? std::move(*read) : json::Object());
        return std::optional<std::string>(json::serialize(json::Value(values_), json::Form::pretty));
      });
  if (!saved) {
    log(PluginLogLevel::error, "could not save state: " + saved.error().message);
    return;
  }
  for (const std::string& report : saved->set_aside) log(PluginLogLevel::warn, report);
  // The file now equals the values, so they become the new merge base, and the stamp keeps the
  // next refresh from reading back this store's own write. After a failure none of this runs, and
  // the next save is not throttled by it.
  stored_ = values_;
  stored_stamp_ = saved->stamp;
  changed_ = false;
  last_save_ = now;
}

void PluginState::log(PluginLogLevel level, std::string_view text) {
  // The program's log gets the full text; only the ring entry is cut.
  spdlog::log(spd_level(level), "[quarnel_plugins::runtime] plugin={} {}", id_, text);
  PluginLogEntry entry{now_ms(), level, std::string(cut_chars(text, kLogTextChars))};
  // A capacity of 0 counts as 1; otherwise the loop below would go on popping from an empty deque.
  const std::size_t capacity = limits_.log_capacity == 0 ? 1 : limits_.log_capacity;
  std::lock_guard lock(log_mutex_);
  while (log_.size() >= capacity) log_.pop_front();
  log_.push_back(std::move(entry));
}

std::vector<PluginLogEntry> PluginState::log_entries() const {
  std::lock_guard lock(log_mutex_);
  return {log_.begin(), log_.end()};
}

core::Result<std::shared_ptr<const re2::RE2>, std::string> PluginState::regex(std::string_view pattern) {
  std::lock_guard lock(regex_mutex_);
  auto hit = regex_cache_.find(std::string(pattern));
  if (hit != regex_cache_.end()) return hit->second;
  // RE2's one memory budget holds the program and the matching automaton's
  // cache. The limit decides what compiles; the pattern then matches with
  // room for a cache of about the limit of its own, since without it a
  // pattern with large character classes (\p{L}) falls back to the slow
  // matcher on every call.
  const re2::StringPiece text(pattern.data(), pattern.size());
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(static_cast<std::int64_t>(limits_.max_regex_bytes));
  auto compiled = std::make_shared<const RE2>(text, options);
  // Failures are not cached, so a bad pattern is compiled again on each call.
  if (!compiled->ok()) return core::fail("invalid regex: " + compiled->error());
  options.set_max_mem(static_cast<std::int64_t>(4 * limits_.max_regex_bytes));
  compiled = std::make_shared<const RE2>(text, options);
  // A full cache is emptied as a whole: the 129th distinct pattern leaves one entry. Patterns
  // already handed out stay valid through their shared pointers.
  if (regex_cache_.size() >= kRegexCacheSize) regex_cache_.clear();
  regex_cache_.emplace(std::string(pattern), compiled);
  return std::shared_ptr<const RE2>(compiled);
}

std::size_t PluginState::regex_cache_size() const {
  std::lock_guard lock(regex_mutex_);
  return regex_cache_.size();
}

}  // namespace quarnel::plugins
