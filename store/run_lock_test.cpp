#include "store/run_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "store/test_run_lock_child.h"
#include "store/test_support.h"
#include "testing/temp_dir.h"

namespace quarnel::store {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<RunLock> taken(StoreResult<RunLock::Taken> result) {
  if (!result) {
    ADD_FAILURE() << result.error().to_string();
    return nullptr;
  }
  auto* lock = std::get_if<std::unique_ptr<RunLock>>(&*result);
  return lock ? std::move(*lock) : nullptr;
}

std::optional<RunLockHolder> refused(StoreResult<RunLock::Taken> result) {
  if (!result) return std::nullopt;
  auto* holder = std::get_if<RunLockHolder>(&*result);
  return holder ? std::optional<RunLockHolder>(*holder) : std::nullopt;
}

// The lock is the crawl file's own, so the file must be there.
fs::path crawl_file(const quarnel::testing::TempDir& dir) { return dir.write("c.quarnel", ""); }

// Runs `probe` in a forked child and gives back what it answered; -1 when
// the child gave nothing. The child runs nothing of SQLite.
template <class Probe>
std::int64_t in_child(Probe probe) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const std::int64_t answer = probe();
    (void)!::write(out[1], &answer, sizeof answer);
    ::_exit(0);
  }
  ::close(out[1]);
  std::int64_t answer = -1;
  if (child < 0 || ::read(out[0], &answer, sizeof answer) != sizeof answer) answer = -1;
  ::close(out[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return answer;
}

// The process id a child is refused with; 0 when it got the lock.
std::int64_t pid_refused_in_child(const fs::path& crawl) {
  return in_child([&]() -> std::int64_t {
    auto holder = refused(RunLock::acquire(crawl));
    return holder ? holder->pid : 0;
  });
}

// `crawl` is held by `pid`: so its holder reads, and a taker here is refused with it.
void expect_held_by(const fs::path& crawl, pid_t pid) {
  auto holder = run_lock_holder(crawl);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, pid);
  auto refused_here = refused(RunLock::acquire(crawl));
  ASSERT_TRUE(refused_here);
  EXPECT_EQ(refused_here->pid, pid);
}

// One holder at a time, named by its process id; a lock let go, or a lock
// file taken away while it was free, is taken again at once.
TEST(RunLock, OneHolderAtATime) {
  quarnel::testing::TempDir dir;
  const fs::path crawl = crawl_file(dir);
  EXPECT_FALSE(run_lock_holder(crawl));
  auto first = taken(RunLock::acquire(crawl));
  ASSERT_TRUE(first);
  EXPECT_TRUE(fs::exists(dir.path() / "c.quarnel-lock"));
  auto holder = run_lock_holder(crawl);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, ::getpid());
  auto second = refused(RunLock::acquire(crawl));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pid, ::getpid());
  first.reset();
  EXPECT_FALSE(run_lock_holder(crawl));
  auto again = taken(RunLock::acquire(crawl));
  ASSERT_TRUE(again);
  again->remove_file();
  EXPECT_FALSE(fs::exists(dir.path() / "c.quarnel-lock"));
  again.reset();
  // The name was taken from under the lock: the next taker makes a new file.
  auto after = taken(RunLock::acquire(crawl));
  ASSERT_TRUE(after);
  EXPECT_TRUE(fs::exists(dir.path() / "c.quarnel-lock"));
  EXPECT_TRUE(run_lock_holder(crawl));
}

