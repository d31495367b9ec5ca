// The state file's life in a run: restored once at the start under the
// engine lock, then written from snapshots. A snapshot takes only what the
// journal says changed since the previous one, so the lock is held for the
// changes and not for the whole state; the saver (the run loop's own)
// keeps the rest and renders the file outside the lock, on the blocking
// pool, one save at a time.
#include <spdlog/spdlog.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/async/blocking_pool.h"
#include "core/json/json.h"
#include "core/http/http_date.h"
#include "mirror/run_state.h"

namespace quarnel::mirror {

namespace json = core::json;

namespace {

constexpr auto kCheckpointPeriod = std::chrono::seconds(3);
constexpr std::size_t kMaxStateBytes = std::size_t{1} << 31;

std::string compact(const auto& record) {
  std::string text;
  json::Writer out(text, json::Form::compact, json::FloatStyle::record);
  json::write_json(out, record);
  return text;
}

// Every '/'-separated part a plain relative name.
bool stays_inside(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == ".." || part.find('\0') != std::string_view::npos) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

}  // namespace

std::string part_file_name(std::string_view key) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return name + std::string(kPartExtension);
}

std::string part_file_path(const core::Url& url) {
  return std::string(kPartsFolderName) + "/" + part_file_name(url_key(url));
}

namespace {

bool is_strong_etag(const std::optional<std::string>& etag) { return etag && !etag->starts_with("W/"); }

bool same_date(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto x = core::http::parse_http_date(a);
  const auto y = core::http::parse_http_date(b);
  return x && y && *x == *y;
}

// A file time as the validator keeps it; times before 1970 count as 0.
std::uint64_t nanoseconds_since_epoch(std::chrono::system_clock::time_point time) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

}  // namespace

bool last_modified_is_strong(const std::optional<std::string>& last_modified,
                             const std::optional<std::string>& date) {
  if (!last_modified || !date) return false;
  const auto modified = core::http::parse_http_date(*last_modified);
  const auto sent = core::http::parse_http_date(*date);
  return modified && sent && *modified + std::chrono::seconds(1) <= *sent;
}

std::optional<std::string> if_range_value(const PartValidator& validator) {
  if (is_strong_etag(validator.etag)) return validator.etag;
  if (last_modified_is_strong(validator.last_modified, validator.date)) return validator.last_modified;
  return std::nullopt;
}

bool is_part_version(const PartValidator& stored, const PartValidator& answer) {
  if (stored.total && answer.total && *stored.total != *answer.total) return false;
  if (stored.etag && answer.etag && *stored.etag != *answer.etag) return false;
  if (stored.last_modified && answer.last_modified && !same_date(*stored.last_modified, *answer.last_modified)) {
    return false;
  }
  if (is_strong_etag(stored.etag) && answer.etag) return true;  // equal, as checked above
  return last_modified_is_strong(stored.last_modified, stored.date) && answer.last_modified;
}

std::string part_validator_path(std::string_view part) {
  return std::string(part) + std::string(kValidatorExtension);
}

