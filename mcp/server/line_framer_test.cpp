#include "mcp/server/line_framer.h"

#include <gtest/gtest.h>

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

TEST(LineFramer, HoldsNoMoreThanTheCapOfAnOverlongLine) {
  LineFramer framer(1024);
  const std::string chunk(4096, 'x');
  for (int i = 0; i < 1000; ++i) {
    framer.feed(chunk);
    EXPECT_FALSE(framer.next());
  }
  framer.feed("\n{}\n");
  auto line = framer.next();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->too_long);
  line = framer.next();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "{}");
}

}  // namespace
}  // namespace quarnel::mcp
