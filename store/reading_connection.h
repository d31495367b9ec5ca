// A read-only connection to a crawl file that a full disk does not refuse.
// A reader of a database that keeps a write-ahead log needs room for its
// -shm file; when the first read fails for want of it, the file is opened
// again as immutable (writing nothing), provided its -wal file holds nothing
// and no run holds it (store/run_lock.h): what the reader sees is then the
// whole file, and no writer can change it without the space that was missing.
// A file whose name holds another file's log (store/side_files.h) is read as
// immutable at once: the file alone, without a log that is not its own.
//
// Otherwise the connection is a writable one that writes nothing (query
// only): a reader of a closed crawl leaves no side file, since SQLite's last
// connection to close, being writable, folds the log into the file and
// removes the -wal and -shm files, which a read-only one cannot. Beside a
// connection of another program, or of this one, it removes nothing. Where
// the file may not be written SQLite opens it read-only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "store/file_identity.h"
#include "store/sqlite/sqlite.h"
#include "store/store_error.h"

namespace quarnel::store {

struct ReadingConnection {
  std::unique_ptr<sqlite::Connection> connection;
  bool immutable = false;  // opened as immutable: the usual way failed, or the log beside it is another file's
};

// `no_mutex` for a connection one thread uses at a time. With `expected`,
// `path` is that file's own name: no link is followed, and a connection
// that opened another file is refused (io replaced_at_open_message) before
// it reads anything.
StoreResult<ReadingConnection> open_reading_connection(const std::filesystem::path& path, bool no_mutex,
                                                       int busy_timeout_ms,
                                                       const std::optional<FileIdentity>& expected = std::nullopt);

// Whether the connection opened the file `expected`: what its descriptor
// is; by the name only where SQLite's descriptors cannot be told.
bool opened_file_is(const sqlite::Connection& connection, const std::filesystem::path& path,
                    const FileIdentity& expected);

}  // namespace quarnel::store