namespace {

// The modification time of the open part file as the validator keeps it.
std::uint64_t modified_of(const struct stat& st) {
  const auto modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return nanoseconds_since_epoch(modified);
}

std::string hex16(std::uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::optional<std::uint64_t> parse_hex16(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

}  // namespace

// One "Name: value" line per validator given, then the part file as it was written.
core::fs::FsStatus write_part_validator(const core::fs::ConfinedFolder& folder, std::string_view part,
                                        const PartValidator& validator, const PartHash& written) {
  std::string text;
  if (validator.etag) text += "ETag: " + *validator.etag + "\n";
  if (validator.last_modified) text += "Last-Modified: " + *validator.last_modified + "\n";
  if (validator.total) text += "Total: " + std::to_string(*validator.total) + "\n";
  if (validator.date) text += "Date: " + *validator.date + "\n";
  // Without them (a part file that cannot be looked at, or that holds
  // other than what was written to it) the validator proves nothing, and
  // the part file is fetched afresh next time.
  if (auto opened = folder.open_file(part, O_RDONLY)) {
    struct stat st {};
    if (::fstat(opened->get(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) == written.size() && written.size() > 0) {
      text += "Part-Size: " + std::to_string(written.size()) + "\n";
      text += "Part-Modified: " + std::to_string(modified_of(st)) + "\n";
      text += "Part-Hash: " + hex16(written.value()) + "\n";
    }
  }
  // Whole or not at all: a torn record would prove nothing.
  const std::string validator_path = part_validator_path(part);
  return folder.replace_file(validator_path, validator_path + std::string(kTemporaryExtension), text, 0644);
}

std::optional<PartDescription> read_part_validator(const core::fs::ConfinedFolder& folder, std::string_view part) {
  auto text = folder.read_file(part_validator_path(part), 64 * 1024);
  if (!text) return std::nullopt;
  PartValidator version;
  std::optional<std::uint64_t> written_size, written_time, written_hash;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string value(line.substr(colon + 2));
    if (name == "ETag") {
      version.etag = value;
    } else if (name == "Last-Modified") {
      version.last_modified = value;
    } else if (name == "Total") {
      version.total = parse_u64_decimal(value);
    } else if (name == "Date") {
      version.date = value;
    } else if (name == "Part-Size") {
      written_size = parse_u64_decimal(value);
    } else if (name == "Part-Modified") {
      written_time = parse_u64_decimal(value);
    } else if (name == "Part-Hash") {
      // An older validator's Part-Tail vouched for the last bytes only: its
      // part file is fetched afresh.
      written_hash = parse_hex16(value);
    }
  }
  // The part file is the one recorded when it still holds, up to the
  // recorded size, the bytes that were written to it (read once, from its
  // start): later writes of the run only add to it and move its time on.
  // Bytes past that size may be the run's own, cut off before their record,
  // or anyone's: they are not counted.
  if (!written_size || *written_size == 0 || !written_time || !written_hash) return PartDescription{};
  auto opened = folder.open_file(part, O_RDONLY);
  if (!opened) return PartDescription{};
  struct stat st {};
  if (::fstat(opened->get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) < *written_size ||
      (version.total && static_cast<std::uint64_t>(st.st_size) > *version.total) || modified_of(st) < *written_time) {
    return PartDescription{};
  }
  std::optional<PartHash> now = hash_open_file(opened->get(), *written_size);
  if (!now || now->value() != *written_hash) return PartDescription{};
  return PartDescription{std::move(version), *written_size, std::move(*now)};
}

std::vector<std::string> part_folder_names(const core::fs::ConfinedFolder& folder, std::string_view ending) {
  std::vector<std::string> out;
  auto parts = folder.subfolder(kPartsFolderName);
  if (!parts) return out;
  if (DIR* dir = ::opendir(parts->descriptor_path().c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name.size() > ending.size() && name.ends_with(ending)) out.emplace_back(name);
    }
    ::closedir(dir);
  }
  return out;
}

bool holds_no_saved_files(const core::fs::ConfinedFolder& folder) {
  DIR* dir = ::opendir(folder.descriptor_path().c_str());
  if (!dir) return false;
  bool empty = true;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      // A listing cut short by an error proves nothing.
      if (errno != 0) empty = false;
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || name == kStateFileName || name == kPartsFolderName) continue;
    empty = false;
    break;
  }
  ::closedir(dir);
  return empty;
}

void remove_stale_part_files(const core::fs::ConfinedFolder& folder, bool keep_partial_downloads) {
  const auto remove = [&folder](std::string_view ending) {
    for (const std::string& name : part_folder_names(folder, ending)) {
      (void)folder.remove_file(std::string(kPartsFolderName) + "/" + name);
    }
  };
  remove(kTemporaryExtension);
  if (!keep_partial_downloads) remove(kPartExtension);
  // A validator goes with its part file.
  for (const std::string& name : part_folder_names(folder, kValidatorExtension)) {
    const std::string validator = std::string(kPartsFolderName) + "/" + name;
    const std::string part = validator.substr(0, validator.size() - kValidatorExtension.size());
    auto status = folder.status(part);
    if (!keep_partial_downloads || (status && !*status)) (void)folder.remove_file(validator);
  }
}

