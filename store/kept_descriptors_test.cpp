#include "store/kept_descriptors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "store/kept_descriptors_testing.h"
#include "store/run_lock.h"
#include "store/test_support.h"

namespace quarnel::store::kept {
namespace {

namespace fs = std::filesystem;
using store::testing::TempDir;

// Whether another process sees a lock of this one on SQLite's shared bytes
// of the file (from 1 GiB + 2 on), which a connection in write-ahead-log
// mode holds for as long as it is open. The child runs nothing of SQLite.
bool sqlite_lock_seen(const fs::path& db) {
  int out[2];
  if (::pipe(out) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(db.c_str(), O_RDONLY);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000002;
    probe.l_len = 510;
    const char seen = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    (void)!::write(out[1], &seen, 1);
    ::_exit(0);
  }
  ::close(out[1]);
  char seen = 0;
  if (child < 0 || ::read(out[0], &seen, 1) != 1) seen = 0;
  ::close(out[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return seen != 0;
}

// A descriptor of its own that this process opens on a file for a look (a
// header read, a lock test) and closes again, found unused: a connection
// that SQLite opens on the file on another thread at that moment keeps its
// locks, which the close would drop (closing any descriptor of a file drops
// the process's fcntl locks on it). The connection waits for the close.
TEST(KeptDescriptors, AConnectionOpenedAsAnUnusedDescriptorIsClosedKeepsItsLocks) {
  TempDir dir;
  const fs::path db = dir / "c.quarnel";
  {
    auto made = store::testing::raw_open(db, sqlite::OpenMode::read_write_create);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->exec("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)"));
  }
  const struct {
    const char* what;
    std::function<void()> look;
  } closers[] = {
      {"a look through a descriptor of its own", [&] { EXPECT_EQ(with_descriptor(db, [](int) {}), 0); }},
      {"a test for a run lock", [&] { EXPECT_FALSE(run_lock_holder(db)); }},
  };
  for (const auto& closer : closers) {
    SCOPED_TRACE(closer.what);
    std::unique_ptr<sqlite::Connection> connection;
    std::promise<void> locked;
    std::thread opener;
    set_before_close_hook([&](int) {
      if (opener.joinable()) return;
      opener = std::thread([&] {
        auto opened = sqlite::Connection::open(db.string(), sqlite::OpenMode::read_write, 5000);
        if (opened && (*opened)->query_int64("SELECT COUNT(*) FROM t")) connection = std::move(*opened);
        locked.set_value();
      });
      // Time for the connection to open and lock, were it let through.
      (void)locked.get_future().wait_for(std::chrono::milliseconds(500));
    });
    closer.look();
    set_before_close_hook({});
    ASSERT_TRUE(opener.joinable()) << "no descriptor was closed";
    opener.join();
    ASSERT_TRUE(connection);
    EXPECT_TRUE(sqlite_lock_seen(db)) << "the connection lost its locks";
    connection.reset();
  }
}

}  // namespace
}  // namespace quarnel::store::kept
