// Whose the files beside a database are. SQLite keeps a database's
// write-ahead log and its index under the database's name ("{db}-wal",
// "{db}-shm") and reads them by name: a file put in place of another under
// its name (a restore, a sync tool's rename) meets the log of the file it
// replaced, and SQLite applies that log to it as if it were its own, which
// leaves it reading as a malformed database. Every opening of a crawl file
// by name asks here first; a file's own side files are told by the identity
// (device and inode) they had when the file opened them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "store/file_identity.h"

namespace quarnel::store {

// Whether the log beside `db` was written for another file than the one
// `db` names now (or for one, when `db` names none): its index is in use by
// connections that hold no lock on this file, so they hold another; or
// nobody uses it, it holds frames, and the run lock file beside it names
// another file (store/run_lock.h). What cannot be told is taken as the
// file's own. An index in use without a lock on the file is looked at a few
// times, some milliseconds apart: a connection of the file opening or
// closing beside the look holds one lock without the other for a moment.
// With `expected`, the file is that one: its locks are looked at through a
// descriptor of it alone, never of what a link at the name leads to.
bool log_belongs_elsewhere(const std::filesystem::path& db,
                           const std::optional<FileIdentity>& expected = std::nullopt);

// "{db}-wal is the write-ahead log of another file than {db} (one that had
// its name): it is not applied to {db}": why a writer refuses to open it.
std::string foreign_log_message(const std::filesystem::path& db);

// "{db}{suffix}".
std::filesystem::path side_file(const std::filesystem::path& db, const char* suffix);

// The identities of a database's log files as its connections opened them.
struct LogIdentity {
  std::optional<FileIdentity> wal;
  std::optional<FileIdentity> shm;
};
LogIdentity log_identity(const std::filesystem::path& db);
// Removes the log files beside `db` that are still the ones `mine` records.
void remove_own_log(const std::filesystem::path& db, const LogIdentity& mine);

}  // namespace quarnel::store
