// Which state of a database file a write-ahead log continues. A log holds
// the pages written since it was started, over the file as it stood then;
// a checkpoint copies them into the file, oldest first. So a log is that
// file's only while the file is the state it was started on, or one of the
// states its own checkpoints made. A crawl's id names the crawl, not that
// state: a backup of the same crawl put back (renamed over the name, or
// copied over the file in place) beside a later run's log carries the id,
// and applying the log to it leaves a malformed database.
//
// What ties a log to its file is its writer's record, checked against the
// two files themselves (SQLite's formats: the log's header and frames, the
// file's first page): the record names the log by its salts, and the file's
// first page is the one the log started on, or the first page of one of the
// log's own committed frames (a checkpoint got that far). Without a record
// nothing ties a log to a file: two crawl files made alike have like first
// pages, so a log's frames alone tell nothing. The record is
// made by every writer of a crawl file or a plug-in store each time its log
// starts again (LogBaseWatch), in "{crawl file}-lock" from byte 512 on (the
// crawl file's at 512, its plug-in store's at 640): a copy of the data
// directory keeps it with the log, and a new run's lock keeps it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "store/file_identity.h"

struct sqlite3;

namespace quarnel::store {

enum class LogFit : std::uint8_t {
  nothing_to_apply,  // no log, or none with a committed frame SQLite would read
  continues,         // the file is a state the log continues
  another_state,     // the record names another first page than the file's
  untied,            // no record of this log, and none of its frames ties it to the file
};

// What the log beside `db` is to the file `db` names now (with `expected`,
// that file, read through a descriptor of it alone).
LogFit log_fit(const std::filesystem::path& db, const std::optional<FileIdentity>& expected = std::nullopt);

// The salts of the log beside `db`, which name it (a log started again has
// new ones); none without a log that reads.
std::optional<std::uint64_t> log_salts(const std::filesystem::path& db);

// Remembers what it last recorded of the log of one database file, and
// records it again when the log has started again. Called by the file's one
// writer after each commit; the file's checkpoints must not run during
// record() (a first page read half-written).
class LogBaseWatch {
 public:
  explicit LogBaseWatch(std::filesystem::path db);
  LogBaseWatch(const LogBaseWatch&) = delete;
  LogBaseWatch& operator=(const LogBaseWatch&) = delete;
  // Whether the log under the file's name has another header than the one
  // last recorded (or none was).
  bool log_started();
  // Without a look at the log: whether it may have started again since the
  // last commit, by the log's length after this one (`frames`) and the
  // count of write-backs begun (a log starts again only after one). A
  // commit that neither shortened the log nor followed a write-back wrote on
  // in the same log.
  bool may_have_started(int frames, unsigned write_backs);
  // The log's header and the file's first page as they are now, into the
  // run lock file, which is made for it when there is none (a file never
  // run, a copy made without it): any write left in a log, a run's or a
  // change made outside one, needs its record to be applied. Nothing when
  // the name no longer holds `identity`.
  void record(const std::optional<FileIdentity>& identity);

  // Takes the commits of `writer`, a connection of the file `identity`:
  // records at each one that started the log again, and copies the log into
  // the file once it holds `checkpoint_at` frames, as SQLite's own automatic
  // checkpoint would (which this replaces). The watch must outlive the
  // connection.
  void watch(sqlite3* writer, const std::optional<FileIdentity>& identity, int checkpoint_at);

 private:
  static int after_commit(void* self, sqlite3* db, const char* name, int frames);
  std::filesystem::path db_;
  std::optional<std::uint64_t> recorded_;  // the salts of the log recorded last
  std::optional<FileIdentity> identity_;   // of watch()
  int checkpoint_at_ = 0;
  int frames_ = -1;             // the log's length after the last commit
  unsigned write_backs_ = 0;    // as the last commit found the count
};

}  // namespace quarnel::store
