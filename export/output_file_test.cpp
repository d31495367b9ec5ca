#include "export/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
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

bool is_link(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

IoStatus write_whole(const fs::path& path, std::string_view text, bool reserve_only) {
  auto file = OutputFile::create(path, reserve_only);
  if (!file) return core::fail(std::move(file).error());
  if (reserve_only) {
    std::ofstream(file->temp_path(), std::ios::binary) << text;  // as the workbook writer does
  } else if (auto written = file->write(text); !written) {
    return written;
  }
  return file->commit();
}

// A link to a regular file, or to none yet, is followed: the file it leads
// to gets the output and the name stays a link to it.
TEST(OutputFileName, ALinkIsFollowedAndStaysALink) {
  for (const bool reserve_only : {false, true}) {
    testing::TempDir dir;
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "old.csv") << "old\n";
    fs::create_symlink("real/old.csv", dir / "link.csv");
    fs::create_symlink("link.csv", dir / "chain.csv");
    fs::create_symlink("real/new.csv", dir / "dangling.csv");

    ASSERT_TRUE(write_whole(dir / "chain.csv", "a,b\n", reserve_only));
    ASSERT_TRUE(write_whole(dir / "dangling.csv", "c\n", reserve_only));
    EXPECT_TRUE(is_link(dir / "link.csv"));
    EXPECT_TRUE(is_link(dir / "chain.csv"));
    EXPECT_TRUE(is_link(dir / "dangling.csv"));
    EXPECT_EQ(read_all(dir / "real" / "old.csv"), "a,b\n");
    EXPECT_EQ(read_all(dir / "real" / "new.csv"), "c\n");
    EXPECT_EQ(hidden_files(dir.path()), std::vector<fs::path>{});
    EXPECT_EQ(hidden_files(dir / "real"), std::vector<fs::path>{});
  }
}

// A FIFO being read gets the output through it and stays a FIFO; one that
// nothing reads is refused, not waited on for ever.
TEST(OutputFileName, AFifoIsWrittenInPlace) {
  for (const bool reserve_only : {false, true}) {
    testing::TempDir dir;
    const fs::path fifo = dir / "pipe.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("pipe.csv", dir / "to-pipe.csv");

    auto refused = OutputFile::create(fifo, reserve_only);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, fifo.string() + ": nothing reads this FIFO");

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
    // Held open so that the reader meets its end only after the output.
    const int keep_open = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(keep_open, 0);
    const std::string text = std::string(100000, 'x') + "\n";  // past the pipe's buffer
    auto read = std::async(std::launch::async, [reader] {
      std::string got;
      char buffer[4096];
      for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) != 0;) {
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
        if (n < 0 && errno != EINTR) break;
      }
      ::close(reader);
      return got;
    });
    EXPECT_TRUE(write_whole(dir / "to-pipe.csv", text, reserve_only));
    ::close(keep_open);
    EXPECT_EQ(read.get(), text);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(is_link(dir / "to-pipe.csv"));
    EXPECT_EQ(hidden_files(dir.path()), std::vector<fs::path>{});
  }
}

// A device, named or behind a link, is written in place: its node stays,
// and a device that takes nothing fails the output.
TEST(OutputFileName, ADeviceIsWrittenInPlace) {
  testing::TempDir dir;
  fs::create_symlink("/dev/null", dir / "null.csv");
  fs::create_symlink("/dev/full", dir / "full.csv");
  for (const bool reserve_only : {false, true}) {
    ASSERT_TRUE(write_whole(dir / "null.csv", "a\n", reserve_only));
    ASSERT_TRUE(write_whole("/dev/null", "a\n", reserve_only));
    auto full = write_whole(dir / "full.csv", "a\n", reserve_only);
    ASSERT_FALSE(full);
    EXPECT_NE(full.error().message.find("No space left on device"), std::string::npos) << full.error().message;
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_TRUE(is_link(dir / "null.csv"));
  EXPECT_TRUE(is_link(dir / "full.csv"));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<fs::path>{});
}

TEST(OutputFileName, AFolderOrSocketIsRefused) {
  testing::TempDir dir;
  fs::create_directory(dir / "folder.csv");
  auto folder = OutputFile::create(dir / "folder.csv");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, (dir / "folder.csv").string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(dir / "folder.csv"));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<fs::path>{});
}

}  // namespace
}  // namespace quarnel::exporting
