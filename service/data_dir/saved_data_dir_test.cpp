#include "service/data_dir/saved_data_dir.h"

#include <gtest/gtest.h>

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using core::fs::DataDirPlace;

// A path is moved with the data directory it was saved in, and only then:
// one an older version wrote elsewhere, or in the new place, stays.
TEST(SavedDataDir, APathInsideTheDataDirectoryItWasSavedInMovesWithIt) {
  const DataDirPlace saved{"/d8", fs::path("/disk/d8")};
  const struct {
    fs::path stored;
    std::optional<DataDirPlace> saved_in;
    fs::path read;
  } cases[] = {
      {"/d8/mirrors/x", saved, "/d9/mirrors/x"},
      {"/disk/d8/crawls/a.quarnel", saved, "/d9/crawls/a.quarnel"},
      {"/elsewhere/out", saved, "/elsewhere/out"},
      {"/d9/exports/n", saved, "/d9/exports/n"},
      {"/d80/x", saved, "/d80/x"},
      {"/d8", saved, "/d8"},
      {"{data_dir}/exports/n", saved, "/d9/exports/n"},
      {"{data_dir}/exports/n", std::nullopt, "/d9/exports/n"},
      {"/d8/mirrors/x", std::nullopt, "/d8/mirrors/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_saved_path(c.stored, c.saved_in, "/d9"), c.read) << c.stored;
  }
}

TEST(SavedDataDir, ThePlaceIsKeptAmongTheUnknownKeysAndTakenOutOfThem) {
  core::json::Object keys;
  keys.insert_or_assign("newer", core::json::Value("kept"));
  put_saved_data_dir(keys, DataDirPlace{"/d8", fs::path("/disk/d8")});
  const auto taken = take_saved_data_dir(keys);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->named, "/d8");
  EXPECT_EQ(taken->real, fs::path("/disk/d8"));
  EXPECT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys.find("newer"));
  // One that does not read (by hand) is none, and goes too.
  for (core::json::Value bad : {core::json::Value("/d8"), core::json::Value(core::json::Object{{"path", "d8"}})}) {
    keys.insert_or_assign(std::string(kSavedDataDirKey), bad);
    EXPECT_FALSE(take_saved_data_dir(keys));
    EXPECT_EQ(keys.size(), 1u);
  }
}

}  // namespace
}  // namespace quarnel::service
