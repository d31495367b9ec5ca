#include "core/fs/link_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/fs/record_file.h"
#include "core/json/json.h"
#include "testing/temp_dir.h"

namespace quarnel::core::fs {
namespace {

namespace stdfs = std::filesystem;

std::string slurp(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const stdfs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::optional<std::string> read_array(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_array()) return std::string("not an array");
  return std::nullopt;
}

// A data folder reached through a link (home/data -> mnt/data) holding a
// relative link with "..": the kernel takes the ".." from the real folder
// (mnt/dot), not from the name the folder was reached by (home/dot).
TEST(LinkTarget, ARelativeLinkIsTakenFromTheRealFolder) {
  testing::TempDir dir;
  stdfs::create_directories(dir / "mnt" / "data");
  stdfs::create_directories(dir / "mnt" / "dot");
  stdfs::create_directories(dir / "home");
  put(dir / "mnt" / "dot" / "settings.json", "[1]");
  stdfs::create_symlink("../dot/settings.json", dir / "mnt" / "data" / "settings.json");
  stdfs::create_symlink(dir / "mnt" / "data", dir / "home" / "data");
  const stdfs::path named = dir / "home" / "data" / "settings.json";

  auto target = link_target(named);
  ASSERT_TRUE(target);
  EXPECT_TRUE(stdfs::equivalent(*target, dir / "mnt" / "dot" / "settings.json")) << *target;

  ASSERT_TRUE(write_record_file(named, "[2]", 0600));
  EXPECT_EQ(slurp(dir / "mnt" / "dot" / "settings.json"), "[2]");
  EXPECT_TRUE(stdfs::is_symlink(dir / "mnt" / "data" / "settings.json"));
  EXPECT_FALSE(stdfs::exists(dir / "home" / "dot")) << "no file beside the name the folder was reached by";
}

// Two data folders whose settings files link to one file take one lock:
// a change through one waits for a change through the other.
TEST(LinkTarget, TwoNamesOfOneFileTakeOneLock) {
  testing::TempDir dir;
  for (const char* folder : {"a", "b", "shared"}) stdfs::create_directories(dir / folder);
  put(dir / "shared" / "settings.json", "[]");
  stdfs::create_symlink("../shared/settings.json", dir / "a" / "settings.json");
  stdfs::create_symlink("../shared/settings.json", dir / "b" / "settings.json");
  auto held = lock_record_file(dir / "a" / "settings.json");
  ASSERT_TRUE(held);
  auto other = lock_record_file(dir / "b" / "settings.json", std::chrono::milliseconds{30});
  ASSERT_FALSE(other);
  EXPECT_TRUE(lock_timed_out(other.error())) << other.error().message;
  EXPECT_TRUE(stdfs::equivalent(record_lock_path(dir / "a" / "settings.json"), dir / "shared" / "settings.lock"));
}

// A linked file that does not read is set aside where it is, the link
// kept, and the next save writes through the link.
TEST(LinkTarget, ALinkedFileThatDoesNotReadIsSetAsideBehindTheLink) {
  testing::TempDir dir;
  stdfs::create_directories(dir / "data");
  stdfs::create_directories(dir / "dot");
  put(dir / "dot" / "mirrors.json", "[bad");
  stdfs::create_symlink("../dot/mirrors.json", dir / "data" / "mirrors.json");
  auto read = read_record_file(dir / "data" / "mirrors.json", read_array);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read->found);
  ASSERT_EQ(read->set_aside.size(), 1u);
  EXPECT_TRUE(stdfs::is_symlink(dir / "data" / "mirrors.json"));
  EXPECT_EQ(slurp(dir / "dot" / "mirrors.json.broken"), "[bad");
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir / "data" / "mirrors.json.broken")));
  ASSERT_TRUE(write_record_file(dir / "data" / "mirrors.json", "[]", 0600));
  EXPECT_TRUE(stdfs::is_symlink(dir / "data" / "mirrors.json"));
  EXPECT_EQ(slurp(dir / "dot" / "mirrors.json"), "[]");
}

// A link into a folder that is gone is an error: no folder is made for it.
TEST(LinkTarget, ALinkIntoAMissingFolderMakesNoFolder) {
  testing::TempDir dir;
  stdfs::create_directories(dir / "data");
  stdfs::create_symlink("../gone/deeper/settings.json", dir / "data" / "settings.json");
  EXPECT_FALSE(write_record_file(dir / "data" / "settings.json", "[]", 0600));
  EXPECT_FALSE(stdfs::exists(dir / "gone"));
  EXPECT_TRUE(stdfs::is_symlink(dir / "data" / "settings.json"));
  // A plain name's own folder is still made.
  ASSERT_TRUE(write_record_file(dir / "new" / "jobs.json", "[]", 0600));
  EXPECT_EQ(slurp(dir / "new" / "jobs.json"), "[]");
}

}  // namespace
}  // namespace quarnel::core::fs
