#include "analysis/logs/log_import.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "testing/compression.h"
#include "testing/temp_dir.h"

namespace quarnel::analysis {
namespace {

namespace fs = std::filesystem;

std::string combined(const std::string& path, const std::string& agent = "Googlebot/2.1",
                     const std::string& status = "200") {
  return "203.0.113.9 - - [10/Oct/2024:13:55:36 +0200] \"GET " + path + " HTTP/1.1\" " + status +
         " 100 \"-\" \"" + agent + "\"\n";
}

std::string repeat(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

class LogImportTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& text) { return dir_.write(name, text); }

  fs::path write_gz(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    gzclose(gz);
    return path;
  }

  core::Result<LogImport, AnalysisError> run(std::vector<fs::path> paths,
                                             LogFormat format = LogFormat::automatic,
                                             std::optional<std::string> host = std::nullopt,
                                             std::string site = "https://shop.test/") {
    return parse_access_logs(paths, site, host, format, {}, nullptr, nullptr);
  }

  std::string error_of(core::Result<LogImport, AnalysisError> r) {
    return r ? std::string("(no error)") : r.error().to_string();
  }

  quarnel::testing::TempDir dir_{"quarnel-logs"};
};

TEST_F(LogImportTest, FolderGivesItsLogFilesInPathOrder) {
  write("logs/b.LOG", combined("/b"));
  write("logs/a.txt", combined("/a"));
  write_gz("logs/c.Gz", combined("/c"));
  write("logs/.log", combined("/hidden"));
  write("logs/notes.md", combined("/md"));
  write("logs/sub/d.log", combined("/d"));
  auto r = run({dir_ / "logs"});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->files, (std::vector<fs::path>{dir_ / "logs/a.txt", dir_ / "logs/b.LOG",
                                             dir_ / "logs/c.Gz"}));
  ASSERT_EQ(r->files_read.size(), 3u);
  EXPECT_EQ(r->files_read[2].second, LogFormat::combined);
  ASSERT_EQ(r->hits.size(), 3u);
  EXPECT_EQ(r->hits[0].url, "https://shop.test/a");
  EXPECT_EQ(r->hits[2].url, "https://shop.test/c");
  EXPECT_EQ(r->host, "shop.test");

  write("empty/x.md", "");
  EXPECT_EQ(error_of(run({dir_ / "empty"})),
            "log import: no .log, .txt or .gz file in " + (dir_ / "empty").string());
  EXPECT_EQ(error_of(run({})), "log import: no file to read");
}

TEST_F(LogImportTest, FilesByNameAndMissingFiles) {
  auto r = run({write("access.data", combined("/x"))});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->lines_parsed, 1u);
  auto missing = run({dir_ / "missing.log"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, core::CoreErrorKind::io);
}

// Gzip is told by the bytes, whatever the name, and read by the page
// decoder's member rule; what a packed file unpacks to is held to the
// caller's cap, and a cut is said.
TEST_F(LogImportTest, GzipByItsBytesByTheMemberRuleAndWithinTheCap) {
  const std::string two = combined("/a") + combined("/b");
  const std::string packed = testing::gzip_compress(combined("/a")) + testing::gzip_compress(combined("/b"));
  const struct {
    const char* name;
    std::string bytes;
    std::uint64_t hits;  // 0: refused
    std::string error;   // after the path
  } cases[] = {
      {"packed.log", testing::gzip_compress(two), 2, ""},
      {"plain.gz", two, 2, ""},
      {"members.log.gz", packed, 2, ""},
      {"tail.log.gz", testing::gzip_compress(two) + "\x1f\x8b not gzip", 2, ""},
      {"cut.log.gz", testing::gzip_compress(two).substr(0, 30), 0, ": gzip: the compressed stream ends early"},
  };
  for (const auto& c : cases) {
    const fs::path path = write(c.name, c.bytes);
    auto r = run({path});
    if (c.hits == 0) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message, path.string() + c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
    EXPECT_EQ(r->hits.size(), c.hits) << c.name;
    EXPECT_TRUE(r->warnings.empty()) << c.name;
  }

  // The cap is the import's, over all its packed files: the first is read
  // whole, the second up to the cap, the third not at all, each cut said.
  const std::string lines = repeat(combined("/p"), 100);
  const fs::path first = write("1.log.gz", testing::gzip_compress(combined("/first")));
  const fs::path second = write("2.log.gz", testing::gzip_compress(lines));
  const fs::path third = write("3.log.gz", testing::gzip_compress(combined("/third")));
  const fs::path plain = write("4.log", combined("/plain"));
  const std::uint64_t cap = combined("/first").size() + 10 * combined("/p").size();
  auto capped = parse_access_logs({first, second, third, plain}, "https://shop.test/", std::nullopt,
                                  LogFormat::automatic, {}, nullptr, nullptr, {}, cap);
  ASSERT_TRUE(capped) << capped.error().to_string();
  EXPECT_EQ(capped->lines_read, 12u);
  const std::string said = "unpacked to more than " + std::to_string(cap) + " bytes; the rest was not read";
  EXPECT_EQ(capped->warnings, (std::vector<std::string>{second.string() + ": " + said, third.string() + ": " + said}));
  auto whole = parse_access_logs({first, second}, "https://shop.test/", std::nullopt, LogFormat::automatic, {},
                                 nullptr, nullptr, {}, combined("/first").size() + lines.size());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->lines_read, 101u);
  EXPECT_TRUE(whole->warnings.empty());
}

