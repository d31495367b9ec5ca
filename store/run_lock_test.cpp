#include "store/run_lock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

// One holder at a time, named by its process id; a lock let go, or a lock
// file taken away while it was free, is taken again at once.
TEST(RunLock, OneHolderAtATime) {
  testing::TempDir dir;
  const fs::path crawl = dir.path() / "c.quarnel";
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
  // The name was taken from under the lock: the next taker makes a new file.
  auto after = taken(RunLock::acquire(crawl));
  ASSERT_TRUE(after);
  EXPECT_TRUE(run_lock_holder(crawl));
}

// A process that dies holding the lock leaves none behind, however it dies.
TEST(RunLock, AKilledHolderLeavesNoStaleLock) {
  testing::TempDir dir;
  const fs::path crawl = dir.path() / "c.quarnel";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto lock = RunLock::acquire(crawl);
    const char ok = lock && std::holds_alternative<std::unique_ptr<RunLock>>(*lock) ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  auto holder = run_lock_holder(crawl);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, child);
  auto refused_here = refused(RunLock::acquire(crawl));
  ASSERT_TRUE(refused_here);
  EXPECT_EQ(refused_here->pid, child);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_FALSE(run_lock_holder(crawl));
  EXPECT_TRUE(taken(RunLock::acquire(crawl)));
}

// A folder the lock file cannot be made in is an error naming the file;
// testing for a holder there is not.
TEST(RunLock, AFolderThatCannotHoldTheLockFileIsAnError) {
  testing::TempDir dir;
  const fs::path crawl = dir.path() / "missing" / "c.quarnel";
  auto result = RunLock::acquire(crawl);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().to_string().find("cannot lock " + (dir.path() / "missing" / "c.quarnel-lock").string()),
            std::string::npos)
      << result.error().to_string();
  EXPECT_FALSE(run_lock_holder(crawl));
}

}  // namespace
}  // namespace quarnel::store
