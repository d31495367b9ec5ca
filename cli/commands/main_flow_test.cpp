/*
 * Tests the console program at two levels: the flag rewrite and the level text are called
 * directly, while parsing, the settings switch and error output are checked by running the program
 * and comparing exit code and both streams. Cases that must get past the switch go through the
 * local run_cli, which adds a data directory where the console is enabled. Cases about the switch,
 * or about a directory that does not open, call testing::run_cli with a directory they prepared
 * themselves.
 */
#include "cli/commands/main_flow.h"

#include <gtest/gtest.h>

#include "cli/testing/cli_run.h"
#include "core/config/crawl_config.h"
#include "mcp/server/server_info.h"
#include "mirror/options.h"

namespace quarnel::cli {
namespace {

using quarnel::testing::TempDir;
using testing::DataDir;

testing::CliRun run_cli(const std::vector<std::string>& args) {
  // Static, so the directory is made at the first call and shared by the later ones in this
  // process. A test that changes settings.json needs a DataDir of its own, or it would change the
  // outcome of the others.
  static const DataDir enabled;
  return testing::run_cli(enabled.with(args));
}

TEST(MainFlow, WgetShortFormsAfterMirrorOnly) {
  using Words = std::vector<std::string>;
  // The rewrite compares whole words and knows nothing of options. In the last row it already
  // starts at the value of --data-dir; the second "mirror" then matches no short form and passes
  // through. "-n" stays because only the four exact words are replaced, and "-np" before "mirror"
  // stays because the scan has not started yet.
  const struct {
    Words in;
    Words out;
  } kCases[] = {
      {{"q", "mirror", "-np", "URL"}, {"q", "mirror", "--no-parent", "URL"}},
      {{"q", "mirror", "-nd", "-nH", "-nc", "-n"},
       {"q", "mirror", "--no-directories", "--no-host-directories", "--no-clobber", "-n"}},
      {{"q", "mirror", "--", "-np"}, {"q", "mirror", "--", "-np"}},
      {{"q", "mirror", "-np", "--", "-nd"}, {"q", "mirror", "--no-parent", "--", "-nd"}},
      {{"q", "crawl", "-np"}, {"q", "crawl", "-np"}},
      {{"q", "-np", "mirror"}, {"q", "-np", "mirror"}},
      {{"q", "--data-dir", "mirror", "mirror", "-np"},
       {"q", "--data-dir", "mirror", "mirror", "--no-parent"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(rewrite_wget_short_flags(c.in), c.out);
}

TEST(MainFlow, LogLevels) {
  EXPECT_STREQ(log_level_text(0, false), "warn");
  EXPECT_STREQ(log_level_text(1, false), "info");
  EXPECT_STREQ(log_level_text(2, false), "debug");
  EXPECT_STREQ(log_level_text(3, false), "trace");
  // Counts from 3 up share the default branch, so a large count cannot run past the last level.
  EXPECT_STREQ(log_level_text(200, false), "trace");
  // Quiet is tested before the count is looked at, so it wins even over three -v.
  EXPECT_STREQ(log_level_text(3, true), "error");
}

// Every place that names the program's version names the build's one.
TEST(MainFlow, EveryPathSaysTheOneProgramVersion) {
  const std::string version(core::program_version());
  // Kept in a variable because the table uses it twice, to find the first comma and to cut there.
  // The version is the first member, so the cut leaves the opening brace and that one member.
  const std::string doctor = run_cli({"--json", "doctor"}).out;
  // The crawl's user agent goes on after the version, so only its start is compared: "Mozilla/5.0
  // (compatible; Quarnel/" has 33 characters, and the version's length is added to that.
  const struct {
    const char* path;
    std::string said;
    std::string expected;
  } cases[] = {
      {"--version", run_cli({"--version"}).out, "quarnel-cli " + version + "\n"},
      {"a command's -V", run_cli({"crawl", "-V"}).out, "quarnel-cli crawl " + version + "\n"},
      {"doctor", doctor.substr(0, doctor.find(',')), "{\n  \"version\": \"" + version + "\""},
      {"MCP initialize", mcp::quarnel_server_info().version, version},
      {"the crawl's user agent", core::default_user_agent().substr(0, 33 + version.size()),
       "Mozilla/5.0 (compatible; Quarnel/" + version},
      {"the mirror's user agent", mirror::MirrorOptions::defaults().user_agent, "Quarnel-Mirror/" + version},
  };
  for (const auto& c : cases) EXPECT_EQ(c.said, c.expected) << c.path;
}

// Usage errors exit with 2 and leave standard output empty, so a script reading it never takes an
// error for data. In the mirror case find must return 20, the length of "error: the argument ",
// which puts the long form right after that prefix although "-np" was typed.
TEST(MainFlow, ExitCodesAndStreams) {
  const auto usage = run_cli({"crawl", "--bogus"});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_TRUE(usage.err.starts_with("error: unexpected argument '--bogus' found")) << usage.err;

  // Calls testing::run_cli directly: the local wrapper would add the data directory option, and
  // the command line would no longer be empty.
  const auto bare = testing::run_cli({});
  EXPECT_EQ(bare.exit_code, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_TRUE(bare.err.starts_with("Quarnel: SEO crawler")) << bare.err;

  const auto version = run_cli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "quarnel-cli " + std::string(core::program_version()) + "\n");

  // The mirror rewrite happens before parsing.
  EXPECT_EQ(run_cli({"mirror", "-np", "-np"}).err.find("'--no-parent' cannot be used multiple times"),
            std::string("error: the argument ").size());

  const auto completions = run_cli({"completions", "fish"});
  EXPECT_EQ(completions.exit_code, 0);
  EXPECT_NE(completions.out.find("complete -c quarnel-cli"), std::string::npos);
  EXPECT_EQ(completions.err, "");
}

TEST(MainFlow, ErrorsInTextAndJson) {
  const auto text = run_cli({"filters", "--tab", "nope"});
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_TRUE(text.err.starts_with("error: unknown tab 'nope'. Tabs: ")) << text.err;

  // With --json the error is told twice: the same text on standard error and an object on standard
  // output. The kind is null because the error does not come with a service kind.
  const auto json = run_cli({"--json", "filters", "--tab", "nope"});
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_TRUE(json.err.starts_with("error: unknown tab 'nope'. Tabs: ")) << json.err;
  EXPECT_TRUE(json.out.starts_with("{\n  \"error\": {\n    \"kind\": null,\n    \"message\": \"unknown tab 'nope'. "))
      << json.out;
}

TEST(MainFlow, AReaderThatClosesEarlyEndsQuietly) {
  // The shell gets the program path as $0 and the directory as $1. `true` ends at once, and the
  // sleep gives it time to do so. The status is echoed to standard error because standard output
  // is the closed pipe.
  const DataDir data;
  // The reader is gone before the program writes, so its write fails with EPIPE.
  const auto run = testing::run_cli(
      {"-c", "{ sleep 0.3; \"$0\" --data-dir \"$1\" completions powershell; echo \"rc=$?\" >&2; } | true",
       QUARNEL_CLI_PATH, data.dir.path().string()},
      {}, "/bin/bash");
  // The exact match covers two things: the program was not killed by SIGPIPE, which the shell
  // would show as 141, and it printed no error before its status.
  EXPECT_EQ(run.err, "rc=0\n");
}

TEST(MainFlow, TheSettingsSwitch) {
  const DataDir off(false);
  // A background service that finds the switch off ends with 0 and a plain line, unlike the other
  // commands, which are refused with 1.
  const auto background = testing::run_cli(off.with({"serve", "--background"}));
  EXPECT_EQ(background.exit_code, 0);
  EXPECT_EQ(background.err,
            "the command line interface is disabled: the background service stops now. Enable it in "
            "Quarnel > Settings > CLI.\n");
  // `doctor` is let through only when the switch cannot be read. With a switch that reads as off
  // it is refused like the rest.
  for (std::vector<std::string> command : {std::vector<std::string>{"doctor"}, {"completions", "bash"}}) {
    const auto run = testing::run_cli(off.with(command));
    EXPECT_EQ(run.exit_code, 1) << command[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "error: the command line interface is disabled. Enable it in Quarnel > Settings > CLI.\n");
  }
  const auto json = testing::run_cli(off.with({"--json", "filters"}));
  EXPECT_NE(json.out.find("\"kind\": null"), std::string::npos) << json.out;

  // A settings.json that cannot be read is named, not taken for a switch
  // turned off.
  const DataDir folder;
  // The file has to go first, since a directory cannot be created under a name that a file holds.
  std::filesystem::remove(folder.dir / "settings.json");
  std::filesystem::create_directory(folder.dir / "settings.json");
  const auto unreadable = testing::run_cli(folder.with({"crawls", "list"}));
  EXPECT_EQ(unreadable.exit_code, 1);
  EXPECT_EQ(unreadable.err, "error: " + (folder.dir / "settings.json").string() +
                                " is a folder, not a file. The switch in Quarnel > Settings > CLI cannot be "
                                "checked, so the command is refused; fix the data directory (try `quarnel-cli "
                                "doctor`).\n");

  // A data directory that cannot be opened: a file where the folder should be.
  TempDir dir;
  const auto file = dir.write("not-a-folder", "x");
  // The path goes through a regular file, so no directory can be made or opened there.
  const std::vector<std::string> broken{"--data-dir", (file / "data").string()};
  // The option is put in front of the command's words, so one broken directory serves the three
  // commands below.
  auto args = [&](std::vector<std::string> rest) {
    rest.insert(rest.begin(), broken.begin(), broken.end());
    return rest;
  };
  const auto crawls = testing::run_cli(args({"crawls", "list"}));
  EXPECT_EQ(crawls.exit_code, 1);
  EXPECT_TRUE(crawls.err.starts_with("error: cannot open the data directory: ")) << crawls.err;
  EXPECT_TRUE(crawls.err.ends_with(
      ". The switch in Quarnel > Settings > CLI cannot be checked, so the command is refused; fix "
      "the data directory (try `quarnel-cli doctor`).\n"))
      << crawls.err;
  // The unread switch only gives a warning here, and the command goes on. Its exit code is left
  // unchecked.
  const auto doctor = testing::run_cli(args({"doctor"}));
  EXPECT_TRUE(doctor.err.starts_with(
      "warning: the switch in Quarnel > Settings > CLI was not checked (cannot open the data "
      "directory: "))
      << doctor.err;
  EXPECT_NE(doctor.err.find("); `doctor` runs without it\n"), std::string::npos);
  // Exits with 0 here too, but the line names the cause instead of saying that the console is
  // disabled.
  const auto stopped = testing::run_cli(args({"serve", "--background"}));
  EXPECT_EQ(stopped.exit_code, 0);
  EXPECT_TRUE(stopped.err.starts_with("error: cannot open the data directory: ")) << stopped.err;
  EXPECT_TRUE(stopped.err.ends_with(". The background service stops now.\n")) << stopped.err;
}

}  // namespace
}  // namespace quarnel::cli
