/*
 * Pins the console helpers to exact strings, mostly at the edges where a cell is cut, a unit
 * changes or an answer stops counting as yes. The closed pipe test replaces the standard output of
 * the whole process for a moment and must put it back before it checks anything. The last test
 * covers the text and JSON form of errors.
 */
#include "cli/commands/console_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "cli/commands/error_output.h"

namespace quarnel::cli {
namespace {

TEST(ConsoleOutput, TableLayout) {
  Table table({"url", "status", "title"});
  table.right_align(1);
  table.add_row({"https://a/", "200", "Home"});
  table.add_row({"https://a/long-page", "404"});            // fewer cells
  table.add_row({"x", "1", "line\nbreak\ttab", "dropped"});  // more cells, control characters
  // The columns are 19, 6 and 14 wide: the longest URL, the header "status" and the cleaned "line
  // break tab". The fourth cell of the last row has no header and disappears.
  EXPECT_EQ(table_lines(table, 60),
            (std::vector<std::string>{
                "url                  status  title",
                "https://a/              200  Home",
                "https://a/long-page     404",
                "x                         1  line break tab",
            }));

  // A table without rows still gives its header line.
  Table empty({"a", "b"});
  EXPECT_EQ(table_lines(empty, 60), (std::vector<std::string>{"a  b"}));

  // A right-aligned last column and a left-aligned one: no trailing blanks.
  Table right({"name", "n"});
  right.right_align(1);
  right.add_row({"a", "12345"});
  EXPECT_EQ(table_lines(right, 60), (std::vector<std::string>{"name      n", "a     12345"}));
}

TEST(ConsoleOutput, CellsAreCutToTheMaximumWidth) {
  const std::string sixty(60, 'x');
  const std::string sixty_one(61, 'y');
  Table table({"c"});
  table.add_row({sixty});
  table.add_row({sixty_one});
  table.add_row({"\u00e9\u00e9\u00e9"});  // counted as three characters, not six bytes
  const auto lines = table_lines(table, 60);
  EXPECT_EQ(lines[1], sixty);
  EXPECT_EQ(lines[2], std::string(59, 'y') + "\u2026");
  // The ellipsis takes three bytes in UTF-8 but counts as one character.
  EXPECT_EQ(char_count(lines[2]), 60u);
  EXPECT_EQ(lines[3], "\u00e9\u00e9\u00e9");

  // The header is longer than each maximum below, which cuts only the cells of the rows.
  Table tiny({"header stays whole"});
  tiny.add_row({"abc"});
  EXPECT_EQ(table_lines(tiny, 0)[1], "\u2026");
  EXPECT_EQ(table_lines(tiny, 1)[1], "\u2026");
  EXPECT_EQ(table_lines(tiny, 2)[1], "a\u2026");
  EXPECT_EQ(table_lines(tiny, 3)[1], "abc");
}

TEST(ConsoleOutput, BytesAndDurations) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } kBytes[] = {{0, "0 B"},
                {1023, "1023 B"},
                {1024, "1.0 KB"},
                {1572864, "1.5 MB"},
                {1024ull * 1024 * 1024, "1.0 GB"},
                {2048ull << 40, "2048.0 TB"}};
  // 1023 and 1024 lie on either side of the first unit change; the last case shows that TB is not
  // left for a larger unit.
  for (const auto& c : kBytes) EXPECT_EQ(format_bytes(c.bytes), c.text) << c.bytes;

  const struct {
    double seconds;
    const char* text;
  } kDurations[] = {{0, "0.0s"},          {59.9, "59.9s"},      {60, "1m00s"},
                    {61.7, "1m01s"},      {3599, "59m59s"},     {3600, "1h00m00s"},
                    {90061, "25h01m01s"}, {-3, "-3.0s"}};
  // From a minute on the fraction is dropped, not rounded: 61.7 gives 1m01s.
  for (const auto& c : kDurations) EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
}

TEST(ConsoleOutput, ConfirmationAnswers) {
  for (const char* yes : {"y", "yes", "  YES  ", "Y\n", "yEs\r\n"}) EXPECT_TRUE(is_yes(yes)) << yes;
  // The whole word has to match, and blanks are removed only at the ends, so "y es" is a no.
  for (const char* no : {"", "n", "no", "ye", "yess", "y es"}) EXPECT_FALSE(is_yes(no)) << no;
}

TEST(ConsoleOutput, AClosedPipeIsABrokenPipeError) {
  // By default SIGPIPE would end the test process at the write; ignored, it lets write fail with
  // EPIPE, which print_line returns.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // Keeps the real standard output open under another number, so that it can be restored after the
  // write.
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  const Done done = print_line("lost");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fds[1]);
  // Checked only after the restore, so that a failure message reaches the real output and not the
  // pipe.
  ASSERT_FALSE(done.ok());
  EXPECT_TRUE(done.error().broken_pipe);
  // Context keeps the mark, so the main flow still ends quietly.
  EXPECT_TRUE(CliError(done.error()).context("cannot print the table").broken_pipe);
}

TEST(ConsoleOutput, ErrorObject) {
  CliError plain = CliError::plain("no crawl matches 'x'");
  EXPECT_EQ(error_json(plain),
            "{\n  \"error\": {\n    \"kind\": null,\n    \"message\": \"no crawl matches 'x'\"\n  }\n}");
  CliError service = CliError::plain("profile 'p' does not exist");
  service.kind = "NotFound";
  service = std::move(service).context("cannot open the data directory");
  EXPECT_EQ(service.text(), "cannot open the data directory: profile 'p' does not exist");
  // The kind set before context() is still there after it.
  EXPECT_NE(error_json(service).find("\"kind\": \"NotFound\""), std::string::npos);
}

}  // namespace
}  // namespace quarnel::cli