TEST_F(LogImportTest, AttributionHosts) {
  const std::string lines =
      "shop.test 1.2.3.4 - - [10/Oct/2024:13:55:36 +0200] \"GET /v HTTP/1.1\" 200 1 \"-\" \"bingbot\"\n"
      "other.test 1.2.3.4 - - [10/Oct/2024:13:55:36 +0200] \"GET /o HTTP/1.1\" 200 1 \"-\" \"bingbot\"\n" +
      combined("/plain", "bingbot") + combined("http://other.test/abs", "bingbot") +
      combined("/human", "Firefox");
  auto r = run({write("a.log", lines)});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->lines_read, 5u);
  EXPECT_EQ(r->lines_parsed, 5u);
  EXPECT_EQ(r->other_host_lines, 2u);
  EXPECT_EQ(r->bot_lines, 2u);
  ASSERT_EQ(r->hits.size(), 2u);
  EXPECT_EQ(r->hits[0].url, "https://shop.test/plain");
  EXPECT_EQ(r->hits[1].url, "https://shop.test/v");
  ASSERT_TRUE(r->first && r->last);
  EXPECT_EQ(*r->first, *r->last);
  // The window is that of the kept bot requests: human lines and those of
  // another host do not widen it, and a log without any leaves it absent.
  r = run({write("window.log",
                 "203.0.113.9 - - [09/Oct/2024:01:00:00 +0000] \"GET /h HTTP/1.1\" 200 1 \"-\" "
                 "\"Firefox\"\n" +
                     combined("/g") +
                     "203.0.113.9 - - [11/Oct/2024:01:00:00 +0000] \"GET http://other.test/o "
                     "HTTP/1.1\" 200 1 \"-\" \"bingbot\"\n")});
  ASSERT_TRUE(r) << r.error().to_string();
  ASSERT_TRUE(r->first && r->last);
  EXPECT_EQ(*r->first, *parse_combined_time("10/Oct/2024:13:55:36 +0200"));
  EXPECT_EQ(*r->last, *r->first);
  r = run({write("human.log", combined("/h", "Firefox"))});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->lines_parsed, 1u);
  EXPECT_FALSE(r->first || r->last);

  // An override written as a URL gives its host; a trailing dot goes.
  r = run({write("b.log", combined("/p"))}, LogFormat::automatic, " https://www.shop.test./x/y ");
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->host, "www.shop.test");
  ASSERT_EQ(r->hits.size(), 1u);
  EXPECT_EQ(r->hits[0].url, "https://www.shop.test/p");
  EXPECT_EQ(error_of(run({write("c.log", combined("/p"))}, LogFormat::automatic, "https://")),
            "invalid url: https://shop.test/: no host to resolve log paths against");
  // The start URL's port is part of the host.
  r = run({write("d.log", combined("/p"))}, LogFormat::automatic, std::nullopt,
          "http://127.0.0.1:8080/start");
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->host, "127.0.0.1:8080");
  EXPECT_EQ(r->hits.at(0).url, "http://127.0.0.1:8080/p");
}

