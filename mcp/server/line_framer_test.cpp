#include "mcp/server/line_framer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace quarnel::mcp {
namespace {

// Feeds `chunks` and lists the lines, a too-long line as "<too long>".
std::vector<std::string> frame(std::size_t cap, const std::vector<std::string>& chunks) {
  LineFramer framer(cap);
  std::vector<std::string> lines;
  auto add = [&](const FramedLine& line) {
    lines.push_back(line.too_long ? "<too long>" : line.text);
  };
  for (const auto& chunk : chunks) {
    framer.feed(chunk);
    while (auto line = framer.next()) add(*line);
  }
  while (auto line = framer.finish()) add(*line);
  return lines;
}

TEST(LineFramer, SplitsLinesAcrossChunksAndCapsTheirLength) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::vector<std::string> chunks;
    Lines lines;
  };
  const Case cases[] = {
      {{"a\nb\n"}, {"a", "b"}},
      {{"ab", "c\nd", "e\n"}, {"abc", "de"}},
      {{"a\r\nb\r\n"}, {"a", "b"}},
      {{"\n  \n\t\r\na\n"}, {"a"}},
      {{"last"}, {"last"}},
      {{"a\nlast"}, {"a", "last"}},
      // The cap (8 here) counts the line without its end.
      {{"12345678\n"}, {"12345678"}},
      {{"12345678\r\n"}, {"12345678"}},
      {{"123456789\nok\n"}, {"<too long>", "ok"}},
      // A long line arriving in pieces is dropped as it comes, then answered once.
      {{"12345", "67890", "12345", "67\nok\n"}, {"<too long>", "ok"}},
      {{"1234567890123"}, {"<too long>"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame(8, c.chunks), c.lines) << c.chunks[0];
  }
}

// The resident memory of this process.
std::uint64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// 64 MiB of one line under a 1 KiB cap: the memory stays where it was
// while the line comes, and the line is still answered as too long.
TEST(LineFramer, HoldsNoMoreThanTheCapOfAnOverlongLine) {
  LineFramer framer(1024);
  const std::string chunk(64 * 1024, 'x');
  framer.feed(chunk);
  EXPECT_FALSE(framer.next());
  const std::uint64_t before = resident_bytes();
  for (int i = 1; i < 1024; ++i) {
    framer.feed(chunk);
    ASSERT_FALSE(framer.next());
  }
  const std::uint64_t during = resident_bytes();
  EXPECT_LT(during, before + 8 * 1024 * 1024) << "grew by " << (during - before) << " bytes";
  framer.feed("\n{}\n");
  auto line = framer.next();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->too_long);
  EXPECT_TRUE(line->text.empty());
  line = framer.next();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "{}");
}

}  // namespace
}  // namespace quarnel::mcp