namespace {

// The state as read: none with the reason when the file does not read at
// all; the file entries that did not read, each named.
struct StateRead {
  std::optional<State> state;
  std::string refused;
  std::vector<std::string> unread;
};

StateRead read_state_parts(std::string_view text) {
  StateRead out;
  // The whole file at once first: the usual case, and the fast one.
  auto whole = json::read_json<State>(text);
  if (whole && whole->version == 1) {
    out.state = std::move(*whole);
    return out;
  }
  out.refused = whole ? "version " + std::to_string(whole->version) + " is not known here" : whole.error().to_string();
  if (whole) return out;
  // Read again with the file entries left out and then read one by one: a
  // fault anywhere else still refuses the file, with the whole read's reason.
  json::TextReader in(text, json::FloatStyle::record);
  std::string rest = "{";
  json::Array entries;
  const bool split = [&] {
    if (in.peek_token() != '{' || !in.enter()) return false;
    bool first = true;
    bool files_seen = false;
    std::string_view key;
    for (;;) {
      const int k = in.next_key(first, key);
      if (k < 0) return false;
      if (k == 0) break;
      const std::string name(key);
      if (!in.read_colon()) return false;
      (void)in.peek_token();
      const std::size_t start = in.offset();
      json::Value raw;
      if (!in.read_value(raw)) return false;
      if (rest.size() > 1) rest += ',';
      json::append_quoted(rest, name);
      rest += ':';
      if (name == "files" && !files_seen && raw.is_array()) {
        files_seen = true;
        entries = std::move(raw.as_array());
        rest += "[]";
      } else {
        rest += in.text_since(start);
      }
    }
    in.bump();
    in.leave();
    return in.finish();
  }();
  if (!split) return out;
  rest += '}';
  auto state = json::read_json<State>(rest);
  if (!state || state->version != 1) return out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto entry = json::read_json_value<FileEntry>(entries[i]);
    if (entry) {
      state->files.push_back(std::move(*entry));
      continue;
    }
    std::string name = "files[" + std::to_string(i) + "]";
    if (entries[i].is_object()) {
      if (const json::Value* url = entries[i].as_object().find("url"); url && url->is_string()) {
        name += " '" + url->as_string() + "'";
      }
    }
    out.unread.push_back(name + " is invalid (" + entry.error().message + ")");
  }
  out.refused.clear();
  out.state = std::move(*state);
  return out;
}

// A copy of the file as it was, as NAME.broken beside it, an older copy
// first moving on to the first free NAME.broken.N: none is ever replaced.
// The copy's name, or the reason there is none.
core::Result<std::string, std::string> keep_state_copy(const core::fs::ConfinedFolder& folder,
                                                       std::string_view bytes) {
  const std::string broken = std::string(kStateFileName) + ".broken";
  auto there = folder.status(broken);
  if (!there) return core::fail(there.error().message);
  if (*there) {
    for (int n = 1;; ++n) {
      const std::string older = broken + "." + std::to_string(n);
      auto taken = folder.status(older);
      if (!taken) return core::fail(taken.error().message);
      if (*taken) continue;
      if (auto moved = folder.rename(broken, older); !moved) return core::fail(moved.error().message);
      break;
    }
  }
  auto fd = folder.open_file(broken, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!fd) return core::fail(fd.error().message);
  if (const int code = core::fs::write_all(fd->get(), bytes); code != 0) return core::fail(std::string(std::strerror(code)));
  return broken;
}

}  // namespace

std::optional<State> read_state_text(std::string_view text) { return read_state_parts(text).state; }

std::optional<State> read_state_json(const core::fs::ConfinedFolder& folder) {
  auto bytes = folder.read_file(kStateFileName, kMaxStateBytes);
  if (!bytes) return std::nullopt;
  return read_state_text(*bytes);
}

namespace {

// The state a run starts from. What of it does not read is not lost
// unseen: the file is kept as it was beside the new one, and each part
// left out is named in a warning.
std::optional<State> restore_state_json(const core::fs::ConfinedFolder& folder) {
  auto bytes = folder.read_file(kStateFileName, kMaxStateBytes);
  if (!bytes) return std::nullopt;
  StateRead read = read_state_parts(*bytes);
  if (read.state && read.unread.empty()) return std::move(read.state);
  const std::string shown = folder.path_of(kStateFileName).string();
  auto kept = keep_state_copy(folder, *bytes);
  const std::string where = kept ? "kept as " + *kept : "no copy kept (" + kept.error() + ")";
  if (!read.state) spdlog::warn("{} is invalid ({}); {}", shown, read.refused, where);
  for (const std::string& unread : read.unread) spdlog::warn("{}: {}; the file as it was is {}", shown, unread, where);
  return std::move(read.state);
}

}  // namespace