// The lock file deleted under a held lock lifts nothing: the next taker, in
// this process or another, is refused and told the holder's process id.
TEST(RunLock, DeletingTheLockFileLiftsNothing) {
  quarnel::testing::TempDir dir;
  const fs::path crawl = crawl_file(dir);
  {
    auto mine = taken(RunLock::acquire(crawl));
    ASSERT_TRUE(mine);
    ASSERT_TRUE(fs::remove(run_lock_path(crawl)));
    auto here = refused(RunLock::acquire(crawl));
    ASSERT_TRUE(here);
    EXPECT_EQ(here->pid, ::getpid());
    EXPECT_EQ(pid_refused_in_child(crawl), ::getpid());
  }
  EXPECT_EQ(pid_refused_in_child(crawl), 0) << "let go";

  testing::RunLockInChild child(crawl);
  ASSERT_TRUE(child.holds());
  ASSERT_TRUE(fs::remove(run_lock_path(crawl)));
  ASSERT_NO_FATAL_FAILURE(expect_held_by(crawl, child.pid()));
  EXPECT_FALSE(fs::exists(run_lock_path(crawl))) << "a refused taker leaves the name as it found it";
  child.end();
  EXPECT_FALSE(run_lock_holder(crawl));
  EXPECT_TRUE(taken(RunLock::acquire(crawl)));
}

// A program of an earlier version locks the lock file alone: its run is
// still seen and refused, named by the id it wrote there.
TEST(RunLock, ARunOfAnEarlierVersionIsStillRefused) {
  quarnel::testing::TempDir dir;
  const fs::path crawl = crawl_file(dir);
  const fs::path lock_file = run_lock_path(crawl);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const std::string pid = std::to_string(::getpid()) + "\n";
    const char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0 &&
                            ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size())
                        ? 'y'
                        : 'n';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(ok, 'y');
  auto holder = run_lock_holder(crawl);
  auto refused_here = refused(RunLock::acquire(crawl));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, child);
  ASSERT_TRUE(refused_here);
  EXPECT_EQ(refused_here->pid, child);
  EXPECT_EQ(pid_refused_in_child(crawl), 0) << "the crawl file's lock was let go with the refusal";
}

// A process that dies holding the lock leaves none behind, however it dies.
TEST(RunLock, AKilledHolderLeavesNoStaleLock) {
  quarnel::testing::TempDir dir;
  const fs::path crawl = crawl_file(dir);
  testing::RunLockInChild child(crawl);
  ASSERT_TRUE(child.holds());
  ASSERT_NO_FATAL_FAILURE(expect_held_by(crawl, child.pid()));
  child.end();
  EXPECT_FALSE(run_lock_holder(crawl));
  EXPECT_TRUE(taken(RunLock::acquire(crawl)));
}

