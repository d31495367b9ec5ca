#include "store/reading_connection.h"

#include <system_error>

#include "store/run_lock.h"
#include "store/side_files.h"

namespace quarnel::store {

namespace fs = std::filesystem;

namespace {

bool wal_is_empty(const fs::path& path) {
  fs::path wal = path;
  wal += "-wal";
  std::error_code ec;
  const auto size = fs::file_size(wal, ec);
  return ec ? !fs::exists(wal, ec) : size == 0;
}

}  // namespace

StoreResult<ReadingConnection> open_reading_connection(const fs::path& path, bool no_mutex, int busy_timeout_ms) {
  if (log_belongs_elsewhere(path)) {
    auto alone = sqlite::Connection::open(path.string(), sqlite::OpenMode::read_only_immutable, busy_timeout_ms);
    if (!alone) return core::fail(storage_error(alone.error()));
    return ReadingConnection{std::move(*alone), true};
  }
  const auto mode = no_mutex ? sqlite::OpenMode::read_write : sqlite::OpenMode::read_write_serialized;
  auto connection = sqlite::Connection::open(path.string(), mode, busy_timeout_ms);
  if (!connection) return core::fail(storage_error(connection.error()));
  if (auto reading = (*connection)->exec("PRAGMA query_only=1"); !reading) return core::fail(storage_error(reading.error()));
  // The first read sets up the -wal index: where a full disk refuses.
  auto read = (*connection)->query_int64("PRAGMA schema_version");
  if (read) return ReadingConnection{std::move(*connection), false};
  if (!wal_is_empty(path) || run_lock_holder(path)) return core::fail(storage_error(read.error()));
  connection->reset();
  auto immutable = sqlite::Connection::open(path.string(), sqlite::OpenMode::read_only_immutable, busy_timeout_ms);
  if (!immutable) return core::fail(storage_error(read.error()));
  if (auto again = (*immutable)->query_int64("PRAGMA schema_version"); !again) {
    return core::fail(storage_error(read.error()));
  }
  return ReadingConnection{std::move(*immutable), true};
}

}  // namespace quarnel::store
