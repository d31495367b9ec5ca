/*
 * Runs the profile commands as a user would type them and checks the exit code, standard output
 * and standard error they leave. Each test makes its own data directory, so saved profiles do not
 * leak from one test to another, while runs within a test share it: what one saves, the next
 * lists, shows or deletes.
 */
#include "cli/commands/profiles_command.h"

#include <gtest/gtest.h>

#include "cli/testing/cli_run.h"
#include "core/json/json.h"
#include "core/records/timestamp.h"

namespace quarnel::cli {
namespace {

using testing::DataDir;

TEST(ProfilesCommand, BuiltInProfilesAreListedAndShown) {
  const DataDir data;
  const auto list = data.run({"profiles", "list"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_TRUE(list.out.starts_with("Profile ")) << list.out;
  EXPECT_NE(list.out.find("\nQuick audit                     yes\n"), std::string::npos) << list.out;

  const auto json = data.run({"--json", "profiles", "list"});
  auto parsed = core::json::parse(json.out);
  ASSERT_TRUE(parsed.ok() && parsed->is_array()) << json.out;
  const auto& first = parsed->as_array().front().as_object();
  std::vector<std::string> keys;
  // The order of the keys is part of what is checked, so a reordered or added member fails here as
  // well.
  for (const auto& m : first) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "modified", "is_default", "builtin"}));
  // A built-in profile has no file and so no time of change, which the JSON says with null rather
  // than by leaving the key out.
  EXPECT_TRUE(first.find("modified")->is_null());

  // Pretty JSON with and without --json, for a profile that has no file.
  const auto shown = data.run({"profiles", "show", "Quick audit"});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_TRUE(shown.out.starts_with("{\n  \"mode\": ")) << shown.out;
  EXPECT_EQ(shown.out, data.run({"--json", "profiles", "show", "Quick audit"}).out);
}

TEST(ProfilesCommand, SaveListAndDelete) {
  const DataDir data;
  const auto config = data.dir.write("c.json", R"({"threads": 2, "start_urls": ["https://a/"]})");
  // Longer than the 60-character limit of the table, so that the list has to shorten it.
  const std::string long_name(70, 'n');
  for (const std::string& name : {std::string("mine"), long_name}) {
    const auto saved = data.run({"profiles", "save", name, "--config", config.string()});
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
    EXPECT_EQ(saved.out, "saved profile '" + name + "'\n");
  }
  const auto shown = data.run({"profiles", "show", "mine"});
  EXPECT_NE(shown.out.find("\"threads\": 2"), std::string::npos) << shown.out;

  const auto list = data.run({"profiles", "list"});
  // The cell holds 59 letters and the ellipsis, 60 characters in all; the full 70 must be found in
  // the JSON alone.
  EXPECT_NE(list.out.find(std::string(59, 'n') + "\u2026"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find(long_name), std::string::npos);
  const auto json = core::json::parse(data.run({"--json", "profiles", "list"}).out);
  bool found_long = false;
  for (const auto& p : json->as_array()) {
    const auto& o = p.as_object();
    if (o.find("name")->as_string() == long_name) found_long = true;
    if (o.find("name")->as_string() == "mine") {
      const std::string& modified = o.find("modified")->as_string();
      EXPECT_TRUE(core::parse_rfc3339(modified).has_value()) << modified;
      // The Z ending pins the time to UTC; RFC 3339 also allows a numeric offset.
      EXPECT_TRUE(modified.ends_with("Z")) << modified;
    }
  }
  EXPECT_TRUE(found_long);

  const auto deleted = data.run({"--json", "profiles", "delete", "mine"});
  EXPECT_EQ(deleted.out, "{\n  \"deleted\": \"mine\"\n}\n");
  // Shows that the delete reached the store and did not merely print its answer.
  EXPECT_EQ(data.run({"profiles", "show", "mine"}).exit_code, 1);
}

TEST(ProfilesCommand, ShowMasksTheSecretsTheProfileKeeps) {
  const DataDir data;
  const auto config = data.dir.write("c.json", R"({"start_urls": ["https://a/"],
      "auth": {"type": "http", "username": "editor", "password": "pw-in-clear"},
      "headers": [["X-Api-Key", "key-in-clear"], ["Accept-Language", "de"]]})");
  ASSERT_EQ(data.run({"profiles", "save", "login", "--config", config.string()}).exit_code, 0);
  for (const auto& shown : {data.run({"profiles", "show", "login"}), data.run({"--json", "profiles", "show", "login"})}) {
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    // Both clear values end in the same words, so one search covers the password and the X-Api-Key
    // header. The checks below make sure that masking leaves the username and the harmless header
    // readable.
    EXPECT_EQ(shown.out.find("in-clear"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"username\": \"editor\""), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"password\": \"********\""), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"de\""), std::string::npos) << shown.out;
  }
}

TEST(ProfilesCommand, Refusals) {
  const DataDir data;
  const auto no_source = data.run({"profiles", "save", "x"});
  EXPECT_EQ(no_source.exit_code, 1);
  EXPECT_EQ(no_source.err, "error: pass --config FILE.json or --from-crawl CRAWL\n");
  // With --json a refusal is told twice: the plain line on standard error, and an object with its
  // kind on standard output.
  const auto builtin = data.run({"--json", "profiles", "delete", "Quick audit"});
  EXPECT_EQ(builtin.exit_code, 1);
  EXPECT_EQ(builtin.err, "error: 'Quick audit' is a built-in profile and cannot be deleted\n");
  EXPECT_NE(builtin.out.find("\"kind\": \""), std::string::npos) << builtin.out;
  const auto bad = data.run({"profiles", "save", "x", "--config", (data.dir / "none.json").string()});
  EXPECT_TRUE(bad.err.starts_with("error: cannot read ")) << bad.err;
  EXPECT_EQ(data.run({"profiles", "show", "nothing"}).err, "error: profile 'nothing' does not exist\n");
}

}  // namespace
}  // namespace quarnel::cli
