// The long help of every command, as the program prints it, against the
// golden files in cli/testdata/help/. QUARNEL_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "cli/grammar.h"
#include "cli/testing/cli_run.h"
#include "cli/testing/parse_helpers.h"

namespace quarnel::cli {
namespace {

// Spaces become underscores to make one flat file name: "quarnel-cli cards list" gives
// "quarnel-cli_cards_list.txt".
std::filesystem::path golden_path(const std::string& command_path) {
  std::string name = command_path;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return std::filesystem::path(QUARNEL_SOURCE_DIR) / "cli/testdata/help" / (name + ".txt");
}

TEST(HelpGolden, EveryCommandsLongHelp) {
  // Only the variable's presence counts, so setting it to 0 rewrites the files as well.
  const bool update = std::getenv("QUARNEL_UPDATE_GOLDEN") != nullptr;
  for (const CommandHelp& entry : command_help_texts()) {
    SCOPED_TRACE(entry.path);
    std::vector<std::string> args = testing::split_words(entry.path);
    // Drops the program name, the first word of the path, so "quarnel-cli cards list" runs as
    // "cards list --help".
    args.erase(args.begin());
    args.push_back("--help");
    const testing::CliRun run = testing::run_cli(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    const auto golden = golden_path(entry.path);
    if (update) {
      std::filesystem::create_directories(golden.parent_path());
      std::ofstream(golden, std::ios::binary) << run.out;
      continue;
    }
    // A missing file ends the whole test here, while differing text is only recorded and the loop
    // goes on to the next command.
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(run.out, testing::read_whole(golden));
  }
}

}  // namespace
}  // namespace quarnel::cli
