#include "core/fs/folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace quarnel::core::fs {
namespace {

namespace stdfs = std::filesystem;

ConfinedFolder open_folder(const stdfs::path& path) {
  auto opened = ConfinedFolder::create(path);
  EXPECT_TRUE(opened) << opened.error().message;
  return std::move(*opened);
}

// The lock taken, or a holder's pid (-1 for an error).
std::variant<std::unique_ptr<FolderLock>, std::int64_t> take(const stdfs::path& path) {
  auto taken = FolderLock::acquire(open_folder(path));
  if (!taken) return std::int64_t{-1};
  if (auto* holder = std::get_if<FolderLockHolder>(&*taken)) return holder->pid;
  return std::move(std::get<std::unique_ptr<FolderLock>>(*taken));
}

bool is_taken(const auto& result) { return std::holds_alternative<std::unique_ptr<FolderLock>>(result); }
std::int64_t holder(const auto& result) {
  return std::holds_alternative<std::int64_t>(result) ? std::get<std::int64_t>(result) : 0;
}

// Two openings in one process exclude each other; what happens to the files
// inside, or to the folder's name, lifts nothing; letting go frees it.
TEST(FolderLock, OneHolderWithinAProcessWhateverHappensInside) {
  testing::TempDir tmp;
  const stdfs::path out = tmp / "out";
  auto first = take(out);
  ASSERT_TRUE(is_taken(first));
  EXPECT_EQ(holder(take(out)), ::getpid());

  tmp.write("out/.lock", "x");
  stdfs::remove(out / ".lock");
  tmp.write("out/page.html", "x");
  stdfs::rename(out / "page.html", out / "moved.html");
  EXPECT_EQ(holder(take(out)), ::getpid());
  // The lock goes with the folder, not with its name.
  stdfs::rename(out, tmp / "renamed");
  EXPECT_EQ(holder(take(tmp / "renamed")), ::getpid());
  EXPECT_TRUE(is_taken(take(out)));  // a new folder under the old name

  first = std::int64_t{0};
  EXPECT_TRUE(is_taken(take(tmp / "renamed")));
}

// Another process's lock names that process, and its death (SIGKILL, no
// chance to let go) frees the folder.
TEST(FolderLock, AnotherProcessIsNamedAndItsDeathFreesTheFolder) {
  testing::TempDir tmp;
  const stdfs::path out = tmp / "out";
  (void)open_folder(out);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = take(out);
    const char answer = is_taken(held) ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    for (;;) ::pause();
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_EQ(holder(take(out)), child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(is_taken(take(out)));
  ::close(ready[0]);
  ::close(ready[1]);
}

// A lock stands for its folder and everything beneath it: a folder inside
// the held one, or one that contains it, is refused as the held one is,
// under every spelling of its path (a trailing slash, "..", a link); a
// folder beside it is not.
TEST(FolderLock, NestedFoldersAreRefusedUnderEverySpelling) {
  testing::TempDir tmp;
  for (const char* folder : {"out/site/deep", "out/other", "beside"}) stdfs::create_directories(tmp / folder);
  stdfs::create_directory_symlink(tmp / "out/site", tmp / "link");
  struct Case {
    const char* held;
    const char* asked;
    bool refused;
  } cases[] = {
      {"out", "out", true},
      {"out", "out/", true},
      {"out", "beside/../out", true},
      {"out", "out/site", true},
      {"out", "out/site/deep/", true},
      {"out", "link", true},
      {"out", "link/deep", true},
      {"out", ".", true},
      {"out", "beside", false},
      {"out/site", "out", true},
      {"out/site", "link/..", true},
      {"out/site", "out/site/deep", true},
      {"out/site", "link", true},
      {"out/site", "out/other", false},
      {"link", "out/", true},
      {"link/deep", "out/other/../site", true},
  };
  for (const Case& c : cases) {
    auto held = take(tmp / c.held);
    ASSERT_TRUE(is_taken(held)) << c.held;
    auto asked = take(tmp / c.asked);
    if (c.refused) {
      EXPECT_EQ(holder(asked), ::getpid()) << c.held << " held, " << c.asked << " asked";
    } else {
      EXPECT_TRUE(is_taken(asked)) << c.held << " held, " << c.asked << " asked";
    }
  }
  // Two folders side by side, and then the one that holds them both.
  auto site = take(tmp / "out/site");
  auto other = take(tmp / "out/other");
  EXPECT_TRUE(is_taken(site) && is_taken(other));
  EXPECT_EQ(holder(take(tmp / "out")), ::getpid());
  site = std::int64_t{0};
  EXPECT_EQ(holder(take(tmp / "out")), ::getpid());
  other = std::int64_t{0};
  EXPECT_TRUE(is_taken(take(tmp / "out")));
}

// Another process's lock on a folder inside, or around, names that process.
TEST(FolderLock, AnotherProcessBelowOrAboveIsNamed) {
  testing::TempDir tmp;
  stdfs::create_directories(tmp / "out/site/deep");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = take(tmp / "out/site");
    const char answer = is_taken(held) ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    for (;;) ::pause();
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_EQ(holder(take(tmp / "out")), child);
  EXPECT_EQ(holder(take(tmp / "out/site/deep")), child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(is_taken(take(tmp / "out")));
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace quarnel::core::fs
