// The convert-links pass over the saved documents, on the blocking pool.
// A document is rewritten over its own name, after its text as downloaded
// has been appended to its batch's undo log in the parts folder: a run
// stopped at any moment leaves every document either converted and
// recorded as such, or as downloaded, or (mid-write) with its text in an
// undo log, which the next run puts back before anything reads the
// document (restore_from_undo_logs). A batch's log goes once the state file
// records its documents as converted. A document converted before is
// rewritten again only from its ".orig" backup, never from its converted
// text.
//
// An undo log is a run of records, each "<path length> <text length>\n",
// the path and the text; a record cut short by a stop is ignored (its
// document was not touched yet).
#include <dirent.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

#include "core/async/blocking_pool.h"
#include "mirror/in_place.h"
#include "mirror/run_state.h"

namespace quarnel::mirror {

namespace {

constexpr std::string_view kUndoExtension = ".undo";

std::chrono::system_clock::time_point modified_time(const struct stat& st) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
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

// Appends one record; false when it could not be written whole.
bool append_undo_record(int fd, std::string_view path, std::string_view text) {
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
      return false;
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
  return true;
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
  core::fs::UniqueFd log;
  const auto open_log = [&]() -> bool {
    if (log) return true;
    auto made = folder.create_folders(kPartsFolderName);
    if (!made) return false;
    auto opened = folder.open_file(undo_log, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (!opened) return false;
    log = std::move(*opened);
    result.undo = undo_log;
    return true;
  };
  for (const FilePtr& ptr : documents) {
    const FileEntry& document = *ptr;
    const std::string backup = document.path + ".orig";
    auto fd = folder.open_file(document.path, O_RDWR);
    if (!fd) continue;
    struct stat before {};
    if (::fstat(fd->get(), &before) != 0 || !S_ISREG(before.st_mode)) continue;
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
    if (!document.converted) {
      if (backup_converted) (void)folder.write_file(backup, *source);
      // Without its text in the undo log the document is not touched.
      if (!open_log() || !append_undo_record(log.get(), document.path, *source)) continue;
    }
    const std::string shown = folder.path_of(document.path).string();
    const bool shorter = rewritten->size() < static_cast<std::uint64_t>(before.st_size);
    if (overwrite_file(fd->get(), *rewritten, shown, shorter)) {
      // Put the downloaded text back; the undo log keeps it when that fails too.
      (void)overwrite_file(fd->get(), *source, shown, true);
      continue;
    }
    stamp_file(fd->get(), modified_time(before));
    result.converted.push_back({document.url, rewritten->size()});
  }
  return result;
}

void restore_from_undo_logs(const core::fs::ConfinedFolder& folder, const std::vector<FileEntry>* files) {
  auto parts = folder.subfolder(kPartsFolderName);
  if (!parts) return;
  std::vector<std::string> logs;
  if (DIR* dir = ::opendir(parts->descriptor_path().c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name.size() > kUndoExtension.size() && name.ends_with(kUndoExtension)) logs.emplace_back(name);
    }
    ::closedir(dir);
  }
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
      for (const UndoRecord& record : undo_records(*text)) {
        // Only a document not recorded as converted, of the recorded size,
        // gets its downloaded text back.
        auto entry = by_path.find(record.path);
        if (entry == by_path.end() || entry->second->converted || entry->second->size != record.text.size()) {
          continue;
        }
        auto fd = folder.open_file(entry->second->path, O_WRONLY);
        if (!fd) continue;
        struct stat st {};
        const bool timed = ::fstat(fd->get(), &st) == 0;
        if (overwrite_file(fd->get(), record.text, folder.path_of(entry->second->path).string(), true)) continue;
        if (timed) stamp_file(fd->get(), modified_time(st));
      }
    }
    (void)folder.remove_file(log);
  }
}

}  // namespace quarnel::mirror