// SQLite's own locks, taken by other processes or by this one, work beside
// the run lock: a held lock stops no reader or writer of the crawl, and
// letting it go (or testing for a holder) leaves SQLite's locks of this
// process in place, which a closed descriptor of the file would drop.
TEST(RunLock, SqlitesLocksWorkBesideIt) {
  quarnel::testing::TempDir dir;
  const fs::path crawl = dir / "c.quarnel";
  {
    auto db = testing::raw_open(crawl, sqlite::OpenMode::read_write_create);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)"));
  }
  {
    testing::RunLockInChild child(crawl);
    ASSERT_TRUE(child.holds());
    auto writer = testing::raw_open(crawl);
    auto reader = testing::raw_open(crawl, sqlite::OpenMode::read_only);
    ASSERT_TRUE(writer && reader);
    ASSERT_TRUE(writer->exec("BEGIN IMMEDIATE; INSERT INTO t VALUES(2); COMMIT"));
    EXPECT_EQ(testing::query_int(*reader, "SELECT COUNT(*) FROM t"), 2);
    ASSERT_TRUE(writer->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  // With its connection open, SQLite holds a read lock on its shared bytes
  // (from 1 GiB + 2 on) for as long as the file is in write-ahead mode.
  auto db = testing::raw_open(crawl);
  ASSERT_TRUE(db);
  ASSERT_EQ(testing::query_int(*db, "SELECT COUNT(*) FROM t"), 2);
  const auto sqlite_lock_seen = [&] {
    return in_child([&]() -> std::int64_t {
      const int fd = ::open(crawl.c_str(), O_RDONLY);
      struct flock probe {};
      probe.l_type = F_WRLCK;
      probe.l_whence = SEEK_SET;
      probe.l_start = 0x40000002;
      probe.l_len = 510;
      return fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    });
  };
  ASSERT_EQ(sqlite_lock_seen(), 1) << "the probe sees no lock of SQLite's to begin with";
  taken(RunLock::acquire(crawl)).reset();
  EXPECT_EQ(sqlite_lock_seen(), 1) << "after the run lock was let go";
  EXPECT_FALSE(run_lock_holder(crawl));
  EXPECT_EQ(sqlite_lock_seen(), 1) << "after a test for a holder";
}

// A crawl file that is not there cannot be locked: an error naming it.
// Testing for a holder there is no error.
TEST(RunLock, ACrawlFileThatIsNotThereIsAnError) {
  quarnel::testing::TempDir dir;
  for (const fs::path& crawl : {dir.path() / "c.quarnel", dir.path() / "missing" / "c.quarnel"}) {
    auto result = RunLock::acquire(crawl);
    ASSERT_FALSE(result) << crawl;
    EXPECT_EQ(result.error().to_string(), "io: cannot lock " + crawl.string() + ": No such file or directory");
    EXPECT_FALSE(run_lock_holder(crawl));
    EXPECT_FALSE(fs::exists(run_lock_path(crawl)));
  }
}

// A lock file is the own of the crawl file it names. Replaced under its
// name while its run is held, a crawl file leaves a held lock file beside
// the replacement: the replacement has no holder, and its own run takes the
// name from it (in another process too). Each lock, let go, removes only a
// lock file of its own, and only once its crawl file has left the name.
TEST(RunLock, ALockFileIsTheOwnOfTheCrawlFileItNames) {
  quarnel::testing::TempDir dir;
  const fs::path crawl = crawl_file(dir);
  for (const bool taken_over : {false, true}) {
    SCOPED_TRACE(taken_over ? "the replacement runs too" : "the replacement does not run");
    auto replaced = taken(RunLock::acquire(crawl));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(run_lock_file_names(crawl).file, file_identity(crawl));
    fs::rename(dir.write("other.quarnel", ""), crawl);
    EXPECT_FALSE(run_lock_holder(crawl)) << "the lock file held is another file's";
    if (!taken_over) {
      replaced.reset();
      EXPECT_FALSE(fs::exists(run_lock_path(crawl))) << "its own lock file under a name that is not its own";
      continue;
    }
    EXPECT_EQ(pid_refused_in_child(crawl), 0);
    auto replacement = taken(RunLock::acquire(crawl));
    ASSERT_TRUE(replacement);
    EXPECT_EQ(run_lock_file_names(crawl).file, file_identity(crawl));
    replaced.reset();
    ASSERT_TRUE(fs::exists(run_lock_path(crawl))) << "the replacement's lock file is not the replaced file's";
    EXPECT_EQ(pid_refused_in_child(crawl), ::getpid());
  }
}

// The descriptor kept for a crawl file goes once nothing else of this
// process holds it, deleted or not, so that a long-lived program keeps none
// for the crawls it ran, and a deleted file's space is given back.
TEST(RunLock, ACrawlFileNothingHoldsIsLetGo) {
  quarnel::testing::TempDir dir;
  const fs::path crawl = crawl_file(dir);
  struct stat named {};
  ASSERT_EQ(::stat(crawl.c_str(), &named), 0);
  const auto descriptors_of_it = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      struct stat st {};
      if (::stat(entry.path().c_str(), &st) == 0 && st.st_ino == named.st_ino && st.st_dev == named.st_dev) ++count;
    }
    return count;
  };
  auto lock = taken(RunLock::acquire(crawl));
  ASSERT_TRUE(lock);
  EXPECT_EQ(descriptors_of_it(), 1);
  lock.reset();
  EXPECT_EQ(descriptors_of_it(), 0) << "nothing of this process holds the file";
  lock = taken(RunLock::acquire(crawl));
  EXPECT_EQ(descriptors_of_it(), 1);
  ASSERT_TRUE(fs::remove(crawl));
  lock->remove_file();
  lock.reset();
  EXPECT_EQ(descriptors_of_it(), 0);
}

}  // namespace
}  // namespace quarnel::store