// --- EngineState's journalled changes ---------------------------------------

void EngineState::put_file(FileEntry entry) {
  std::string key = entry.url;
  files.insert_or_assign(key, std::make_shared<const FileEntry>(std::move(entry)));
  if (!journal.full) journal.changed_files.push_back(std::move(key));
}

void EngineState::put_redirect(std::string from, std::string to) {
  if (!journal.full) journal.changed_redirects.push_back(from);
  redirects.insert_or_assign(std::move(from), std::move(to));
}

bool EngineState::insert_seen(const std::string& key) {
  if (!seen.insert(key).second) return false;
  if (!journal.full) journal.new_seen.push_back(key);
  return true;
}

void EngineState::push_back(Item item) {
  if (!journal.full) journal.pushed_back.push_back(item);
  queue.push_back(std::move(item));
}

Item EngineState::pop_front() {
  Item item = std::move(queue.front());
  queue.pop_front();
  if (!journal.full) ++journal.popped_front;
  return item;
}

void EngineState::push_front_all(std::vector<Item> items) {
  if (items.empty()) return;  // nothing reordered: the journal still holds
  for (auto it = items.rbegin(); it != items.rend(); ++it) queue.push_front(std::move(*it));
  journal = StateJournal{};  // full again
}

StateDelta take_state_delta(RunState& run, bool finished) {
  StateDelta delta;
  delta.finished = finished;
  EngineState& s = run.state;
  s.dirty = false;
  StateJournal journal = std::exchange(s.journal, StateJournal{.full = false});
  delta.full = journal.full;
  if (journal.full) {
    delta.files.reserve(s.files.size());
    for (const auto& [key, entry] : s.files) delta.files.push_back(entry);
    delta.redirects.assign(s.redirects.begin(), s.redirects.end());
    delta.new_seen.assign(s.seen.begin(), s.seen.end());
    delta.pushed_back.assign(s.queue.begin(), s.queue.end());
  } else {
    delta.files.reserve(journal.changed_files.size());
    for (const std::string& key : journal.changed_files) {
      auto it = s.files.find(key);
      if (it != s.files.end()) delta.files.push_back(it->second);
    }
    for (std::string& key : journal.changed_redirects) {
      auto it = s.redirects.find(key);
      if (it != s.redirects.end()) delta.redirects.emplace_back(std::move(key), it->second);
    }
    delta.new_seen = std::move(journal.new_seen);
    delta.pushed_back = std::move(journal.pushed_back);
    delta.popped_front = journal.popped_front;
  }
  delta.in_flight.reserve(s.in_flight.size());
  for (const auto& [seq, item] : s.in_flight) delta.in_flight.push_back(item);
  delta.bytes_downloaded = s.bytes_downloaded;
  return delta;
}

// --- StateSaver -------------------------------------------------------------

StateSaver::StateSaver(std::vector<std::string> seeds) : seeds_(std::move(seeds)) {}

void StateSaver::apply(StateDelta delta) {
  finished_ = delta.finished;
  if (delta.full) {
    files_.clear();
    redirects_.clear();
    queue_.clear();
    seen_.clear();
  }
  for (FilePtr& entry : delta.files) {
    // The key views the record's own url, so the old record's key goes first.
    files_.erase(entry->url);
    const std::string_view key = entry->url;
    files_.emplace(key, std::move(entry));
  }
  for (auto& [from, to] : delta.redirects) redirects_.insert_or_assign(std::move(from), std::move(to));
  for (const std::string& key : delta.new_seen) {
    if (!seen_.empty()) seen_ += ',';
    json::append_quoted(seen_, key);
  }
  // The queue is first in, first out: the pops of the period take the
  // oldest items, whatever was pushed meanwhile.
  for (const Item& item : delta.pushed_back) queue_.push_back(compact(item));
  for (std::size_t i = 0; i < delta.popped_front && !queue_.empty(); ++i) queue_.pop_front();
  in_flight_.clear();
  for (const Item& item : delta.in_flight) in_flight_.push_back(compact(item));
  bytes_downloaded_ = delta.bytes_downloaded;
}

