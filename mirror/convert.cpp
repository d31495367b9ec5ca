// The convert-links pass over the saved documents, on the blocking pool.
// A document is replaced whole: its new text is written to the batch's
// temporary in the parts folder, which then trades places with the
// document in one step, after the document's text as downloaded has been
// appended to the batch's undo log there. A run stopped at any moment
// leaves every document whole, as downloaded or as converted, and the
// undo log holds the downloaded text of each one it may have converted.
// The next run puts that text back before anything reads a document the
// state file does not record as converted (restore_from_undo_logs), so
// its own pass converts each such document once, from its downloaded
// text. A batch's log goes once the state file records its documents as
// converted. A document converted before is rewritten again only from its
// ".orig" backup, never from its converted text.
//
// After the exchange the temporary holds the document's old text, and the
// next document's text is written over it: the pass frees no storage per
// document. A rename over each document would free the old file's storage
// every time, which on a file system that discards freed blocks (and under
// its delayed allocation) made the pass several times slower.
//
// An undo log is a run of records, each "<path length> <text length>\n",
// the path and the text; a record cut short by a stop is ignored (its
// document was not touched yet).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/async/blocking_pool.h"
#include "mirror/run_state.h"

namespace quarnel::mirror {

namespace {

constexpr std::string_view kUndoExtension = ".undo";
// The temporary a batch's documents are written to before they trade
// places with it (one batch at a time uses it) is its undo log's name and
// kTemporaryExtension.

std::chrono::system_clock::time_point modified_time(const struct stat& st) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

std::error_code system_code(int code) { return std::error_code(code, std::generic_category()); }

// `bytes` as the whole of the file just opened, over what it held: 0 or
// the errno of the failure.
int overwrite(int fd, std::string_view bytes) {
  if (const int code = core::fs::write_all(fd, bytes)) return code;
  return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 ? 0 : errno;
}

bool cannot_exchange(const core::CoreError& error) {
  const std::error_code code = error.system_error;
  return code == std::errc::invalid_argument || code == std::errc::function_not_supported ||
         code == std::errc::operation_not_supported;
}

// The document at `path` replaced whole by `bytes`, with `mode` and
// `modified`, through `temporary` (see the top of the file). The code of
// the failure when it could not be (EINVAL where no code tells): the
// document is then as it was.
std::error_code replace_document(const core::fs::ConfinedFolder& folder, const std::string& path,
                                 const std::string& temporary, std::string_view bytes, mode_t mode,
                                 std::chrono::system_clock::time_point modified) {
  const std::error_code unknown = system_code(EINVAL);
  auto fd = folder.open_file(temporary, O_RDWR | O_CREAT, mode);
  if (!fd) return fd.error().system_error;
  struct stat st {};
  // A file some other name also holds (a hard link made by someone else)
  // is never written over: the temporary starts afresh.
  if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    fd->reset();
    if (auto removed = folder.remove_file(temporary); !removed) return removed.error().system_error;
    fd = folder.open_file(temporary, O_RDWR | O_CREAT | O_EXCL, mode);
    if (!fd) return fd.error().system_error;
    if (::fstat(fd->get(), &st) != 0) return unknown;
  }
  if (const int code = overwrite(fd->get(), bytes)) return system_code(code);
  if ((st.st_mode & 07777) != mode && ::fchmod(fd->get(), mode) != 0) return system_code(errno);
  (void)core::fs::stamp_open_file(fd->get(), modified);
  if (::close(fd->release()) != 0) return system_code(errno);
  auto swapped = folder.exchange(temporary, path);
  if (swapped) return {};
  if (!cannot_exchange(swapped.error())) return swapped.error().system_error;
  if (auto renamed = folder.rename(temporary, path); !renamed) return renamed.error().system_error;
  return {};
}

// The whole of the open file.
std::optional<std::string> read_all(int fd, std::uint64_t size) {
  std::string out(size, '\0');
  std::size_t at = 0;
  for (;;) {
    if (at == out.size()) out.resize(out.size() + 4096);
    const ssize_t n = ::pread(fd, out.data() + at, out.size() - at, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    at += static_cast<std::size_t>(n);
  }
  out.resize(at);
  return out;
}

// Appends one record: 0, or the errno when it could not be written whole.
int append_undo_record(int fd, std::string_view path, std::string_view text) {
  const std::string head = std::to_string(path.size()) + " " + std::to_string(text.size()) + "\n";
  iovec parts[3] = {{const_cast<char*>(head.data()), head.size()},
                    {const_cast<char*>(path.data()), path.size()},
                    {const_cast<char*>(text.data()), text.size()}};
  std::size_t left = head.size() + path.size() + text.size();
  int first = 0;
  while (left > 0) {
    const ssize_t n = ::writev(fd, parts + first, 3 - first);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    left -= static_cast<std::size_t>(n);
    for (std::size_t done = static_cast<std::size_t>(n); done > 0 && first < 3;) {
      const std::size_t take = std::min(done, parts[first].iov_len);
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + take;
      parts[first].iov_len -= take;
      done -= take;
      if (parts[first].iov_len == 0) ++first;
    }
  }
  return 0;
}

struct UndoRecord {
  std::string_view path;
  std::string_view text;
};

// The whole records of a log, in order.
std::vector<UndoRecord> undo_records(std::string_view log) {
  std::vector<UndoRecord> out;
  while (!log.empty()) {
    const std::size_t eol = log.find('\n');
    if (eol == std::string_view::npos) break;
    const std::string_view head = log.substr(0, eol);
    const std::size_t space = head.find(' ');
    if (space == std::string_view::npos) break;
    const auto path_size = parse_u64_decimal(head.substr(0, space));
    const auto text_size = parse_u64_decimal(head.substr(space + 1));
    if (!path_size || !text_size) break;
    log.remove_prefix(eol + 1);
    if (log.size() < *path_size || log.size() - *path_size < *text_size) break;
    out.push_back({log.substr(0, *path_size), log.substr(*path_size, *text_size)});
    log.remove_prefix(*path_size + *text_size);
  }
  return out;
}

}  // namespace

std::string undo_log_path(std::size_t batch) {
  std::string path(kPartsFolderName);
  path += "/convert-";
  path += std::to_string(batch);
  path += kUndoExtension;
  return path;
}

ConvertResult convert_documents(const core::fs::ConfinedFolder& folder, const ConvertInput& input) {
  return convert_documents(folder, input.documents, input.targets, input.backup_converted, undo_log_path(0));
}

ConvertResult convert_documents(const core::fs::ConfinedFolder& folder, std::span<const FilePtr> documents,
                                const LinkTargets& targets, bool backup_converted, const std::string& undo_log) {
  ConvertResult result;
  // A failure that ends the run (ends_the_run) stops the batch: every later
  // write would fail the same way.
  const auto ends_batch = [&](const std::error_code& code, std::string_view relative) {
    if (!ends_the_run(code)) return false;
    result.output_failure =
        core::CoreError::io(folder.path_of(relative).string() + ": " + std::strerror(code.value()), code);
    return true;
  };
  bool parts_made = false;
  std::error_code parts_error;
  const auto make_parts = [&]() -> bool {
    if (parts_made) return true;
    auto made = folder.create_folders(kPartsFolderName);
    parts_made = static_cast<bool>(made);
    if (!made) parts_error = made.error().system_error;
    return parts_made;
  };
  core::fs::UniqueFd log;
  std::error_code log_error;
  const auto open_log = [&]() -> bool {
    if (log) return true;
    if (!make_parts()) {
      log_error = parts_error;
      return false;
    }
    auto opened = folder.open_file(undo_log, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (!opened) {
      log_error = opened.error().system_error;
      return false;
    }
    log = std::move(*opened);
    result.undo = undo_log;
    return true;
  };
  const std::string temporary = undo_log + std::string(kTemporaryExtension);
  for (const FilePtr& ptr : documents) {
    const FileEntry& document = *ptr;
    const std::string backup = document.path + ".orig";
    auto fd = folder.open_file(document.path, O_RDONLY);
    if (!fd) continue;
    struct stat before {};
    if (::fstat(fd->get(), &before) != 0 || !S_ISREG(before.st_mode)) continue;
    const mode_t mode = before.st_mode & 07777;
    // A document that is no longer the size recorded for it as downloaded
    // is not read as if it were.
    if (!document.converted && static_cast<std::uint64_t>(before.st_size) != document.size) continue;
    std::optional<std::string> source;
    if (document.converted) {
      auto status = folder.status(backup);
      if (!status || !*status || !(*status)->regular) continue;
      auto bytes = folder.read_file(backup);
      if (bytes) source = std::move(*bytes);
    } else {
      source = read_all(fd->get(), static_cast<std::uint64_t>(before.st_size));
    }
    if (!source) continue;
    auto url = core::Url::parse(document.url);
    if (!url) continue;
    auto rewritten = rewrite_links(*source, document.kind, *url, document.path, document.charset, targets);
    if (!rewritten) continue;
    fd->reset();
    // The temporary lives in the parts folder.
    if (!make_parts()) {
      if (ends_batch(parts_error, kPartsFolderName)) break;
      continue;
    }
    // Without its text in the undo log the document is not touched.
    if (!document.converted) {
      if (!open_log()) {
        if (ends_batch(log_error, undo_log)) break;
        continue;
      }
      if (const int code = append_undo_record(log.get(), document.path, *source)) {
        if (ends_batch(system_code(code), undo_log)) break;
        continue;
      }
    }
    if (auto failed = replace_document(folder, document.path, temporary, *rewritten, mode, modified_time(before))) {
      if (ends_batch(failed, document.path)) break;
      continue;
    }
    if (!document.converted && backup_converted) {
      // The temporary now holds the document as downloaded: it becomes the
      // backup as it is, or (after a plain rename) the text is written.
      if (!folder.rename(temporary, backup)) (void)folder.replace_file(backup, temporary, *source, mode);
    }
    result.converted.push_back({document.url, rewritten->size()});
  }
  if (parts_made) (void)folder.remove_file(temporary);
  return result;
}

void restore_from_undo_logs(const core::fs::ConfinedFolder& folder, const std::vector<FileEntry>* files) {
  const std::vector<std::string> logs = part_folder_names(folder, kUndoExtension);
  if (logs.empty()) return;
  std::unordered_map<std::string_view, const FileEntry*> by_path;
  if (files) {
    for (const FileEntry& entry : *files) by_path.emplace(entry.path, &entry);
  }
  for (const std::string& name : logs) {
    const std::string log = std::string(kPartsFolderName) + "/" + name;
    if (files) {
      auto text = folder.read_file(log);
      if (!text) continue;
      const std::string temporary = log + std::string(kTemporaryExtension);
      for (const UndoRecord& record : undo_records(*text)) {
        // Only a document not recorded as converted, of the recorded size,
        // gets its downloaded text back, whole, with its time and mode.
        auto entry = by_path.find(record.path);
        if (entry == by_path.end() || entry->second->converted || entry->second->size != record.text.size()) {
          continue;
        }
        auto fd = folder.open_file(entry->second->path, O_RDONLY);
        struct stat st {};
        if (!fd || ::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        fd->reset();
        (void)folder.replace_file(entry->second->path, temporary, record.text, st.st_mode & 07777,
                                  modified_time(st));
      }
      (void)folder.remove_file(temporary);
    }
    (void)folder.remove_file(log);
  }
}

}  // namespace quarnel::mirror
