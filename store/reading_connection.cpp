/*
 * Tries up to two ways to open a crawl file for reading: a writable connection set to query only,
 * then, if its first read fails, an immutable one. A log that belongs elsewhere skips the first
 * way. Each connection passes the identity check before a statement runs on it here. If the second
 * way cannot open or read the file either, the caller gets the first way's error.
 */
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
  // A missing log counts as empty; one that exists but whose size cannot be told does not.
  return ec ? !fs::exists(wal, ec) : size == 0;
}

}  // namespace

bool opened_file_is(const sqlite::Connection& connection, const fs::path& path, const FileIdentity& expected) {
  if (const auto& opened = connection.opened_file()) return *opened == expected;
  return names_file(path, expected);
}

StoreResult<ReadingConnection> open_reading_connection(const fs::path& path, bool no_mutex, int busy_timeout_ms,
                                                       const std::optional<FileIdentity>& expected) {
  const sqlite::Links links = expected ? sqlite::Links::refuse : sqlite::Links::follow;
  // Before the connection reads: another file's data must not pass for it.
  const auto other_file = [&](const sqlite::Connection& connection) {
    // Without an expected identity, whatever file the path led to is accepted.
    return expected && !opened_file_is(connection, path, *expected);
  };
  const auto replaced = [&] { return core::fail(StoreError::io(replaced_at_open_message(path))); };
  if (log_belongs_elsewhere(path, expected)) {
    auto alone =
        sqlite::Connection::open(path.string(), sqlite::OpenMode::read_only_immutable, busy_timeout_ms, links);
    if (!alone) return core::fail(storage_error(alone.error()));
    if (other_file(**alone)) return replaced();
    // No trial read here: a file that does not read fails at the caller's first query.
    return ReadingConnection{std::move(*alone), true};
  }
  // Serialized unless the caller promises one thread at a time.
  const auto mode = no_mutex ? sqlite::OpenMode::read_write : sqlite::OpenMode::read_write_serialized;
  auto connection = sqlite::Connection::open(path.string(), mode, busy_timeout_ms, links);
  if (!connection) return core::fail(storage_error(connection.error()));
  if (other_file(**connection)) return replaced();
  if (auto reading = (*connection)->exec("PRAGMA query_only=1"); !reading) return core::fail(storage_error(reading.error()));
  // The first read sets up the -wal index: where a full disk refuses.
  auto read = (*connection)->query_int64("PRAGMA schema_version");
  if (read) return ReadingConnection{std::move(*connection), false};
  // A log of 0 bytes and no holder goes on; one of 4096 bytes ends here.
  if (!wal_is_empty(path) || run_lock_holder(path, expected)) return core::fail(storage_error(read.error()));
  // Closes the failed connection before the reopening; `read` keeps its error for the returns
  // below.
  connection->reset();
  auto immutable =
      sqlite::Connection::open(path.string(), sqlite::OpenMode::read_only_immutable, busy_timeout_ms, links);
  if (!immutable) return core::fail(storage_error(read.error()));
  if (other_file(**immutable)) return replaced();
  // SQLite opens lazily, so only a query shows that the file reads.
  if (auto again = (*immutable)->query_int64("PRAGMA schema_version"); !again) {
    return core::fail(storage_error(read.error()));
  }
  return ReadingConnection{std::move(*immutable), true};
}

}  // namespace quarnel::store
