/*
 * Checks the choice of data folder against a temporary home, with the environment variables
 * replaced for the length of a scope. The pointer cases write data_dir.txt under that home and go
 * through resolve_data_dir, so they cover the whole chain down to the configuration folder.
 */
#include "service/data_dir/data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "service/service_testing.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;
using testing::ScopedEnv;

// Members are built in the order declared: dir has to come first, because home takes its path.
// XDG_CONFIG_HOME is unset so that config() matches what config_dir finds.
struct Home {
  TempDir dir{"quarnel-home"};
  ScopedEnv home{"HOME", dir.path().string()};
  ScopedEnv xdg{"XDG_CONFIG_HOME", std::nullopt};
  std::filesystem::path config() const { return dir / ".config" / "Quarnel"; }
};

TEST(DataDir, TheVariableWinsOverThePointer) {
  Home h;
  h.dir.write(".config/Quarnel/data_dir.txt", "/pointed");
  ScopedEnv env(kDataDirVariable, "/from/env");
  EXPECT_EQ(*resolve_data_dir(), "/from/env");
  EXPECT_EQ(*default_data_dir(), "/pointed");
}

TEST(DataDir, PointerFileRules) {
  struct Case {
    std::optional<std::string> content;
    std::string expected;  // empty: the configuration folder
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"/srv/quarnel\n", "/srv/quarnel"},
      {"  \r\n\t ", ""},
      {std::string("/srv/\xff"), ""},
  };
  for (const Case& c : cases) {
    // A fresh home for each case, so no pointer file is left over from the one before.
    Home h;
    // Empty counts as unset, which sends resolve_data_dir on to the pointer even where the machine
    // running the tests names a folder.
    ScopedEnv env(kDataDirVariable, "");
    if (c.content) h.dir.write(".config/Quarnel/data_dir.txt", *c.content);
    auto dir = resolve_data_dir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, c.expected.empty() ? h.config() : std::filesystem::path(c.expected));
  }
}

// A pointer an older version wrote relative would name another folder to
// every program, by where it started: refused, naming the file.
TEST(DataDir, ARelativePointerIsRefusedNamingTheFile) {
  for (const char* content : {"quarnel-data\n", "./data", "../elsewhere"}) {
    Home h;
    ScopedEnv env(kDataDirVariable, "");
    h.dir.write(".config/Quarnel/data_dir.txt", content);
    auto dir = resolve_data_dir();
    ASSERT_FALSE(dir) << content;
    // The message holds the trimmed path: "quarnel-data\n" is expected as "quarnel-data", while
    // "./data" has no line break and stays whole.
    const std::string named = std::string(content).substr(0, std::string(content).find('\n'));
    EXPECT_EQ(dir.error().message, (h.config() / "data_dir.txt").string() + " names the data folder " + named +
                                       ", which is not a full path: write the full path there, or name the folder "
                                       "with QUARNEL_DATA_DIR")
        << content;
  }
}

TEST(DataDir, AnAbsoluteXdgConfigHomeIsTheBase) {
  Home h;
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", (h.dir / "xdg").string());
    EXPECT_EQ(*config_dir(), h.dir / "xdg" / "Quarnel");
  }
  // A relative value is passed over, not joined to anything, so the base is .config under HOME
  // again.
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/xdg");
  EXPECT_EQ(*config_dir(), h.config());
}

TEST(DataDir, NoSharedTemporaryFolderWithoutAHome) {
  ScopedEnv home("HOME", "relative-home");  // not absolute: not taken
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv env(kDataDirVariable, std::nullopt);
  // The account database still knows a home for this user; only where it
  // does not may the lookup fail, and then never into /tmp.
  auto dir = config_dir();
  if (dir) {
    // rfind from position 0 can match just at the start, so a result other than 0 means the path
    // does not begin with the temporary folder.
    EXPECT_NE(dir->string().rfind(std::filesystem::temp_directory_path().string(), 0), 0u);
  } else {
    EXPECT_EQ(dir.error().message, kNoConfigDirMessage);
  }
  // The variable is looked at before the home folder, so a named folder works even where
  // config_dir fails.
  ScopedEnv named(kDataDirVariable, "/named");
  EXPECT_EQ(*resolve_data_dir(), "/named");
}

TEST(DataDir, PathsCompareByComponents) {
  EXPECT_TRUE(same_path("/a/b", "/a//b/"));
  EXPECT_FALSE(same_path("/a/b", "/a/B"));
  EXPECT_FALSE(same_path("/a/b", "/a/b/c"));
}

}  // namespace
}  // namespace quarnel::service
