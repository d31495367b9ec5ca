// How the mirror's state file reaches the disk. Every fsync of this test
// binary passes through the definition below (one in the executable comes
// before libc's), which notes, while a test records, what was forced to
// disk and what the output folder held at that moment.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "mirror/engine_test_support.h"
#include "testing/fixture_server.h"
#include "testing/temp_dir.h"

namespace {

struct Sync {
  std::string path;
  bool folder = false;
};

std::mutex sync_mutex;
bool recording = false;
std::vector<Sync> syncs;

}  // namespace

extern "C" int fsync(int fd) {
  {
    std::lock_guard lock(sync_mutex);
    if (recording) {
      std::error_code ec;
      const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
      syncs.push_back({path.string(), std::filesystem::is_directory(path, ec)});
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace quarnel::mirror {
namespace {

// Each state the run saves is on disk before its name says it is the state,
// and the folder after the rename, so that a crash of the machine leaves
// the old state or the new one, never an empty file under its name.
TEST(MirrorStateFile, EachSaveIsForcedToDiskThenItsFolder) {
  quarnel::testing::FixtureServer server;
  server.serve("/", quarnel::testing::Response::html("<p>one page</p>"));
  quarnel::testing::TempDir dir;
  const auto out = dir / "out";
  MirrorOptions o = MirrorOptions::defaults();
  o.urls = {server.url("/")};
  o.directory_prefix = out;
  o.no_host_directories = true;
  {
    std::lock_guard lock(sync_mutex);
    syncs.clear();
    recording = true;
  }
  (void)testing::mirror_once(o);
  std::vector<Sync> seen;
  {
    std::lock_guard lock(sync_mutex);
    recording = false;
    seen = syncs;
  }
  ASSERT_TRUE(std::filesystem::exists(out / ".quarnel-mirror.json"));
  const std::string temporary = (out / ".quarnel-mirror.json.tmp").string();
  std::size_t saves = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].path != temporary) continue;
    ++saves;
    // The temporary file, then (after the rename) the folder that holds it.
    const auto folder = std::find_if(seen.begin() + static_cast<std::ptrdiff_t>(i) + 1, seen.end(),
                                     [](const Sync& s) { return s.folder; });
    ASSERT_NE(folder, seen.end()) << "save " << saves << ": the folder is not synced after the rename";
    EXPECT_EQ(folder->path, out.string());
  }
  EXPECT_GE(saves, 1u);
}

}  // namespace
}  // namespace quarnel::mirror
