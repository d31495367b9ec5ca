// Whether a file is a crawl file, decided from its bytes alone before SQLite
// opens it. Opening a database for writing can write: it rolls back a hot
// journal into the file, checkpoints a write-ahead log into it, and creates
// -wal and -shm files beside it. None of that may happen to a file that only
// looks like a crawl (a database of another program, a file named *.quarnel).
#pragma once

#include <filesystem>
#include <optional>

#include "store/file_identity.h"
#include "store/store_error.h"

namespace quarnel::store {

// Reads the database header and, for a write-ahead-log database, the newest
// committed copy of its first page in the -wal file (a crawl being written
// keeps its identification there until the first checkpoint). Fails with
// kNotACrawlFile unless the application id is the crawl file's; the schema
// version is left to the check after opening. With `expected`, the bytes
// read are that file's, never those of what a link at the name leads to
// (ESTALE, ELOOP: an io error).
StoreResult<void> prove_crawl_file(const std::filesystem::path& path,
                                   const std::optional<FileIdentity>& expected = std::nullopt);

}  // namespace quarnel::store
