// `plugins list|enable|disable` on a new data directory (the three example
// plug-ins), against golden outputs in cli/testdata/plugins/.
// QUARNEL_UPDATE_GOLDEN=1 rewrites the golden files.
#include "cli/commands/plugins_command.h"

#include <gtest/gtest.h>

#include <regex>

#include "cli/testing/cli_run.h"
#include "cli/testing/crawled_site.h"
#include "core/json/json.h"

namespace quarnel::cli {
namespace {

using testing::DataDir;

// The data directory's path (in the listing's script paths) as "DATA", and
// the time spent in hooks (which varies from run to run) as 0.
std::string stable(const DataDir& data, std::string text) {
  text = testing::replace_all(text, data.dir.path().string(), "DATA");
  return std::regex_replace(text, std::regex("\"total_micros\": [0-9]+"), "\"total_micros\": 0");
}

TEST(PluginsCommand, ListEnableAndDisable) {
  const DataDir data;
  const auto list = data.run({"plugins", "list"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  testing::expect_golden("plugins", "list.txt", list.out);
  const auto json = data.run({"--json", "plugins", "list"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  testing::expect_golden("plugins", "list.json", stable(data, json.out));

  const auto disabled = data.run({"plugins", "disable", "eeat"});
  ASSERT_EQ(disabled.exit_code, 0) << disabled.err;
  EXPECT_EQ(disabled.out, "disabled plugin 'eeat'\n");
  testing::expect_golden("plugins", "list_after_disable.txt", data.run({"plugins", "list"}).out);
  const auto enabled = data.run({"--json", "plugins", "enable", "eeat"});
  ASSERT_EQ(enabled.exit_code, 0) << enabled.err;
  EXPECT_EQ(enabled.out, "{\n  \"enabled\": \"eeat\"\n}\n");

  const auto unknown = data.run({"plugins", "enable", "nope"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.err, "error: plugin 'nope' is not loaded\n");
}

TEST(PluginsCommand, AnEmptyFolderListsTheHeaderOnly) {
  const DataDir data;
  data.dir.write("plugins/readme.txt", "no scripts here");
  EXPECT_EQ(data.run({"plugins", "list"}).out, "Plugin  Name  Version  Enabled  Hooks\n");
  EXPECT_EQ(data.run({"--json", "plugins", "list"}).out, "[]\n");
  // doctor counts the loaded plug-ins.
  EXPECT_NE(data.run({"doctor"}).out.find("\nplugins        0\n"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::cli