bool StateSaver::write(const std::function<bool(std::string_view)>& out, std::size_t piece) const {
  std::string buffer;
  buffer.reserve(piece + 4096);
  const auto flush = [&](bool always) {
    if (buffer.empty() || (!always && buffer.size() < piece)) return true;
    const bool ok = out(buffer);
    buffer.clear();
    return ok;
  };
  buffer += "{\"version\":1,\"finished\":";
  buffer += finished_ ? "true" : "false";
  buffer += ",\"seeds\":[";
  for (std::size_t i = 0; i < seeds_.size(); ++i) {
    if (i) buffer += ',';
    json::append_quoted(buffer, seeds_[i]);
  }
  buffer += "],\"files\":[";
  bool first = true;
  for (const auto& [key, entry] : files_) {
    if (!first) buffer += ',';
    first = false;
    json::Writer writer(buffer, json::Form::compact, json::FloatStyle::record);
    json::write_json(writer, *entry);
    if (!flush(false)) return false;
  }
  buffer += "],\"redirects\":{";
  first = true;
  for (const auto& [from, to] : redirects_) {
    if (!first) buffer += ',';
    first = false;
    json::append_quoted(buffer, from);
    buffer += ':';
    json::append_quoted(buffer, to);
  }
  buffer += "},\"queue\":[";
  first = true;
  for (const std::string& item : in_flight_) {
    if (!first) buffer += ',';
    first = false;
    buffer += item;
  }
  for (const std::string& item : queue_) {
    if (!first) buffer += ',';
    first = false;
    buffer += item;
    if (!flush(false)) return false;
  }
  buffer += "],\"seen\":[";
  if (!flush(true)) return false;
  if (!seen_.empty() && !out(seen_)) return false;
  buffer += "],\"bytes_downloaded\":";
  buffer += std::to_string(bytes_downloaded_);
  buffer += '}';
  return flush(true);
}

std::string StateSaver::text() const {
  std::string all;
  (void)write([&all](std::string_view bytes) {
    all += bytes;
    return true;
  });
  return all;
}

namespace {

// The saver's text through the temporary name and a rename, written as it
// is rendered.
core::Result<void, core::CoreError> write_state_file(const core::fs::ConfinedFolder& folder,
                                                     const StateSaver& saver) {
  if (auto removed = folder.remove_file(kStateTempFileName); !removed) return removed;
  auto fd = folder.open_file(kStateTempFileName, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!fd) return core::fail(std::move(fd).error());
  std::optional<core::CoreError> failed;
  const std::string shown = folder.path_of(kStateTempFileName).string();
  const bool written = saver.write([&](std::string_view bytes) {
    const int code = core::fs::write_all(fd->get(), bytes);
    if (code == 0) return true;
    failed = core::CoreError::io(shown + ": " + std::strerror(code), std::error_code(code, std::generic_category()));
    return false;
  });
  // A failed write takes no room beyond its own failure: a disk that is
  // full keeps what little it has.
  if (!written) {
    fd->reset();
    (void)folder.remove_file(kStateTempFileName);
    return core::fail(std::move(*failed));
  }
  // On disk before its name says it is the state, and the name too: a
  // crash of the machine leaves the old state or the new one, never an
  // empty file under the name.
  const bool synced = ::fsync(fd->get()) == 0;
  const int sync_code = synced ? 0 : errno;
  if (::close(fd->release()) != 0 || !synced) {
    const int code = synced ? errno : sync_code;
    (void)folder.remove_file(kStateTempFileName);
    return core::fail(core::CoreError::io(shown + ": " + std::strerror(code), std::error_code(code, std::generic_category())));
  }
  if (auto renamed = folder.rename(kStateTempFileName, kStateFileName); !renamed) return renamed;
  (void)folder.sync();
  return {};
}

}  // namespace

// --- Restore, checkpoint, save -------------------------------------------------

