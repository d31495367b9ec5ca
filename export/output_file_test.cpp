#include "export/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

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
// and a device that takes nothing fails the output. The nodes are made in
// the test's own folder (with the numbers of /dev/null and /dev/full), so
// that a fault replaces none of the machine's; making one needs root.
TEST(OutputFileName, ADeviceIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  testing::TempDir dir;
  const fs::path null = dir / "null";
  const fs::path full = dir / "full";
  ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  fs::create_symlink("null", dir / "null.csv");
  fs::create_symlink("full", dir / "full.csv");
  for (const bool reserve_only : {false, true}) {
    ASSERT_TRUE(write_whole(dir / "null.csv", "a\n", reserve_only));
    ASSERT_TRUE(write_whole(null, "a\n", reserve_only));
    auto through = write_whole(dir / "full.csv", "a\n", reserve_only);
    ASSERT_FALSE(through);
    EXPECT_NE(through.error().message.find("No space left on device"), std::string::npos) << through.error().message;
    EXPECT_FALSE(write_whole(full, "a\n", reserve_only));
  }
  EXPECT_TRUE(fs::is_character_file(null));
  EXPECT_TRUE(fs::is_character_file(full));
  EXPECT_TRUE(is_link(dir / "null.csv"));
  EXPECT_TRUE(is_link(dir / "full.csv"));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<fs::path>{});
}

// A name that leads to one of this program's own descriptors (/dev/stdout
// when standard output is redirected to a file with >>) is written through
// that descriptor where it stands: the file keeps what it held, and
// neither the name nor the file is replaced. A descriptor open only for
// reading is refused.
TEST(OutputFileName, OwnDescriptorIsWrittenWhereItStands) {
  for (const bool reserve_only : {false, true}) {
    testing::TempDir dir;
    const fs::path log = dir / "log.txt";
    std::ofstream(log) << "EARLIER\n";
    const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appending, 0);
    const std::string number = std::to_string(appending);
    fs::create_symlink("/proc/self/fd/" + number, dir / "stdout.csv");
    ASSERT_TRUE(write_whole(dir / "stdout.csv", "a,b\n", reserve_only));
    ASSERT_TRUE(write_whole("/dev/fd/" + number, "c\n", reserve_only));
    ASSERT_TRUE(write_whole("/proc/self/fd/" + number, "d\n", reserve_only));
    EXPECT_EQ(read_all(log), "EARLIER\na,b\nc\nd\n");
    EXPECT_TRUE(is_link(dir / "stdout.csv"));
    EXPECT_GE(::fcntl(appending, F_GETFD), 0) << "the descriptor itself stays open";
    ::close(appending);

    const int reading = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    auto refused = write_whole("/dev/fd/" + std::to_string(reading), "x\n", reserve_only);
    ::close(reading);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("open for reading only"), std::string::npos) << refused.error().message;
    EXPECT_EQ(read_all(log), "EARLIER\na,b\nc\nd\n");
    EXPECT_EQ(hidden_files(dir.path()), std::vector<fs::path>{});
  }
}

// A file replaced keeps its permissions, named or behind a link: a private
// file stays private.
TEST(OutputFileName, AReplacedFileKeepsItsMode) {
  for (const bool reserve_only : {false, true}) {
    testing::TempDir dir;
    const fs::path priv = dir / "priv.csv";
    std::ofstream(priv) << "old\n";
    fs::permissions(priv, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("priv.csv", dir / "link.csv");
    ASSERT_TRUE(write_whole(dir / "link.csv", "a\n", reserve_only));
    EXPECT_EQ(fs::status(priv).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write_whole(priv, "b\n", reserve_only));
    EXPECT_EQ(fs::status(priv).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_all(priv), "b\n");
  }
}

TEST(OutputFileName, AFolderOrSocketIsRefused) {
  testing::TempDir dir;
  fs::create_directory(dir / "folder.csv");
  auto folder = OutputFile::create(dir / "folder.csv");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, (dir / "folder.csv").string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(dir / "folder.csv"));

  const fs::path socket_path = dir / "socket.csv";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("socket.csv", dir / "to-socket.csv");
  for (const fs::path& name : {socket_path, dir / "to-socket.csv"}) {
    auto socket = OutputFile::create(name);
    ASSERT_FALSE(socket) << name;
    EXPECT_EQ(socket.error().message, name.string() + ": a socket cannot take an output");
  }
  ::close(listening);
  EXPECT_TRUE(fs::is_socket(socket_path));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<fs::path>{});
}

// What stands under the name is looked at again at the commit: a FIFO put
// there while the output was written is not renamed over.
TEST(OutputFileName, TheCommitLooksAtTheNameAgain) {
  testing::TempDir dir;
  const fs::path name = dir / "late.csv";
  auto file = OutputFile::create(name);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("a\n"));
  ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
  auto committed = file->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().message, name.string() + ": no longer a regular file; nothing was written");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(name)));
}

}  // namespace
}  // namespace quarnel::exporting
