#include "render/browser_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "render/managed_browser.h"
#include "testing/temp_dir.h"

namespace quarnel::render {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::TempDir;

// Sets (or with none, unsets) variables for one test and restores them.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// No variable that the search reads, and PATH pointing nowhere useful.
ScopedEnv clean_env(const TempDir& dir) {
  return ScopedEnv({{"QUARNEL_CHROME", std::nullopt},
                    {"PROGRAMFILES", std::nullopt},
                    {"PROGRAMFILES(X86)", std::nullopt},
                    {"LOCALAPPDATA", std::nullopt},
                    {"PATH", (dir / "empty-bin").string()},
                    {"XDG_DATA_HOME", (dir / "data").string()}});
}

TEST(FindSystemBrowser, OverrideThenFoldersBeforeBrowsers) {
  TempDir dir;
  auto env = clean_env(dir);
  EXPECT_FALSE(find_system_browser());
  EXPECT_EQ(resolve_browser(BrowserChoice::System()).error().to_string(),
            "no Chromium available: no system Chrome/Chromium found (set QUARNEL_CHROME)");

  const fs::path edge = dir.write("pf/Microsoft/Edge/Application/msedge.exe", "");
  const fs::path chrome86 = dir.write("pf86/Google/Chrome/Application/chrome.exe", "");
  const fs::path local_chrome = dir.write("local/Google/Chrome/Application/chrome.exe", "");
  // A folder or a missing file in the override is passed over silently.
  fs::create_directories(dir / "a-folder");
  for (const fs::path& ignored : {dir / "a-folder", dir / "missing"}) {
    ScopedEnv set({{"QUARNEL_CHROME", ignored.string()},
                   {"PROGRAMFILES", (dir / "pf").string()},
                   {"PROGRAMFILES(X86)", (dir / "pf86").string()},
                   {"LOCALAPPDATA", (dir / "local").string()}});
    EXPECT_EQ(find_system_browser(), edge) << "PROGRAMFILES is searched first, Edge there wins";
  }
  {
    ScopedEnv set({{"PROGRAMFILES(X86)", (dir / "pf86").string()}, {"LOCALAPPDATA", (dir / "local").string()}});
    EXPECT_EQ(find_system_browser(), chrome86);
  }
  const fs::path own = dir.write("own/chrome", "");
  ScopedEnv set({{"QUARNEL_CHROME", own.string()}, {"PROGRAMFILES", (dir / "pf").string()}});
  EXPECT_EQ(find_system_browser(), own);
  EXPECT_EQ(resolve_browser(BrowserChoice::System()).value(), own);
  (void)local_chrome;
}

TEST(FindSystemBrowser, LinuxNamesOnPath) {
  TempDir dir;
  auto env = clean_env(dir);
  const fs::path chromium = dir.write("bin2/chromium", "");
  dir.write("bin1/google-chrome", "");
  ScopedEnv path({{"PATH", (dir / "bin1").string() + ":" + (dir / "bin2").string()}});
  EXPECT_EQ(find_system_browser(), chromium) << "chromium is preferred to google-chrome";
}

TEST(ResolveBrowser, ByChoice) {
  TempDir dir;
  auto env = clean_env(dir);
  auto system = dir.write("sys/chromium", "");
  ScopedEnv set({{"QUARNEL_CHROME", system.string()}});

  // Path: exactly the given file.
  EXPECT_EQ(resolve_browser(BrowserChoice::Path(system)).value(), system);
  fs::create_directories(dir / "folder");
  EXPECT_EQ(resolve_browser(BrowserChoice::Path(dir / "folder")).error().to_string(),
            "no Chromium available: " + (dir / "folder").string() + " does not exist");

  // Managed in a folder that holds only the marker: not installed.
  auto managed_root = dir / "managed";
  auto build = pinned_browser_build(managed_root);
  ASSERT_TRUE(build);
  dir.write((version_dir(*build) / "installed.json").lexically_relative(dir.path()).string(), "{}");
  EXPECT_EQ(resolve_browser(BrowserChoice::Managed(managed_root)).error().to_string(),
            "no Chromium available: the managed Chromium is not installed (call "
            "ChromiumManager::ensure_installed)");
  // Auto with the default root in the same state falls back to the system browser.
  auto default_build = default_browser_build();
  ASSERT_TRUE(default_build);
  EXPECT_EQ(default_build->root, dir / "data" / "quarnel" / "chromium");
  dir.write((version_dir(*default_build) / "installed.json").lexically_relative(dir.path()).string(), "{}");
  EXPECT_EQ(resolve_browser(BrowserChoice::Auto()).value(), system);

  // Once the executable is there, Managed and Auto both take the managed build.
  dir.write(managed_browser_executable(*build).lexically_relative(dir.path()).string(), "");
  EXPECT_EQ(resolve_browser(BrowserChoice::Managed(managed_root)).value(), managed_browser_executable(*build));
  dir.write(managed_browser_executable(*default_build).lexically_relative(dir.path()).string(), "");
  EXPECT_EQ(resolve_browser(BrowserChoice::Auto()).value(), managed_browser_executable(*default_build));
  EXPECT_EQ(resolve_browser(BrowserChoice::Managed()).value(), managed_browser_executable(*default_build));
}

// Without HOME the install root comes from the user database, and without
// any home there is none: never the shared temporary folder, where another
// local user could plant a browser for the automatic choice to launch.
TEST(ManagedBrowserRoot, NeverTheSharedTemporaryFolder) {
  TempDir dir;
  auto env = clean_env(dir);
  fs::create_directories(dir / "tmp");
  ScopedEnv no_home({{"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}, {"TMPDIR", (dir / "tmp").string()}});
  const HomeLookup from_database = [] { return std::optional<fs::path>("/home/shop"); };
  const HomeLookup no_account_home = [] { return std::optional<fs::path>(); };
  const fs::path shop_root = "/home/shop/.local/share/quarnel/chromium";
  EXPECT_EQ(default_install_root(from_database), shop_root);
  EXPECT_EQ(default_install_root(no_account_home), std::nullopt);
  {
    ScopedEnv relative({{"HOME", "relative/home"}});  // names no folder of its own
    EXPECT_EQ(default_install_root(from_database), shop_root);
  }
  {
    ScopedEnv home({{"HOME", "/home/own"}});
    EXPECT_EQ(default_install_root(no_account_home), fs::path("/home/own/.local/share/quarnel/chromium"));
  }
  // A browser planted in the temporary folder is not what Auto launches.
  auto planted = pinned_browser_build(fs::temp_directory_path() / "quarnel" / "chromium");
  ASSERT_TRUE(planted);
  ASSERT_EQ(planted->root, dir / "tmp" / "quarnel" / "chromium");
  dir.write((version_dir(*planted) / "installed.json").lexically_relative(dir.path()).string(), "{}");
  dir.write(managed_browser_executable(*planted).lexically_relative(dir.path()).string(), "");
  ASSERT_TRUE(is_managed_browser_installed(*planted));
  const auto chosen = resolve_browser(BrowserChoice::Auto());
  EXPECT_FALSE(chosen && *chosen == managed_browser_executable(*planted)) << planted->root;
}

TEST(ResolveBrowser, AutoWithNothingInstalled) {
  TempDir dir;
  auto env = clean_env(dir);
  EXPECT_EQ(resolve_browser(BrowserChoice::Auto()).error().to_string(),
            "no Chromium available: neither the managed Chromium nor a system Chrome is installed");
}

}  // namespace
}  // namespace quarnel::render