void load_mirror_state(RunState& run) {
  const MirrorOptions& options = run.options();
  std::optional<State> restored;
  if (!options.ignore_state) restored = restore_state_json(run.folder);
  std::lock_guard lock(run.lock);
  EngineState& s = run.state;
  // A run stopped in the convert-links pass: the documents it was
  // rewriting get their downloaded text back before anything reads them.
  restore_from_undo_logs(run.folder, restored ? &restored->files : nullptr);
  if (restored) {
    for (FileEntry& entry : restored->files) {
      if (!stays_inside(entry.path)) continue;
      auto status = run.folder.status(entry.path);
      if (!status || !*status || !(*status)->regular) continue;
      register_local_path(s.paths, entry.path, entry.url);
      s.put_file(std::move(entry));
    }
    for (auto& [from, to] : restored->redirects) s.put_redirect(from, to);
    if (!restored->finished && options.timestamping) {
      // Time-stamping asks about every file again, as the rerun of a
      // finished mirror does: the queue left is taken up as it was, and
      // the walk from the start URLs reaches each file the stopped run
      // saved with its conditional request, so what changed meanwhile is
      // fetched (a file that did not costs one round trip).
      for (Item& item : restored->queue) {
        auto url = core::Url::parse(item.url);
        s.insert_seen(url ? url_key(*url) : item.url);
        s.push_back(std::move(item));
      }
      s.bytes_downloaded = 0;
    } else if (!restored->finished) {
      for (const std::string& key : restored->seen) s.insert_seen(key);
      for (Item& item : restored->queue) s.push_back(std::move(item));
      s.bytes_downloaded = 0;
    }
  }
  for (const core::Url& seed : run.engine.seeds) {
    if (!s.insert_seen(url_key(seed))) continue;
    Item item;
    item.url = std::string(seed.href());
    item.seed = true;
    s.push_back(std::move(item));
  }
}

core::async::Awaitable<bool> save_mirror_state(RunState& run, StateSaver& saver, bool finished) {
  StateDelta delta;
  {
    std::lock_guard lock(run.lock);
    const auto held_from = SteadyClock::now();
    delta = take_state_delta(run, finished);
    const auto held = SteadyClock::now() - held_from;
    if (held > run.stats.longest_checkpoint_lock) {
      run.stats.longest_checkpoint_lock = std::chrono::duration_cast<std::chrono::nanoseconds>(held);
    }
  }
  auto write = [&saver, &folder = run.folder, d = std::move(delta)]() mutable
      -> core::Result<void, core::CoreError> {
    saver.apply(std::move(d));
    return write_state_file(folder, saver);
  };
  const auto started = SteadyClock::now();
  auto written = co_await in_pool(run, std::move(write));
  {
    // The next checkpoint waits ten times as long as this write took.
    std::lock_guard lock(run.checkpoint_lock);
    run.checkpoint_period = std::max<SteadyClock::duration>(kCheckpointPeriod, (SteadyClock::now() - started) * 10);
  }
  if (!written) {
    spdlog::warn("cannot save mirror state: {}", written.error());
    co_return false;
  }
  if (!*written) {
    spdlog::warn("cannot save mirror state: {}", written->error().to_string());
    if (ends_the_run(written->error().system_error)) run.fail_output(written->error());
    co_return false;
  }
  co_return true;
}

bool checkpoint_due(RunState& run) {
  std::lock_guard lock(run.checkpoint_lock);
  const auto now = SteadyClock::now();
  if (now < run.last_checkpoint || now - run.last_checkpoint < run.checkpoint_period) return false;
  run.last_checkpoint = now;
  return true;
}

core::async::Awaitable<void> checkpoint_mirror_state(RunState& run, StateSaver& saver) {
  event::Progress progress;
  {
    std::lock_guard lock(run.lock);
    EngineState& s = run.state;
    const std::uint64_t quota = run.options().quota;
    if (quota != 0 && s.bytes_downloaded >= quota) s.quota_reached = true;
    progress.files = s.files_saved;
    progress.bytes = s.bytes_downloaded;
    progress.queued = s.queue.size() + s.in_flight.size();
  }
  run.sink.emit(progress);
  if (!checkpoint_due(run)) co_return;
  bool dirty = false;
  {
    std::lock_guard lock(run.lock);
    dirty = run.state.dirty;
  }
  if (dirty) (void)co_await save_mirror_state(run, saver, false);
}

}  // namespace quarnel::mirror
