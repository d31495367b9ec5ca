#include "updater/update_state_file.h"

#include <gtest/gtest.h>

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
  for (const char* text : {R"({"failed_attempts": 300})", R"({"last_check_unix": null})",
                           R"({"failed_attempts": null})", R"({"last_check_unix": -5})", R"({"last_check_unix": 1.5})",
                           R"({"last_check_unix": "5"})", R"({"auto": 1})", R"({"staged_version": 3})",
                           R"({"auto": true, "auto": false})", R"({"auto": true} {})", "[]", "nonsense"}) {
    EXPECT_EQ(read_persisted(text), std::nullopt) << text;
  }
}

TEST(UpdateStateFile, AnUnreadableFileGivesTheDefaultsAndIsKept) {
  testing::TempDir dir;
  EXPECT_EQ(load_update_state(dir.path()), Persisted{});  // absent: auto on
  dir.write("update-state.json", R"({"failed_attempts": 300})");
  EXPECT_EQ(load_update_state(dir.path()), Persisted{});
  // Kept aside, not reset on disk by the next save.
  EXPECT_EQ(test::read_file(dir.path() / "update-state.json.broken"), R"({"failed_attempts": 300})");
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
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(data_dir)) ++entries;
  EXPECT_EQ(entries, 1u);
  // Owner-only, like every file of the data directory.
  EXPECT_EQ(std::filesystem::status(data_dir / "update-state.json").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace quarnel::updater
