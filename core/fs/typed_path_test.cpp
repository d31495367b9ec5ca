#include "core/fs/typed_path.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    const stdfs::path stored = stored_in_data_dir(c.path, data_dir_place("/data"));
    EXPECT_EQ(stored, stdfs::path(c.stored));
    EXPECT_EQ(read_from_data_dir(stored, "/copy"), stdfs::path(c.read_in_copy));
    EXPECT_EQ(stored_in_data_dir(c.path, data_dir_place("/data/")), stored);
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

// "~" is the home folder on every typed path, as a shell reads it; a form
// it cannot read as this account's home is refused, never kept as a folder
// named "~".
TEST(TypedPath, ReadsTheHomeFolderOrRefusesIt) {
  const stdfs::path home = "/home/u";
  struct Case {
    const char* typed;
    const char* read;  // none: refused
  } cases[] = {
      {"~", "/home/u"},
      {"~/", "/home/u/"},
      {"~/site-copy", "/home/u/site-copy"},
      {"a/~", "a/~"},
      {"/srv/~/x", "/srv/~/x"},
      {"~bob/x", nullptr},
      {"~bob", nullptr},
  };
  for (const Case& c : cases) {
    auto read = home_as_typed(c.typed, home);
    if (!c.read) {
      ASSERT_FALSE(read) << c.typed;
      EXPECT_EQ(read.error().message, std::string(c.typed) +
                                          ": \"~name\" is not read as another account's home folder; give a "
                                          "full path");
      continue;
    }
    ASSERT_TRUE(read) << c.typed;
    EXPECT_EQ(*read, stdfs::path(c.read)) << c.typed;
  }
  auto unknown = home_as_typed("~/x", std::nullopt);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "~/x: \"~\" is the home folder, which is not known here; give a full path");
  EXPECT_EQ(home_as_typed("x", std::nullopt).value(), stdfs::path("x"));

  // The paths a program keeps take it from HOME.
  const char* before = std::getenv("HOME");
  const std::string kept = before ? before : "";
  ::setenv("HOME", "/home/v", 1);
  EXPECT_EQ(absolute_as_typed(stdfs::path("~/copy/")).value(), stdfs::path("/home/v/copy"));
  EXPECT_EQ(command_as_typed("~/bin/quarnel-cli").value(), stdfs::path("/home/v/bin/quarnel-cli"));
  if (before) ::setenv("HOME", kept.c_str(), 1); else ::unsetenv("HOME");
}

}  // namespace
}  // namespace quarnel::core::fs
