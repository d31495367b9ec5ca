/*
 * Pins the results and the exact refusal texts of the shared checks, since handlers pass those
 * texts on unchanged. Most cases are tables of input and expected text, which outcome() makes
 * possible by turning a value or an error into one string. The log file and output path tests work
 * on real files and links in a temporary folder, because sizes and link targets matter there.
 */
#include "mcp/server/tool_checks.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;

// Puts "error: " before a refusal, so that one expected string tells success from failure. Besides
// paths, `T` must convert to std::string.
template <class T>
std::string outcome(const Checked<T>& checked) {
  if (!checked) return "error: " + checked.error();
  if constexpr (std::is_same_v<T, fs::path>) {
    return checked->string();
  } else {
    return *checked;
  }
}

TEST(ToolChecks, StartUrls) {
  // Only the ends are trimmed: the inner space and the upper-case scheme come back as typed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"example.com", "https://example.com"},
      {"  http://example.com/a b  ", "http://example.com/a b"},
      {"HTTPS://example.com/", "HTTPS://example.com/"},
      {"ftp://example.com/", "error: 'ftp://example.com/' is not an http(s) URL"},
      {"example.com/?next=https://x.test/", "error: 'example.com/?next=https://x.test/' is not an http(s) URL"},
      {" \t\n", "error: empty URL"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(normalize_start_url(text)), expected) << text;
}

TEST(ToolChecks, LogFilesAndTheirTotal) {
  for (const char* yes : {"a.log", "B.LOG", "c.TXT", "d.log.gz"}) EXPECT_TRUE(is_log_file(yes)) << yes;
  // The last name ends in a byte that is not valid UTF-8, which must give a plain false.
  for (const char* no : {".log", "access.log.1", "access", "..", "dir/x.\xff"}) EXPECT_FALSE(is_log_file(no)) << no;

  quarnel::testing::TempDir dir{"quarnel-log-files"};
  const fs::path half = dir.write("half.log", "");
  const fs::path one = dir.write("one.log", "x");
  // Sets the size without writing content: each half is 1073741824 bytes, so two of them meet the
  // limit exactly.
  fs::resize_file(half, kMaxLogBytes / 2);
  std::vector<fs::path> files;
  std::uint64_t total = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(add_log_file(half, fs::file_size(half), files, total), std::nullopt);  // counted once
  EXPECT_EQ(total, kMaxLogBytes / 2);
  const fs::path other = dir.write("other.log", "");
  fs::resize_file(other, kMaxLogBytes / 2);
  EXPECT_EQ(add_log_file(other, fs::file_size(other), files, total), std::nullopt);
  EXPECT_EQ(total, kMaxLogBytes);  // exactly 2 GiB passes
  // One byte more makes 2147483649 and is refused; the list checked next still holds the two
  // halves.
  EXPECT_EQ(add_log_file(one, fs::file_size(one), files, total),
            "the log files add up to more than 2 GB: one import accepts at most 2 GB of files, so split them into "
            "separate imports");
  EXPECT_EQ(files.size(), 2u);
  // The size given is the one counted: the path is never measured again
  // (a relative one would be measured in the working folder).
  std::vector<fs::path> named;
  std::uint64_t sum = 0;
  // No such file exists, so this passes only while add_log_file relies on the size it is given.
  EXPECT_EQ(add_log_file("nowhere/none.log", kMaxLogBytes, named, sum), std::nullopt);
  EXPECT_EQ(sum, kMaxLogBytes);
  EXPECT_EQ(named, std::vector<fs::path>{"nowhere/none.log"});
}

TEST(ToolChecks, BotHitsFilterNames) {
  using store::BotHitFilter;
  EXPECT_EQ(*parse_bot_hits_filter(std::nullopt), BotHitFilter::all);
  EXPECT_EQ(*parse_bot_hits_filter("  "), BotHitFilter::all);
  EXPECT_EQ(*parse_bot_hits_filter(" Logs.Hit_Despite_Robots "), BotHitFilter::hit_despite_robots);
  EXPECT_EQ(*parse_bot_hits_filter("redirect"), BotHitFilter::bot_redirect);
  EXPECT_EQ(*parse_bot_hits_filter("hit_by_search_bots"), BotHitFilter::search);
  auto unknown = parse_bot_hits_filter(" Nope ");
  // An assertion that ends the test, as error() below may be read only from a failed result.
  ASSERT_FALSE(unknown);
  // The message repeats the name trimmed and lower-cased, not as it was typed.
  EXPECT_EQ(unknown.error(),
            "unknown Bot hits filter 'nope'. Use logs.all, logs.bot_error, logs.hit_not_in_crawl, "
            "logs.hit_despite_robots, logs.indexable_never_hit, hit_by_ai, hit_by_search, bot_redirect or "
            "hit_not_indexable");
}

TEST(ToolChecks, OutputPathsStayInTheExportsFolder) {
  quarnel::testing::TempDir dir{"quarnel-export-path"};
  const fs::path data = dir / "data";
  const fs::path exports = data / "exports";
  fs::create_directories(exports / "sub");
  fs::create_directories(dir / "outside");
  // Two links inside the exports folder: "out" leads away from it and must be refused, "in" leads
  // to a sibling folder and must be followed.
  fs::create_symlink(dir / "outside", exports / "out");
  fs::create_symlink(exports / "sub", exports / "in");
  // Accepted paths come back with links resolved, so they are compared with the resolved root.
  // Default paths and refusals keep the folder as it was passed in, hence `exports` in those
  // cases.
  const std::string root = fs::weakly_canonical(exports).string();
  const std::string refused_tail = ": give a path inside it, or leave it out for the default";
  struct Case {
    std::optional<std::string> given;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, (exports / "crawl-1-page_titles-missing.csv").string()},
      {"   ", (exports / "crawl-1-page_titles-missing.csv").string()},
      {" mine.csv ", root + "/mine.csv"},
      {"in/x.csv", root + "/sub/x.csv"},  // a link that stays inside
      {(exports / "sub" / "y.csv").string(), root + "/sub/y.csv"},
      {"../escape.csv", "error: output path: ../escape.csv may not use \"..\"; files are written only inside " +
                            exports.string() + refused_tail},
      {"sub/../../escape.csv", "error: output path: sub/../../escape.csv may not use \"..\"; files are written "
                               "only inside " + exports.string() + refused_tail},
      {(dir / "outside" / "z.csv").string(),
       "error: output path: " + (dir / "outside" / "z.csv").string() + " is outside " + exports.string() + refused_tail},
      {"/etc/passwd", "error: output path: /etc/passwd is outside " + exports.string() + refused_tail},
      {"out/z.csv", "error: output path: out/z.csv leads outside " + exports.string() + refused_tail},
      // "~" is the home folder, never a folder of that name in the exports.
      {"~/z.csv", "error: output path: ~/z.csv is outside " + exports.string() + refused_tail},
      {"sub/~z.csv", root + "/sub/~z.csv"},
  };
  for (const Case& c : cases) {
    // Names the failing case in the output, as all cases share one expectation line.
    SCOPED_TRACE(c.given.value_or("<none>"));
    EXPECT_EQ(outcome(default_export_path(data, "crawl-1", "page_titles.missing", "csv", c.given)), c.expected);
  }
  // Letters and digits of any script stay; a folder output has no extension.
  EXPECT_EQ(outcome(default_export_path(data, "köln 2", "saved_html", std::nullopt, std::nullopt)),
            (exports / "köln-2-saved_html").string());
}

}  // namespace
}  // namespace quarnel::mcp
