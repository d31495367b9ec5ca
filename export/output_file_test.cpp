#include "export/output_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "testing/temp_dir.h"

namespace quarnel::exporting {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> hidden_files(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".")) out.push_back(entry.path());
  }
  return out;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program that ends while an export is written takes the export's hidden
// temporary file with it; the export can then no longer land under its
// name, an export done before keeps its file, and one begun after is whole.
TEST(UnfinishedOutputs, AreRemovedWhileFinishedOnesStay) {
  testing::TempDir dir;
  auto done = OutputFile::create(dir / "done.csv");
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->write("a,b\n"));
  ASSERT_TRUE(done->commit());
  auto running = OutputFile::create(dir / "running.csv");
  ASSERT_TRUE(running);
  ASSERT_TRUE(running->write(std::string(200000, 'x')));
  auto reserved = OutputFile::create(dir / "book.xlsx", true);
  ASSERT_TRUE(reserved);
  ASSERT_EQ(hidden_files(dir.path()).size(), 2u);

  discard_unfinished_outputs();
  EXPECT_EQ(hidden_files(dir.path()), std::vector<fs::path>{});
  EXPECT_FALSE(running->commit()) << "the export of a removed file reports it";
  EXPECT_FALSE(fs::exists(dir / "running.csv"));
  EXPECT_EQ(read_all(dir / "done.csv"), "a,b\n");

  auto later = OutputFile::create(dir / "later.csv");
  ASSERT_TRUE(later);
  ASSERT_TRUE(later->write("c\n"));
  ASSERT_TRUE(later->commit());
  discard_unfinished_outputs();
  EXPECT_EQ(read_all(dir / "later.csv"), "c\n");
}

}  // namespace
}  // namespace quarnel::exporting
