/*
 * Reads, replaces and removes files of records through core::fs, turning its errors into service
 * errors that carry the path. update_data_file joins the read and the write under one lock, so a
 * change is decided on the contents it will replace. The two removal functions list first and
 * delete afterwards, and leave lock files where they are.
 */
#include "service/data_dir/data_files.h"

#include <vector>

namespace quarnel::service {

ServiceError data_file_error(const core::CoreError& error, const std::filesystem::path& path) {
  ServiceError out = ServiceError::io(error.message);
  out.system_error = error.system_error;
  out.path = path;
  return out;
}

ServiceResult<RecordFileRead> read_data_file(const std::filesystem::path& path, const RecordTextReader& read,
                                             LockHeld held, RefusedFile refused) {
  auto got = core::fs::read_record_file(path, read, held, refused);
  if (!got) return core::fail(data_file_error(got.error(), path));
  return std::move(*got);
}

ServiceResult<void> write_data_file(const std::filesystem::path& path, std::string_view text) {
  auto written = core::fs::write_record_file(path, text, kDataFileMode);
  if (!written) {
    const core::CoreError& error = written.error();
    // With a system error the service error is built from its code and the path; without one, the
    // core message is the sole account of what failed.
    if (error.system_error) return core::fail(ServiceError::from_io(error.system_error, path));
    return core::fail(data_file_error(error, path));
  }
  return {};
}

ServiceResult<RecordFileRead> update_data_file(const std::filesystem::path& path, const RecordTextReader& read,
                                               const DataFileChange& change, RefusedFile refused) {
  // Held until the function returns, so the read, the change and the write form one step for
  // programs that take the same lock.
  auto lock = core::fs::lock_record_file(path);
  // Without a lock where none can be had; never past a holder that keeps it.
  if (!lock && core::fs::lock_timed_out(lock.error())) return core::fail(data_file_error(lock.error(), path));
  auto current = read_data_file(path, read, lock ? LockHeld::yes : LockHeld::no, refused);
  if (!current) return current;
  // Three outcomes: an error ends the update with nothing written, no text leaves the file as it
  // is, and a text replaces it, even an empty one.
  auto text = change(*current);
  if (!text) return core::fail(std::move(text).error());
  if (*text) {
    QUARNEL_TRY_SERVICE(write_data_file(path, **text));
    // The rest of current still describes the file as read before the change.
    current->stamp = core::fs::file_stamp(path);  // still under the lock: the version written
  }
  return current;
}

ServiceResult<void> remove_data_file(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  // The lock file stays: another program may hold it or wait for it, and
  // one that then made a new lock file would change the file beside a
  // holder of the old one.
  std::vector<fs::path> doomed{path};
  const std::string broken = core::fs::broken_path(path).filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // For mirrors.json this takes mirrors.json.broken and mirrors.json.broken.1; the dot keeps out
    // names that merely begin alike.
    if (name == broken || name.starts_with(broken + ".")) doomed.push_back(it->path());
  }
  for (const fs::path& file : doomed) {
    fs::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return core::fail(ServiceError::from_io(ec, file));
  }
  return {};
}

ServiceResult<void> remove_folder_keeping_locks(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return {};
  if (ec) return core::fail(ServiceError::from_io(ec, folder));
  std::vector<fs::path> doomed;
  bool kept = false;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    // A folder whose name ends in .lock is no lock file and goes with the rest.
    if (entry.extension() == ".lock" && !it->is_directory(ec)) {
      kept = true;
      continue;
    }
    doomed.push_back(entry);
  }
  // A failed increment turns the iterator into the end one, so the loop stops quietly; checking
  // here returns the error before anything is deleted.
  if (ec) return core::fail(ServiceError::from_io(ec, folder));
  for (const fs::path& entry : doomed) {
    fs::remove_all(entry, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return core::fail(ServiceError::from_io(ec, entry));
  }
  if (!kept) {
    // Removes an empty folder only: a file another program adds after the listing makes this fail
    // instead of being deleted with it.
    fs::remove(folder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return core::fail(ServiceError::from_io(ec, folder));
  }
  return {};
}

}  // namespace quarnel::service
