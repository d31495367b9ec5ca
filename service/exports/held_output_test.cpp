/*
 * Runs hold_output on real temporary folders with links in them. One test swaps a link in after
 * the folder is held and follows a file through the write path and back to the names the caller
 * sees. The other goes through targets that must be refused, then holds the root itself.
 */
#include "service/exports/held_output.h"

#include <gtest/gtest.h>

#include <fstream>

#include "export/output_file.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the check saw at the path is what receives the file: the receiving
// folder is moved away and a link out put in its place before the write.
TEST(HeldOutput, WritesWhereTheCheckSawTheFolderWhateverIsSwappedIn) {
  struct Case {
    fs::path target;
    bool is_folder;
    fs::path swapped;  // the receiving folder, relative to the root
  };
  // A file target is received by its parent, sub/deep; a folder target receives its own files. The
  // root does not exist yet, so hold_output has to create it.
  for (const Case& c : {Case{"sub/deep/x.csv", false, "sub/deep"}, Case{"sub/report", true, "sub/report"}}) {
    SCOPED_TRACE(c.target);
    quarnel::testing::TempDir dir{"quarnel-held-output"};
    const fs::path root = dir / "exports";
    fs::create_directories(dir / "elsewhere");
    auto held = hold_output(root, root / c.target, c.is_folder);
    ASSERT_TRUE(held) << held.error().message;
    EXPECT_EQ(held->shown, root / c.swapped);
    // The open descriptor follows the folder to its new name, so the file must turn up under
    // moved.
    fs::rename(root / c.swapped, root / "moved");
    fs::create_symlink(dir / "elsewhere", root / c.swapped);

    const fs::path file = c.is_folder ? held->write_path / "table.csv" : held->write_path;
    auto out = exporting::OutputFile::create(file);
    ASSERT_TRUE(out) << out.error().message;
    ASSERT_TRUE(out->write("a,b\n"));
    ASSERT_TRUE(out->commit());
    EXPECT_EQ(slurp(root / "moved" / file.filename()), "a,b\n");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    // The caller still gets the name it asked for, though that name now leads through the link.
    EXPECT_EQ(held->shown_path(file), root / c.swapped / file.filename());
    EXPECT_EQ(held->shown_message(file.string() + ": disk full"), (root / c.swapped / file.filename()).string() + ": disk full");
  }
}

TEST(HeldOutput, RefusesWhatLeavesTheFolder) {
  quarnel::testing::TempDir dir{"quarnel-held-output"};
  const fs::path root = dir / "exports";
  fs::create_directories(root);
  fs::create_directories(dir / "elsewhere");
  fs::create_symlink(dir / "elsewhere", root / "out");
  struct Case {
    fs::path target;
    bool is_folder;
    std::string text;
  };
  // The first three fail the comparison of paths as text. The last three lie under the root as
  // text and fail only when the out link is met while folders are created or opened.
  const std::vector<Case> cases = {
      {root / "../x.csv", false, "is outside the folder"},
      {dir / "elsewhere/x.csv", false, "is outside the folder"},
      {root, false, "is outside the folder"},  // the folder itself is no file
      {root / "out/x.csv", false, "path leads outside the folder"},
      {root / "out/report", true, "path leads outside the folder"},
      {root / "out", true, "path leads outside the folder"},
  };
  for (const Case& c : cases) {
    auto held = hold_output(root, c.target, c.is_folder);
    ASSERT_FALSE(held) << c.target;
    EXPECT_NE(held.error().message.find(c.text), std::string::npos) << c.target << ": " << held.error().message;
  }
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_FALSE(fs::exists(dir / "x.csv"));
  // The folder itself receives a folder's files.
  auto whole = hold_output(root, root, true);
  ASSERT_TRUE(whole) << whole.error().message;
  // The shown path is the root as given, with no "/." added.
  EXPECT_EQ(whole->shown, root);
}

}  // namespace
}  // namespace quarnel::service
