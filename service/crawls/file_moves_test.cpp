#include "service/crawls/file_moves.h"

#include <gtest/gtest.h>

#include "service/service_testing.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;

// A crawl file and its store moved as a pair: a move refused half-way (its
// target taken at that moment) moves the first back, so both stand where
// they were; when the way back is taken too, the error says where each
// file stands now.
TEST(FileMoves, AMoveRefusedHalfWayMovesBackWhatWasMoved) {
  const struct {
    const char* what;
    bool way_back_taken;
    std::string listing;
  } cases[] = {
      {"moved back", false, "a.quarnel\na.quarnel-plugins.db\nb.quarnel-plugins.db\n"},
      {"the way back taken", true, "a.quarnel\na.quarnel-plugins.db\nb.quarnel\nb.quarnel-plugins.db\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    quarnel::testing::TempDir dir{"quarnel-file-moves"};
    dir.write("a.quarnel", "crawl");
    dir.write("a.quarnel-plugins.db", "store");
    const std::vector<FileMove> moves = {{dir / "a.quarnel", dir / "b.quarnel", "the crawl file"},
                                         {dir / "a.quarnel-plugins.db", dir / "b.quarnel-plugins.db", "its plug-in store"}};
    // Another program puts a file at the store's target (and, for the
    // second case, one at the crawl file's old name) as the first move is made.
    auto moved = move_files_together(moves, [&](const FileMove& move) {
      if (move.from != moves[1].from) return;
      dir.write("b.quarnel-plugins.db", "another store");
      if (c.way_back_taken) dir.write("a.quarnel", "another crawl");
    });
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind, ServiceErrorKind::Conflict);
    std::string message = (dir / "b.quarnel-plugins.db").string() + " already exists";
    if (c.way_back_taken) {
      message += "; moving back failed: the crawl file is at " + (dir / "b.quarnel").string() +
                 ", its plug-in store at " + (dir / "a.quarnel-plugins.db").string();
    }
    EXPECT_EQ(moved.error().message, message);
    EXPECT_EQ(testing::tree_listing(dir.path()), c.listing);
    EXPECT_EQ(testing::slurp(dir / "a.quarnel-plugins.db"), "store");
    EXPECT_EQ(testing::slurp(dir / (c.way_back_taken ? "b.quarnel" : "a.quarnel")), "crawl");
  }
}

// Moves that all succeed leave nothing under the old names.
TEST(FileMoves, MovesThatAllSucceedLeaveNothingBehind) {
  quarnel::testing::TempDir dir{"quarnel-file-moves"};
  dir.write("a.quarnel", "crawl");
  dir.write("a.quarnel-plugins.db", "store");
  ASSERT_TRUE(move_files_together({{dir / "a.quarnel", dir / "b.quarnel", "the crawl file"},
                                   {dir / "a.quarnel-plugins.db", dir / "b.quarnel-plugins.db", "its plug-in store"}}));
  EXPECT_EQ(testing::tree_listing(dir.path()), "b.quarnel\nb.quarnel-plugins.db\n");
}

}  // namespace
}  // namespace quarnel::service
