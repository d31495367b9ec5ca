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
#include <vector>

#include "store/file_identity.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::store {

// Whether the log beside `db` was written for another file than the one
// `db` names now (or for one, when `db` names none), so that it must not be
// applied to it: its index is in use by connections that hold no lock on
// this file, so they hold another; or nobody uses it, it holds frames, and
// it is not the log of the file as it is now.
//
// Named by their crawl's id (store/crawl_uid.h), a log and a file are one
// crawl's only when the ids agree, whatever their devices and inodes (a copy
// of the data directory keeps the ids, never the inodes); and one crawl's
// log is the file's only when it continues the file's state
// (store/wal_continuity.h): an older copy of the crawl put back beside a
// later run's log has its id, not its state, and a log whose lock file is
// gone is tied to the file by its own frames alone. A log that is not the
// file's, which nobody uses, is moved aside as "{db}-wal.foreign" (an older
// one there moving on to ".foreign.N"), told (store/set_aside_notices.h), and then is
// no log of `db`'s (false). Only where a lock file of an earlier version
// names another file by device and inode is such a log left in place, not
// applied, and named in a warning (true). An index in use without a lock on the file is looked
// at a few times, some milliseconds apart: a connection of the file opening
// or closing beside the look holds one lock without the other for a moment.
// With `expected`, the file is that one: its locks are looked at through a
// descriptor of it alone, never of what a link at the name leads to.
bool log_belongs_elsewhere(const std::filesystem::path& db,
                           const std::optional<FileIdentity>& expected = std::nullopt);

// The files set aside beside the crawl file `crawl_file` (its name
// followed by "-wal.foreign", "-plugins.db.foreign" or
// "-plugins.db-wal.foreign", each perhaps with ".N"), sorted; and those
// beside every crawl file of `folder`. Kept for the user, who decides: the
// crawl's deletion takes them with it.
std::vector<std::filesystem::path> set_aside_files_of(const std::filesystem::path& crawl_file);
std::vector<std::filesystem::path> set_aside_files_in(const std::filesystem::path& folder);
// Removes the files set aside beside the crawl file named `crawl_name` in
// the folder open as `folder_fd`, each found and removed in that opening of
// the folder (a link there is not one of them). 0, or the first error of
// the system; every other one is still tried.
int remove_set_aside_files(int folder_fd, const std::string& crawl_name);

// "{db}-wal is the write-ahead log of another file than {db} (one that had
// its name): it is not applied to {db}": why a writer refuses to open it.
std::string foreign_log_message(const std::filesystem::path& db);

// "{db}{suffix}".
std::filesystem::path side_file(const std::filesystem::path& db, const char* suffix);

// The crawl file whose plug-in store `db` is, by its name ("{crawl
// file}-plugins.db"); none for any other name. Its run lock file speaks for
// the store too.
std::optional<std::filesystem::path> crawl_file_of_plugin_store(const std::filesystem::path& db);

// The identities of a database's log files as its connections opened them.
struct LogIdentity {
  std::optional<FileIdentity> wal;
  std::optional<FileIdentity> shm;
};
LogIdentity log_identity(const std::filesystem::path& db);
// Removes the log files beside `db` that are still the ones `mine` records.
void remove_own_log(const std::filesystem::path& db, const LogIdentity& mine);

// Whether a connection, of any process (this one's included), uses the
// index of the log beside `db`.
bool log_index_in_use(const std::filesystem::path& db);

// Before a write-back of the log beside `db` (a crawl file's or a plug-in
// store's): a write of the file's first page, its schema version set to
// what it is, which moves the page's change counter on, so that the state
// the write-back leaves is told from every state before it
// (store/wal_continuity.h). A reading connection (query_only) writes it
// too. True when written, or when the log holds nothing to write back; a
// write-back without it could leave a state that looks like an earlier one.
bool mark_written_back(sqlite::Connection& connection, const std::filesystem::path& db);

// The same on a connection that no writer's watch records for (one that
// folds a log it found left behind): when the log had been written back in
// full, the mark starts it again, and that log is recorded, so that a fold
// kept from finishing leaves it tied to the file `own`.
bool mark_left_log(sqlite::Connection& connection, const std::filesystem::path& db,
                   const std::optional<FileIdentity>& own);

// What whoever finds a database unheld owes it: the log beside `db`, a file
// of the crawl `crawl_file` (the crawl file itself or its plug-in store),
// folded into `db` when it holds frames and no run holds the crawl
// (store/run_lock.h) — a run killed, or ended while another program read
// the file — so that the file alone is whole; removed too when no other
// connection has it. Without a crawl file (empty), only a log nobody uses is
// folded. Best effort, without waiting; a log that is another file's is not
// folded. Only the regular file the name holds itself is folded (`expected`
// when given), never one a link there leads to.
void fold_unheld_log(const std::filesystem::path& db, const std::filesystem::path& crawl_file,
                     const std::optional<FileIdentity>& expected = std::nullopt);

// The same by a reader about to let go of `db` (a file of the crawl
// `crawl_file`, the crawl file itself or its plug-in store): with frames
// left in the log and no run holding the crawl (store/run_lock.h), its
// connection folds them without waiting, and SQLite's close of the last
// connection then removes the log and its index. `reader` must be a
// writable connection (one of store/reading_connection.h); a read-only one
// folds nothing.
void fold_before_letting_go(sqlite::Connection& reader, const std::filesystem::path& db,
                            const std::filesystem::path& crawl_file);

}  // namespace quarnel::store
