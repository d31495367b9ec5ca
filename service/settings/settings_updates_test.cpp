/*
 * Runs the settings operations of a real Service inside a temporary folder. After a call the tests
 * compare up to three places: the record it returns, the settings the service holds, and the files
 * on disk. These can differ on purpose, as when the data folder moves. Refused patches are checked
 * for leaving the files as they were.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "service/service.h"
#include "service/service_testing.h"
#include "service/settings/settings_file.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;
using testing::ScopedEnv;
using testing::open_or_die;
using testing::slurp;
using testing::small_options;

// Members are built in the order declared and destroyed in reverse. The service therefore comes
// last: it opens with the environment already pointing into the temporary folder, and it is gone
// before the guards and the folder are.
struct Updates {
  TempDir dir{"quarnel-updates"};
  ScopedEnv home{"HOME", dir.path().string()};
  ScopedEnv xdg{"XDG_CONFIG_HOME", (dir / "config").string()};
  Service service = open_or_die(small_options(dir / "data"));
  std::filesystem::path pointer() const { return dir / "config" / "Quarnel" / "data_dir.txt"; }
  std::string file() const { return slurp(dir / "data" / "settings.json"); }
};

TEST(UpdateSettings, AnEmptyPatchRewritesTheFileAndAnnounces) {
  Updates u;
  // Subscribed before the update, so that the event it emits reaches this receiver. An empty patch
  // is still saved and announced, as update_settings does not look for a difference.
  auto events = u.service.subscribe();
  auto saved = u.service.update_settings({});
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, u.service.settings());
  EXPECT_TRUE(read_settings(u.file()));
  auto e = events.try_receive();
  ASSERT_TRUE(e.value);
  EXPECT_TRUE(std::holds_alternative<event::SettingsChanged>(*e.value));
}

TEST(UpdateSettings, ValidationFailsBeforeAnythingIsWritten) {
  struct Case {
    SettingsPatch patch;
    std::string message;
  };
  SettingsPatch port;
  port.mcp_port = 0;
  SettingsPatch low_port;
  low_port.mcp_port = 1023;
  SettingsPatch patterns;
  // A good first pattern does not rescue the list: each one is compiled, and the blank second one
  // refuses the patch.
  patterns.issue_exclude_patterns = std::vector<std::string>{"/ok/", "  "};
  SettingsPatch bad_regex;
  bad_regex.issue_exclude_patterns = std::vector<std::string>{"(unclosed"};
  const Case cases[] = {
      {port, "MCP port must be between 1024 and 65535 (got 0)"},
      {low_port, "MCP port must be between 1024 and 65535 (got 1023)"},
      {patterns, "empty exclude pattern"},
      {bad_regex, "invalid pattern: missing ): (unclosed"},
  };
  Updates u;
  for (const Case& c : cases) {
    auto saved = u.service.update_settings(c.patch);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, ServiceErrorKind::InvalidInput);
    EXPECT_EQ(saved.error().message, c.message);
  }
  // One service took all the refused patches, so the missing file covers every case: the checks
  // run before modify_settings.
  EXPECT_FALSE(std::filesystem::exists(u.dir / "data" / "settings.json"));
  // Both ends of the range belong to it.
  for (std::uint16_t ok : {std::uint16_t{1024}, std::uint16_t{65535}}) {
    SettingsPatch p;
    p.mcp_port = ok;
    EXPECT_TRUE(u.service.update_settings(p));
  }
}

TEST(UpdateSettings, ClearableFieldsClearOrStay) {
  Updates u;
  SettingsPatch set;
  set.chromium_dir = std::optional<std::string>("/opt/chromium");
  set.language = std::optional<std::string>("de");
  ASSERT_TRUE(u.service.update_settings(set));
  SettingsPatch clear;
  // The outer optional is present and the inner one empty, which clears the field. Assigning
  // std::nullopt instead would empty the outer one and leave the folder unchanged, as happens to
  // the language here.
  clear.chromium_dir = std::optional<std::string>();
  auto saved = u.service.update_settings(clear);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->chromium_dir);
  EXPECT_EQ(saved->language, "de");
  EXPECT_THAT(u.file(), ::testing::HasSubstr("\"chromium_dir\": null"));
}

TEST(UpdateSettings, ANewDataDirectoryMovesThePointerOnly) {
  Updates u;
  SettingsPatch move;
  move.data_dir = (u.dir / "elsewhere").string();
  auto saved = u.service.update_settings(move);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->data_dir, (u.dir / "elsewhere").string());
  // The running service stays with its old folder in memory and on disk; only the returned copy
  // and the pointer file name the new one.
  EXPECT_EQ(u.service.settings().data_dir, (u.dir / "data").string());
  EXPECT_THAT(u.file(), ::testing::HasSubstr((u.dir / "data").string()));
  EXPECT_TRUE(std::filesystem::is_directory(u.dir / "elsewhere"));
  EXPECT_EQ(slurp(u.pointer()), (u.dir / "elsewhere").string());

  move.data_dir = (u.dir / "config" / "Quarnel").string();  // the configuration folder itself
  // For this folder move_data_dir_pointer deletes the pointer instead of writing it.
  ASSERT_TRUE(u.service.update_settings(move));
  EXPECT_FALSE(std::filesystem::exists(u.pointer()));

  // A file is no folder: refused with its name, and nothing of the patch is kept.
  const std::string before = u.file();
  std::ofstream(u.dir / "a-file") << "x";
  move.data_dir = (u.dir / "a-file").string();
  // The language is valid by itself, but make_data_dir fails before modify_settings runs, so it is
  // not saved either.
  move.language = std::optional<std::string>("fr");
  auto refused = u.service.update_settings(move);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message, ::testing::HasSubstr((u.dir / "a-file").string()));
  EXPECT_EQ(u.file(), before);
  EXPECT_FALSE(std::filesystem::exists(u.pointer()));
}

// The folders and files the settings screen names are kept absolute, from
// the folder the window runs in: the console, serve and the background
// service read them from other folders. A program named alone is the
// system's to look up.
TEST(UpdateSettings, PathsAreKeptFromTheFolderTheyWereTypedIn) {
  Updates u;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::create_directories(u.dir / "typed");
  std::filesystem::current_path(u.dir / "typed");
  SettingsPatch patch;
  patch.data_dir = "moved/";
  patch.chromium_dir = std::optional<std::string>("browsers");
  patch.mcp_import_dir = std::optional<std::string>("./imports");
  patch.cli_path = std::optional<std::string>("bin/quarnel-cli");
  patch.theme = SettingsTheme(std::string("themes/night.json"));
  auto saved = u.service.update_settings(patch);
  // The working folder belongs to the whole process. It is set back before the first assertion
  // after the call, which could leave the test early.
  std::filesystem::current_path(before);
  ASSERT_TRUE(saved) << saved.error().message;
  const std::filesystem::path typed = u.dir / "typed";
  // The trailing slash of "moved/" and the leading dot of "./imports" are gone from the stored
  // paths.
  EXPECT_EQ(slurp(u.pointer()), (typed / "moved").string());
  EXPECT_TRUE(std::filesystem::is_directory(typed / "moved"));
  const Settings stored = u.service.settings();
  EXPECT_EQ(stored.chromium_dir, (typed / "browsers").string());
  EXPECT_EQ(stored.mcp.import_dir, (typed / "imports").string());
  EXPECT_EQ(stored.cli_path, (typed / "bin" / "quarnel-cli").string());
  EXPECT_EQ(stored.theme, SettingsTheme(std::string((typed / "themes" / "night.json").string())));

  // Emptied first: the old patch still holds relative paths, which would now be resolved from the
  // restored working folder.
  patch = {};
  patch.cli_path = std::optional<std::string>("quarnel-cli");
  ASSERT_TRUE(u.service.update_settings(patch));
  EXPECT_EQ(u.service.settings().cli_path, "quarnel-cli");
}

TEST(McpToken, MadeOnceSavedAndReplacedOnRequest) {
  Updates u;
  auto token = u.service.ensure_mcp_token();
  ASSERT_TRUE(token);
  EXPECT_THAT(*token, ::testing::MatchesRegex("[0-9a-f]{64}"));
  EXPECT_THAT(u.file(), ::testing::HasSubstr(*token));
  const auto written = std::filesystem::last_write_time(u.dir / "data" / "settings.json");
  // The second call finds the token in memory and returns early; the unchanged write time shows
  // that nothing was saved.
  EXPECT_EQ(*u.service.ensure_mcp_token(), *token);
  EXPECT_EQ(std::filesystem::last_write_time(u.dir / "data" / "settings.json"), written);

  auto fresh = u.service.regenerate_mcp_token();
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, *token);
  EXPECT_THAT(u.file(), ::testing::Not(::testing::HasSubstr(*token)));
}

TEST(McpToken, TheOtherProgramsTokenIsKept) {
  Updates u;
  Settings other = u.service.settings();
  other.mcp.token = std::string(64, 'a');
  // The file changes without the service's knowledge, so its memory still has no token.
  // ensure_mcp_token passes its first check, and the second one, inside modify_settings, finds the
  // token from the file. Without that second check a new token would replace it.
  ASSERT_TRUE(save_settings(u.dir / "data", other));
  EXPECT_EQ(*u.service.ensure_mcp_token(), std::string(64, 'a'));
}

}  // namespace
}  // namespace quarnel::service
