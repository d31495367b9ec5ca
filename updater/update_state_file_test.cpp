#include "updater/update_state_file.h"

#include <gtest/gtest.h>

#include <set>

#include "core/json/json.h"
#include "testing/temp_dir.h"
#include "updater/test_feed.h"

namespace quarnel::updater {
namespace {

TEST(ReadPersisted, AbsentKeysTakeTheirZeroValues) {
  EXPECT_EQ(read_persisted("{}"), (Persisted{false, 0, std::nullopt, 0}));
  // A key this version does not know is kept for the next save.
  using core::json::Value;
  EXPECT_EQ(read_persisted(R"({"auto": true, "last_check_unix": 1700000000, "staged_version": "1.0.3",
                               "failed_attempts": 255, "other": [1]})"),
            (Persisted{true, 1700000000, "1.0.3", 255, 0, std::nullopt,
                       core::json::Object{{"other", Value(core::json::Array{Value(1)})}}}));
  for (const char* text : {R"({"auto": true, "auto": false})", R"({"auto": true} {})", "[]", "nonsense"}) {
    EXPECT_EQ(read_persisted(text), std::nullopt) << text;
  }
}

// A value of a known key that this version cannot read (a newer version's)
// costs neither the file nor its other keys: the key reads as absent, the
// value is named and written back in its place, until the key is set.
TEST(ReadPersisted, AValueOfAnotherKindIsKeptInItsPlace) {
  struct Case {
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {R"({"failed_attempts": 300, "staged_version": "1.0.3"})", "failed_attempts"},
      {R"({"last_check_unix": null, "staged_version": "1.0.3"})", "last_check_unix"},
      {R"({"failed_attempts": null, "staged_version": "1.0.3"})", "failed_attempts"},
      {R"({"last_check_unix": -5, "staged_version": "1.0.3"})", "last_check_unix"},
      {R"({"last_check_unix": 1.5, "staged_version": "1.0.3"})", "last_check_unix"},
      {R"({"last_check_unix": "5", "staged_version": "1.0.3"})", "last_check_unix"},
      {R"({"auto": "weekly", "staged_version": "1.0.3"})", "auto"},
      {R"({"staged_version": "1.0.3", "staged_sha256": 3})", "staged_sha256"},
  };
  for (const Case& c : cases) {
    auto read = read_persisted_text(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(read->staged_version, "1.0.3") << c.text;
    EXPECT_EQ(read->kept_fields, (std::vector<core::json::KeptField>{{c.key, "a value of another kind"}})) << c.text;
    const auto written = core::json::parse(persisted_text(*read)).value();
    const auto original = core::json::parse(c.text).value();
    EXPECT_EQ(*written.as_object().find(c.key), *original.as_object().find(c.key)) << c.text;
  }
  auto read = read_persisted_text(R"({"auto": "weekly"})");
  ASSERT_TRUE(read);
  read->auto_check = true;
  EXPECT_EQ(*core::json::parse(persisted_text(*read)).value().as_object().find("auto"), core::json::Value(true));
}

TEST(UpdateStateFile, AnUnreadableFileGivesTheDefaultsAndIsKept) {
  testing::TempDir dir;
  EXPECT_EQ(load_update_state(dir.path()), Persisted{});  // absent: auto on
  dir.write("update-state.json", R"({"failed_attempts": 3)");
  EXPECT_EQ(load_update_state(dir.path()), Persisted{});
  // Kept aside, not reset on disk by the next save.
  EXPECT_EQ(test::read_file(dir.path() / "update-state.json.broken"), R"({"failed_attempts": 3)");
  dir.write("update-state.json", "{}");
  EXPECT_FALSE(load_update_state(dir.path()).auto_check);
}

TEST(UpdateStateFile, SavesTheFourKeysInOrderAndLeavesNoTemporaryFile) {
  testing::TempDir dir;
  const auto data_dir = dir.path() / "data";  // created on the way
  save_update_state(data_dir, Persisted{true, 0, std::nullopt, 0});
  EXPECT_EQ(test::read_file(data_dir / "update-state.json"),
            "{\n  \"auto\": true,\n  \"last_check_unix\": 0,\n  \"staged_version\": null,\n  \"failed_attempts\": 0\n}");
  const Persisted state{false, 1767225600, "1.0.10", 3};
  save_update_state(data_dir, state);
  EXPECT_EQ(load_update_state(data_dir), state);
  // A staged installer is recorded with its length and digest, read back whole.
  Persisted staged{true, 1767225600, std::nullopt, 0};
  record_staged_installer(staged, StagedInstaller{"1.0.10", 200141, std::string(64, 'a')});
  save_update_state(data_dir, staged);
  EXPECT_NE(test::read_file(data_dir / "update-state.json").find("\"failed_attempts\": 0,\n  \"staged_size\": 200141,\n  \"staged_sha256\": \"aaaa"),
            std::string::npos);
  EXPECT_EQ(staged_installer(load_update_state(data_dir)), (StagedInstaller{"1.0.10", 200141, std::string(64, 'a')}));
  // Beside it only its lock, which orders the saves of several programs.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"update-state.json", "update-state.lock"}));
  // Owner-only, like every file of the data directory.
  EXPECT_EQ(std::filesystem::status(data_dir / "update-state.json").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace quarnel::updater
