// WalCheckpointer: writes a crawl file's write-ahead log back into the file
// on a thread of its own, so that a commit of the writer never waits for it.
// Left to SQLite, the commit that takes the log past its mark copies the whole
// log into the file and syncs both, tens of milliseconds in which a crawl's
// writer stores nothing. Here that commit only asks this thread; the writer
// copies the log itself only where the thread cannot run, or where the log
// has grown on to a second, higher mark, so the log stays as bounded as
// SQLite keeps it, whatever happens on the thread (a reader that holds an
// old snapshot keeps it growing either way). The thread's connection is the
// file's and its log's own, or none: see CrawlFile::open_for_checkpoints.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "store/sqlite/sqlite.h"

struct sqlite3;

namespace quarnel::store {

class WalCheckpointer {
 public:
  // The log's length, in pages, at which a commit asks for a checkpoint, and
  // at which the writer makes one itself.
  static constexpr int kAskAt = 4000;
  static constexpr int kWriteBackAt = 4 * kAskAt;

  // Opens the connection the thread writes the log back through: null when
  // none can be opened that is the writer's file, and the writer then
  // checkpoints itself.
  using Opener = std::function<std::unique_ptr<sqlite::Connection>()>;
  explicit WalCheckpointer(Opener opener);
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Takes over the writer's checkpoints from SQLite's own. The writer must
  // outlive this object or be closed first.
  void attach(sqlite::Connection& writer);
  // Called on the writer's thread after each of its commits, with the log's
  // length in pages, before any checkpoint the commit asks for; set before
  // attach().
  void set_commit_listener(std::function<void(int frames)> listener);
  // How many write-backs of the log were begun, on the thread or the
  // writer's (hold()): a log starts again only after one.
  unsigned write_backs() const { return write_backs_.load(std::memory_order_acquire); }
  // No checkpoint runs on the thread while the hold lives (one under way is
  // waited for): for a checkpoint of the writer's that must not find the
  // log busy.
  [[nodiscard]] std::unique_lock<std::mutex> hold();
  // Ends the thread and closes its connection; from then on the writer
  // checkpoints itself, as SQLite would.
  void stop();

  // Checkpoints made on the thread (for tests).
  int checkpoints_made() const;

 private:
  static int on_commit(void* self, sqlite3* db, const char* name, int frames);
  bool ask();
  void run();

  Opener opener_;
  std::function<void(int frames)> listener_;
  std::atomic<unsigned> write_backs_{0};
  bool attached_ = false;  // set under the writer's lock
  int asked_at_ = 0;       // the log's length at the last ask; the writer's

  std::mutex run_mutex_;   // held while a checkpoint runs on the thread
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false;
  bool stopped_ = false;
  bool cannot_run_ = false;  // the thread could not start, or open its connection
  int made_ = 0;
  std::thread thread_;  // started at the first ask
};

}  // namespace quarnel::store