TEST_F(LogImportTest, StartUrlIsCheckedBeforeAnyFile) {
  EXPECT_EQ(error_of(run({dir_ / "missing.log"}, LogFormat::automatic, std::nullopt,
                         "ftp://shop.test/")),
            "invalid url: ftp://shop.test/: ftp sites have no server logs");
  auto r = run({dir_ / "missing.log"}, LogFormat::automatic, std::nullopt, "not a url");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, core::CoreErrorKind::invalid_url);
  EXPECT_TRUE(r.error().message.starts_with("not a url: ")) << r.error().message;
}

TEST_F(LogImportTest, FormatIsSettled) {
  // One Combined line among the first twenty settles the file as Combined.
  auto r = run({write("a.log", repeat("garbage line\n", 19) + combined("/x") +
                                   repeat(combined("/y"), 30))});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->lines_read, 50u);
  EXPECT_EQ(r->lines_unreadable, 19u);
  EXPECT_EQ(r->files_read.at(0).second, LogFormat::combined);
  // Twenty lines of nothing readable.
  const fs::path junk = write("b.log", repeat("garbage line\n", 20));
  EXPECT_EQ(error_of(run({junk})), "parse: " + not_a_server_log_message(junk));
  // Three lines are settled at the end of the file.
  r = run({write("c.log", repeat(combined("/z"), 3))});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->lines_parsed, 3u);
  // A W3C file; the kept lines before its header are dropped uncounted.
  const std::string w3c =
      "#Software: Microsoft Internet Information Services 10.0\n"
      "#Fields: date time cs-uri-stem cs-uri-query sc-status sc-bytes cs(User-Agent)\n"
      "2024-10-10 13:55:36 /w - 200 10 Googlebot/2.1\n";
  r = run({write("d.log", "noise before\n" + w3c)});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->lines_read, 1u);
  EXPECT_EQ(r->files_read.at(0).second, LogFormat::w3c);
  EXPECT_EQ(r->hits.at(0).url, "https://shop.test/w");
  // Under combined, a header still switches the file to W3C.
  r = run({write("e.log", combined("/first") + w3c)}, LogFormat::combined);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->lines_parsed, 2u);
  EXPECT_EQ(r->files_read.at(0).second, LogFormat::w3c);
  // W3C chosen without a header; a header missing a required field.
  EXPECT_EQ(error_of(run({write("f.log", "2024-10-10 13:55:36 /w - 200\n")}, LogFormat::w3c)),
            "parse: " + std::string(kW3cLineBeforeHeader));
  const fs::path short_header = write("g.log", "#Fields: date time cs-uri-stem\n");
  EXPECT_EQ(error_of(run({short_header})), "parse: " + w3c_header_message(short_header));
  // A file without any data line settles nothing and is not listed.
  r = run({write("h.log", "# just a comment\n\n")});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_TRUE(r->files_read.empty());
}

TEST_F(LogImportTest, UnreadableShares) {
  const std::string bad = "h - - [10/Oct/2024:13:55:36 +0200] \"-\" 408 0 \"-\" \"-\"\n";
  const std::string good = combined("/g");
  const fs::path at_limit = write("a.log", good + repeat(bad, 501) + repeat(good, 498));
  EXPECT_EQ(error_of(run({at_limit})), "parse: " + mostly_unreadable_message(at_limit));
  // The check runs once, right after the 1000th line.
  auto r = run({write("b.log", good + repeat(bad, 500) + repeat(good, 499) + repeat(bad, 900))});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->lines_unreadable, 1400u);
  EXPECT_EQ(r->lines_read, r->lines_parsed + r->lines_unreadable);
  // Below 1000 lines the share is checked at the end, naming 1000 lines.
  const fs::path short_file = write("c.log", good + repeat(bad, 500) + repeat(good, 498));
  const auto message = error_of(run({short_file}));
  EXPECT_EQ(message, "parse: " + mostly_unreadable_message(short_file));
  EXPECT_NE(message.find("first 1000 lines"), std::string::npos);
  // No line of a file readable: the no-line message comes first.
  const fs::path none = write("d.log", repeat(bad, 3));
  EXPECT_EQ(error_of(run({none}, LogFormat::combined)),
            "parse: " + no_readable_line_message(none));
}

