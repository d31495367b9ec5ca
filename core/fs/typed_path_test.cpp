#include "core/fs/typed_path.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace quarnel::core::fs {
namespace {

namespace stdfs = std::filesystem;

TEST(TypedPath, JoinsTheFolderItWasTypedIn) {
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"site-copy", "/home/u/proj/site-copy"},
      {"./site-copy/", "/home/u/proj/site-copy"},
      {".", "/home/u/proj"},
      {"a/./b//c", "/home/u/proj/a/b/c"},
      // Behind a link ".." leads where the system says: kept.
      {"../x", "/home/u/proj/../x"},
      {"/srv/out/", "/srv/out"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(absolute_from(c.typed, "/home/u/proj"), stdfs::path(c.stored)) << c.typed;
}

// Inside the data directory a path is kept from it, and read against the
// data directory that holds the file: a copy of the folder names its own.
// Outside it, or kept in full by an older version, a path stays as it is;
// so does one an older version kept relative, which is refused where it
// is used.
TEST(TypedPath, APathInsideTheDataDirectoryIsKeptFromIt) {
  struct Case {
    const char* path;
    const char* stored;
    const char* read_in_copy;  // read from a copy of the folder at /copy
  } cases[] = {
      {"/data/mirrors/site-1", "{data_dir}/mirrors/site-1", "/copy/mirrors/site-1"},
      {"/data/./exports//{crawl}/", "{data_dir}/exports/{crawl}", "/copy/exports/{crawl}"},
      {"/data/crawls/a.quarnel", "{data_dir}/crawls/a.quarnel", "/copy/crawls/a.quarnel"},
      {"/data", "/data", "/data"},
      {"/data/", "/data/", "/data/"},
      {"/data2/x", "/data2/x", "/data2/x"},
      {"/srv/out", "/srv/out", "/srv/out"},
      {"/data/link/../x", "/data/link/../x", "/data/link/../x"},
      {"site-copy", "site-copy", "site-copy"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const stdfs::path stored = stored_in_data_dir(c.path, "/data");
    EXPECT_EQ(stored, stdfs::path(c.stored));
    EXPECT_EQ(read_from_data_dir(stored, "/copy"), stdfs::path(c.read_in_copy));
    EXPECT_EQ(stored_in_data_dir(c.path, "/data/"), stored);
  }
  // In full, as an older version kept it: as it is.
  EXPECT_EQ(read_from_data_dir("/data/mirrors/site-1", "/copy"), stdfs::path("/data/mirrors/site-1"));
  EXPECT_EQ(read_from_data_dir("{data_dir}x/y", "/copy"), stdfs::path("{data_dir}x/y"));
}

TEST(TypedPath, TakesTheWorkingFolderAndLeavesBareCommands) {
  const quarnel::testing::TempDir dir;
  const stdfs::path before = stdfs::current_path();
  stdfs::current_path(dir.path());
  EXPECT_EQ(absolute_as_typed(stdfs::path("out")).value(), dir.path() / "out");
  EXPECT_EQ(absolute_as_typed(std::optional<stdfs::path>()).value(), std::nullopt);
  EXPECT_EQ(command_as_typed("quarnel-cli").value(), stdfs::path("quarnel-cli"));
  EXPECT_EQ(command_as_typed("bin/quarnel-cli").value(), dir.path() / "bin" / "quarnel-cli");
  stdfs::current_path(before);
}

}  // namespace
}  // namespace quarnel::core::fs
