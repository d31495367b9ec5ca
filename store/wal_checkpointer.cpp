#include "store/wal_checkpointer.h"

#include <sqlite3.h>

#include <atomic>

#include "core/async/thread_start.h"
#include "store/crawl_file_testing.h"

namespace quarnel::store {

namespace {

std::atomic<bool> before_hold_set{false};
std::mutex& before_hold_mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::function<void()>& before_hold_hook() {
  static auto* hook = new std::function<void()>();
  return *hook;
}

void before_hold() {
  if (!before_hold_set.load(std::memory_order_relaxed)) return;
  std::function<void()> hook;
  {
    std::lock_guard lock(before_hold_mutex());
    hook = before_hold_hook();
  }
  if (hook) hook();
}

}  // namespace

void set_before_hold_hook(std::function<void()> hook) {
  std::lock_guard lock(before_hold_mutex());
  before_hold_set.store(static_cast<bool>(hook), std::memory_order_relaxed);
  before_hold_hook() = std::move(hook);
}

WalCheckpointer::WalCheckpointer(Opener opener) : opener_(std::move(opener)) {}

WalCheckpointer::~WalCheckpointer() { stop(); }

void WalCheckpointer::attach(sqlite::Connection& writer) {
  if (attached_) return;
  attached_ = true;
  // Replaces SQLite's automatic checkpoint, which is a hook of the same kind.
  sqlite3_wal_hook(writer.handle(), &WalCheckpointer::on_commit, this);
}

void WalCheckpointer::set_commit_listener(std::function<void(int frames)> listener) {
  listener_ = std::move(listener);
}

int WalCheckpointer::on_commit(void* self, sqlite3* db, const char* name, int frames) {
  auto& checkpointer = *static_cast<WalCheckpointer*>(self);
  if (checkpointer.listener_) checkpointer.listener_(frames);
  if (frames < checkpointer.asked_at_) checkpointer.asked_at_ = 0;  // the log was started again
  if (frames < kWriteBackAt && frames < checkpointer.asked_at_ + kAskAt) return SQLITE_OK;
  if (frames < kWriteBackAt && checkpointer.ask()) {
    checkpointer.asked_at_ = frames;
    return SQLITE_OK;
  }
  // What the thread has not written back yet, written back here, after the
  // thread's checkpoint under way: the log is then whole in the file, and
  // the next transaction starts it again from its beginning.
  auto quiet = checkpointer.hold();
  (void)sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  checkpointer.asked_at_ = frames;
  return SQLITE_OK;
}

bool WalCheckpointer::ask() {
  std::lock_guard lock(mutex_);
  if (stopped_ || cannot_run_) return false;
  if (!thread_.joinable()) {
    auto started = core::async::start_thread("the crawl file's log checkpoints", [this] { run(); });
    if (!started) {
      cannot_run_ = true;
      return false;
    }
    thread_ = std::move(*started);
  }
  asked_ = true;
  wake_.notify_one();
  return true;
}

void WalCheckpointer::run() {
  std::unique_ptr<sqlite::Connection> connection;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return asked_ || stopped_; });
      if (stopped_) break;
      asked_ = false;
    }
    std::lock_guard running(run_mutex_);
    if (!connection) {
      connection = opener_();
      // A connection learns that the file keeps a log from its first read
      // (the opener may have made it); until then a checkpoint does nothing.
      if (connection && !connection->query_int64("PRAGMA schema_version")) connection.reset();
    }
    if (!connection) {
      std::lock_guard lock(mutex_);
      cannot_run_ = true;
      break;
    }
    // Passive: it copies what no reader still needs and never waits, so it
    // holds up neither the writer nor a reader.
    if (sqlite3_wal_checkpoint_v2(connection->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
        SQLITE_OK) {
      std::lock_guard lock(mutex_);
      ++made_;
    }
    write_backs_.fetch_add(1, std::memory_order_release);
  }
  std::lock_guard running(run_mutex_);
  connection.reset();
}

std::unique_lock<std::mutex> WalCheckpointer::hold() {
  before_hold();
  // Whoever holds it writes the log back (or may): counted before, since
  // the writer's next commit, which may start the log again, comes after.
  write_backs_.fetch_add(1, std::memory_order_release);
  return std::unique_lock(run_mutex_);
}

void WalCheckpointer::stop() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
}

int WalCheckpointer::checkpoints_made() const {
  std::lock_guard lock(mutex_);
  return made_;
}

}  // namespace quarnel::store