TEST_F(LogImportTest, ProgressAndCancellation) {
  const fs::path a = write("a.log", combined("/a"));
  const fs::path b = write("b.log", repeat(combined("/b"), 50));
  std::vector<std::pair<float, std::string>> reports;
  auto r = parse_access_logs(
      {a, b}, "https://shop.test/", std::nullopt, LogFormat::automatic, {},
      [&](float f, std::string_view label) { reports.emplace_back(f, std::string(label)); },
      nullptr);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(reports, (std::vector<std::pair<float, std::string>>{
                         {0.0f, a.string()}, {0.5f, b.string()}, {1.0f, ""}}));

  int lines_seen = 0;
  r = parse_access_logs({b}, "https://shop.test/", std::nullopt, LogFormat::combined, {}, nullptr,
                        [&] { return ++lines_seen > 10; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "log import cancelled");
  EXPECT_EQ(lines_seen, 11);  // one check before the file, then one per line
}

}  // namespace
}  // namespace quarnel::analysis

namespace quarnel::analysis {
namespace {

// A line beyond the line limit (a compressed stream may unpack to one
// endless line) is dropped as it is read and counted as unreadable, even
// when it would read as a log line; the lines around it are read.
TEST_F(LogImportTest, AnOverlongLineIsDroppedNotGathered) {
  const std::string text = repeat(combined("/a"), 3) + combined("/c?q=" + std::string(3u << 20, 'x')) + combined("/b");
  for (const fs::path& path : {write_gz("big.log.gz", text), write("big.log", text)}) {
    auto r = run({path});
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->lines_read, 5u) << path;
    EXPECT_EQ(r->lines_parsed, 4u);
    EXPECT_EQ(r->lines_unreadable, 1u);
    ASSERT_EQ(r->hits.size(), 2u);
    EXPECT_EQ(r->hits[1].url, "https://shop.test/b");
  }
}

}  // namespace
}  // namespace quarnel::analysis

namespace quarnel::analysis {
namespace {

// A crash can leave runs of NUL bytes in a log: the line that holds them is
// one unreadable line, and the line after it is read on its own.
TEST_F(LogImportTest, ALineWithNulBytesKeepsToItself) {
  const std::string text = combined("/a") + std::string("crash\0\0\0tail\n", 14) + combined("/b") +
                           std::string("x\0y\n", 4) + combined("/c");
  for (const fs::path& path : {write_gz("nul.log.gz", text), write("nul.log", text)}) {
    auto r = run({path});
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->lines_read, 5u) << path;
    EXPECT_EQ(r->lines_unreadable, 2u);
    ASSERT_EQ(r->hits.size(), 3u);
    EXPECT_EQ(r->hits[1].url, "https://shop.test/b");
    EXPECT_EQ(r->hits[2].url, "https://shop.test/c");
  }
}

}  // namespace
}  // namespace quarnel::analysis

namespace quarnel::analysis {
namespace {

// A stream without a line feed (what a small crafted .gz unpacks to) is
// still cancelled while it is being skipped, not only once it ends.
TEST_F(LogImportTest, ACancelReachesAnEndlessLine) {
  const fs::path fifo = dir_ / "endless.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::signal(SIGPIPE, SIG_IGN);
  constexpr std::uint64_t kStreamed = 256u << 20;
  std::atomic<std::uint64_t> written{0};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Waits for the reader without blocking, so a reader that never comes
    // cannot hang the test.
    int fd = -1;
    while (!done && (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);
    const std::string chunk(1u << 16, 'x');
    while (written < kStreamed) {
      const ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n <= 0) break;
      written += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
  });
  int checks = 0;
  auto r = parse_access_logs({fifo}, "https://shop.test/", std::nullopt, LogFormat::combined, {},
                             nullptr, [&] { return ++checks > 1; });
  done = true;
  writer.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "log import cancelled");
  EXPECT_LT(written.load(), kStreamed / 4);
}

}  // namespace
}  // namespace quarnel::analysis

namespace quarnel::analysis {
namespace {

TEST_F(LogImportTest, LinksToLogsAndFoldersAreFollowed) {
  const fs::path real = write("var/access.log", combined("/a"));
  fs::create_directories(dir_ / "logs");
  fs::create_symlink(real, dir_ / "logs/current.log");
  fs::create_directory_symlink(dir_ / "logs", dir_ / "linked");
  auto r = run({dir_ / "linked"});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->files, (std::vector<fs::path>{dir_ / "linked/current.log"}));
  EXPECT_EQ(r->hits.size(), 1u);
}

}  // namespace
}  // namespace quarnel::analysis
