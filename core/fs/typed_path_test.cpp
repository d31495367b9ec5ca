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
