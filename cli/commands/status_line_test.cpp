/*
 * Checks the exact bytes of the status line in its three modes: terminal, plain output and quiet.
 * A recorder replaces both the sink and the clock before the first write, so nothing reaches
 * standard error and time moves only when a test moves it.
 */
#include "cli/commands/status_line.h"

#include <gtest/gtest.h>

namespace quarnel::cli {
namespace {

using namespace std::chrono_literals;

// Both callbacks capture this: the recorder must stay in place and outlive the last call on the
// line it is attached to.
struct Recorder {
  std::string bytes;
  StatusLine::Clock::time_point now{};
  void attach(StatusLine& line) {
    line.set_sink([this](std::string_view b) { bytes += b; });
    line.set_clock([this] { return now; });
  }
};

TEST(StatusLine, OnATerminalRedrawsInPlace) {
  StatusLine line(false, true);
  Recorder r;
  r.attach(line);
  line.update("1 page");
  line.update("2 pages");
  EXPECT_TRUE(line.showing());
  line.message("a notice");
  EXPECT_FALSE(line.showing());
  line.clear();  // nothing drawn: nothing written
  EXPECT_EQ(r.bytes, "\r\x1b[2K1 page\r\x1b[2K2 pages\r\x1b[2Ka notice\n");
}

TEST(StatusLine, ElsewhereWholeLinesAtMostEveryTwoSeconds) {
  StatusLine line(false, false);
  Recorder r;
  r.attach(line);
  for (int i = 0; i < 8; ++i) {  // every 500 ms for 3.5 s
    line.update("tick " + std::to_string(i));
    r.now += 500ms;
  }
  // Ticks 0 and 4 fell at 0 s and 2 s; the next could print at 4 s, but tick 7 came at 3.5 s.
  line.clear();
  EXPECT_EQ(r.bytes, "tick 0\ntick 4\n");
  EXPECT_EQ(r.bytes.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.bytes.find('\r'), std::string::npos);

  // A message counts as a printed line; a clock that went back prints nothing.
  r.bytes.clear();
  line.message("note");
  r.now += 1s;
  line.update("too soon");
  r.now -= 10s;
  line.update("backwards");
  EXPECT_EQ(r.bytes, "note\n");
  EXPECT_EQ(line.last_message(), "note");
}

TEST(StatusLine, QuietWritesNothing) {
  for (bool terminal : {true, false}) {
    StatusLine line(true, terminal);
    Recorder r;
    r.attach(line);
    line.update("x");
    line.message("y");
    line.clear();
    EXPECT_EQ(r.bytes, "");
    EXPECT_EQ(line.last_message(), std::nullopt);
  }
}

}  // namespace
}  // namespace quarnel::cli
