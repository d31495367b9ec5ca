// How the persistent cookie jar reaches the disk. Every fsync of this test
// binary passes through the definition below (one in the executable comes
// before libc's), which notes what was forced to disk and what the jar's
// folder held at that moment.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "fetch/fetch_test_support.h"
#include "fetch/test_server.h"
#include "testing/temp_dir.h"

namespace {

struct Sync {
  std::string path;
  std::vector<std::string> folder_entries;  // when `path` is a folder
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
      Sync sync{path.string(), {}};
      if (std::filesystem::is_directory(path, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
          sync.folder_entries.push_back(entry.path().filename().string());
        }
      }
      syncs.push_back(std::move(sync));
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace quarnel::fetch {
namespace {

using testing::reply;
using testing::Request;
using testing::TestServer;

class CookieJarSaveTest : public testing::FetcherTestBase {};

// The new jar is written beside the old one and forced to disk, renamed over
// it, and then the folder is forced to disk so that the rename survives a
// crash.
TEST_F(CookieJarSaveTest, TheJarThenItsFolderAreForcedToDisk) {
  quarnel::testing::TempDir dir("quarnel-jar-sync");
  const auto folder = dir.path() / "config";
  const auto path = folder / "cookies.json";
  TestServer site([](const Request&) { return reply(200, "", {{"Set-Cookie", "keep=1; Max-Age=3600"}}); });
  core::CrawlConfig c;
  c.cookies = core::CookieMode::persistent;
  FetcherOptions options;
  options.jar_path = path;
  {
    auto f = make(c, options);
    fetch(*f, site.url("/set"));
    std::lock_guard lock(sync_mutex);
    syncs.clear();
    recording = true;
  }  // released: saved
  std::vector<Sync> seen;
  {
    std::lock_guard lock(sync_mutex);
    recording = false;
    seen = syncs;
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(std::filesystem::path(seen[0].path).parent_path(), folder);
  EXPECT_TRUE(std::filesystem::path(seen[0].path).filename().string().starts_with(".cookies.json."))
      << seen[0].path;
  EXPECT_EQ(seen[1].path, folder.string());
  // The folder is synced after the rename: the jar in place beside the lock
  // of its saves, no temporary file.
  std::sort(seen[1].folder_entries.begin(), seen[1].folder_entries.end());
  EXPECT_EQ(seen[1].folder_entries, (std::vector<std::string>{"cookies.json", "cookies.lock"}));
}

}  // namespace
}  // namespace quarnel::fetch
