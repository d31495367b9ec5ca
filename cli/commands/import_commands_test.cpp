// `import-data`, `logs` and the crawl's --import-data on one real crawl of a
// generated site, against golden outputs (cli/testdata/imports/);
// QUARNEL_UPDATE_GOLDEN=1 rewrites them. The path and name rules in process.
#include "cli/commands/import_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

#include "cli/testing/cli_run.h"
#include "cli/testing/crawled_site.h"
#include "core/json/json.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using testing::DataDir;
using testing::ServedSite;

// Each case is a name, a path and the expected source. A blank name counts as none, so "   " with
// dir/export.2024.csv falls back to the stem, cut at the last dot only: "export.2024". In ".data"
// the dot leads and nothing is cut, and "dir/" has no last component, which gives an empty string.
TEST(ImportSourceName, TrimmedNameElseTheFileStem) {
  const std::vector<std::tuple<std::optional<std::string>, std::string, std::string>> cases = {
      {"  gsc ", "data.csv", "gsc"},    {"   ", "dir/export.2024.csv", "export.2024"},
      {std::nullopt, ".data", ".data"}, {std::nullopt, "a/..", ".."},
      {std::nullopt, "noext", "noext"}, {std::nullopt, "dir/", ""},
  };
  for (const auto& [name, file, expected] : cases)
    EXPECT_EQ(import_source_name(name, file), expected) << file;
}

TEST(LogPaths, ExtensionsFoldersAndRepeats) {
  // Only the part after the last dot counts: access.log.gz passes as gz, not as log.
  for (const char* yes : {"ACCESS.LOG", "access.txt", "access.log.gz", "dir/a.Gz"}) {
    EXPECT_TRUE(has_log_extension(yes)) << yes;
  }
  // Each of these fails for its own reason: the last extension is bak, the only dot leads, there
  // is no last component, or there is no dot at all.
  for (const char* no : {"access.log.bak", ".log", "..", "dir/", "log"})
    EXPECT_FALSE(has_log_extension(no)) << no;

  // The logs folder holds two files to be listed and one of each kind to be passed over: a foreign
  // extension, a leading dot and a sub-folder. The file only_subs/sub/x.log makes a folder whose
  // only log lies one level too deep.
  quarnel::testing::TempDir dir;
  dir.write("logs/b.log", "");
  dir.write("logs/a.txt", "");
  dir.write("logs/notes.md", "");
  dir.write("logs/.log", "");
  dir.write("logs/sub/c.log", "");
  dir.write("one.log", "");
  dir.write("access.log.bak", "");
  dir.write("only_subs/sub/x.log", "");
  // The folder expands at its own place to a.txt and b.log, in sorted order. The b.log and one.log
  // that follow are repeats of files already listed and add nothing, so four arguments give three
  // paths.
  auto listed =
      collect_log_paths({dir / "one.log", dir / "logs", dir / "logs/b.log", dir / "one.log"});
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(*listed,
            (std::vector<fs::path>{dir / "one.log", dir / "logs/a.txt", dir / "logs/b.log"}));

  const std::string d = dir.path().string();
  // Each entry is one argument list with the full message it must be refused with. In the fourth,
  // one.log is a good file, yet the whole call fails because of the folder after it: no partial
  // list comes back.
  const std::vector<std::pair<std::vector<fs::path>, std::string>> refused = {
      {{dir / "one.log", "https://shop.test/access.log"},
       "`https://shop.test/access.log` is a remote URL: download the log first and pass the local "
       "file"},
      {{dir / "missing.log"},
       d + "/missing.log does not exist: pass the path of a server log file or of the folder that "
           "contains it"},
      {{dir / "access.log.bak"},
       d + "/access.log.bak is not a server log: allowed formats are .log, .txt and .gz "
           "(pass the log file itself or a folder)"},
      {{dir / "one.log", dir / "only_subs"},
       "no .log, .txt or .gz file in " + d +
           "/only_subs: pass a folder that contains server logs, or list the files"},
      {{}, "there is no log file to read: pass at least one .log, .txt or .gz file or a folder"},
  };
  for (const auto& [paths, message] : refused) {
    auto r = collect_log_paths(paths);
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.error().text(), message);
  }
}

// Tests on this fixture share one crawled site and its data directory, so what one imports stays
// visible to the next. LogsImportAndSummary needs a crawl without a log import, so no other test
// here may import logs into the shared data. Tests that crawl again use a DataDir of their own,
// which keeps "latest" pointing at the shared crawl.
class ImportCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    quarnel::testing::SiteSpec spec;
    // The tests index pages 0 to 3 of the manifest, so the site must not shrink below four pages.
    spec.pages = 12;
    spec.links_per_page = 4;
    crawled_ = new testing::CrawledSite(spec);
    site_ = &crawled_->site;
    data_ = &crawled_->data;
    // The pointers are set before this check, so the teardown has an object to delete even when
    // the crawl failed.
    ASSERT_EQ(crawled_->crawl.exit_code, 0) << crawled_->crawl.err;
  }
  // site_ and data_ point into this object, so they end with it and are not deleted on their own.
  static void TearDownTestSuite() { delete crawled_; }

  // The site's address, its host, the import time and the temporary folder
  // made stable.
  static std::string stable(std::string text) {
    // The whole address is replaced before the bare host and port. The other way round, the host
    // inside each address would be rewritten first and the address would no longer match.
    text = testing::replace_all(text, site_->url(""), "site");
    text = testing::replace_all(text, "127.0.0.1:" + std::to_string(site_->server.port()), "site");
    text = std::regex_replace(text, std::regex(R"(imported at       \S+)"),
                              "imported at       (time)");
    // The match is greedy up to the last slash before a space or line end, so
    // /tmp/abc/logs/access.log becomes (dir)/access.log and the sub-folder disappears as well.
    return std::regex_replace(text, std::regex(R"(/tmp/[^ \n]+/)"), "(dir)/");
  }

  static void expect_golden(const std::string& name, const std::string& text) {
    testing::expect_golden("imports", name, text);
  }

  // Combined lines of the site's first pages by Googlebot, GPTBot and a
  // browser, on two days; one page answered 404 to Bingbot.
  static fs::path write_log(const quarnel::testing::TempDir& dir) {
    const auto& pages = site_->manifest.pages;
    // Builds one line of the combined format: the time is given without its zone, the size is
    // fixed at 100 and the referrer is "-".
    auto line = [](const std::string& path, const std::string& when, const std::string& status,
                   const std::string& agent) {
      return "127.0.0.1 - - [" + when + " +0000] \"GET " + path + " HTTP/1.1\" " + status +
             " 100 \"-\" \"" + agent + "\"\n";
    };
    std::string text;
    text +=
        line(pages[0], "01/Mar/2025:06:00:00", "200", "Mozilla/5.0 (compatible; Googlebot/2.1)");
    text += line(pages[1], "01/Mar/2025:06:10:00", "200", "GPTBot/1.2");
    // The same bot and page as the line before but on the next day, so one URL has two hits over
    // two days.
    text += line(pages[1], "02/Mar/2025:07:00:00", "200", "GPTBot/1.2");
    text += line(pages[2], "02/Mar/2025:08:00:00", "404", "Mozilla/5.0 (compatible; bingbot/2.0)");
    // A bot hit on a path outside the crawl, for the hits that match no crawled URL.
    text += line("/not-crawled", "02/Mar/2025:09:00:00", "200",
                 "Mozilla/5.0 (compatible; Googlebot/2.1)");
    // The one agent in the log that is not a bot.
    text += line(pages[0], "02/Mar/2025:09:30:00", "200", "Mozilla/5.0 Firefox/120.0");
    return dir.write("logs/access.log", text);
  }

  // The owner of the shared state; the two pointers below only borrow its members.
  static testing::CrawledSite* crawled_;
  static ServedSite* site_;
  static DataDir* data_;
};

testing::CrawledSite* ImportCommands::crawled_ = nullptr;
ServedSite* ImportCommands::site_ = nullptr;
DataDir* ImportCommands::data_ = nullptr;

// The same file is imported three times into one crawl: as text with a name and a priority column,
// as text without either, and as JSON. A path that does not exist closes the test.
TEST_F(ImportCommands, ImportDataTextAndJson) {
  quarnel::testing::TempDir dir;
  const auto& pages = site_->manifest.pages;
  std::string csv = "URL,Clicks,Query\n";
  // Four rows for crawled pages, with 0, 10, 20 and 30 clicks. The row added after the loop names
  // a page outside the crawl and is the single one that rows_not_in_crawl must count.
  for (std::size_t i = 0; i < 4; ++i)
    csv += site_->url(pages[i]) + "," + std::to_string(10 * i) + ",q" + std::to_string(i) + "\n";
  csv += site_->url("/not-crawled") + ",1,q\n";
  // The space in the file name is deliberate: the fallback source must be the whole stem, "gsc
  // export".
  const fs::path file = dir.write("gsc export.csv", csv);
  const auto text = data_->run(
      {"import-data", "latest", file.string(), "--name", " gsc ", "--priority-column", "1"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  expect_golden("import_data.txt", stable(text.out));

  // Again, under the file's stem, without a priority column: no such line.
  const auto again = data_->run({"import-data", "latest", file.string()});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out.find("priority column"), std::string::npos);
  EXPECT_NE(again.out.find("source            gsc export\n"), std::string::npos) << again.out;

  const auto json = data_->run({"--json", "import-data", "latest", file.string(), "--name", "gsc"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  auto parsed = core::json::parse(json.out);
  ASSERT_TRUE(parsed.ok() && parsed->is_object()) << json.out;
  // The keys are compared as an ordered list, so renaming, adding or moving a key fails here.
  std::vector<std::string> keys;
  for (const auto& m : parsed->as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"source", "file", "rows_read", "rows_matched",
                                            "rows_not_in_crawl", "rows_skipped", "columns",
                                            "url_column", "url_column_name", "priority_column",
                                            "priority_column_name"}));
  // Without a priority column the key is still written, with null as its value.
  EXPECT_TRUE(parsed->as_object().find("priority_column")->is_null());
  EXPECT_EQ(parsed->as_object().find("rows_not_in_crawl")->as_unsigned(), 1u);

  const auto missing = data_->run({"import-data", "latest", (dir / "nope.csv").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "error: " + (dir / "nope.csv").string() +
                             " does not exist: choose the file to import\n");
}

TEST_F(ImportCommands, LogsImportAndSummary) {
  quarnel::testing::TempDir dir;
  const fs::path log = write_log(dir);
  dir.write("logs/access.log.bak", "skipped inside the folder, refused when named\n");
  // A fresh data directory's crawl has no import yet.
  const auto before = data_->run({"logs", "summary", "latest"});
  // Having no import is not an error: the exit code is 0, the hint goes to stderr and stdout stays
  // empty.
  EXPECT_EQ(before.exit_code, 0);
  EXPECT_EQ(before.out, "");
  EXPECT_EQ(
      before.err,
      "no server log import in this crawl: run `quarnel-cli logs import latest <file|folder>`\n");
  const auto before_json = data_->run({"--json", "logs", "summary", "latest"});
  auto empty = core::json::parse(before_json.out);
  ASSERT_TRUE(empty.ok() && empty->is_object()) << before_json.out;
  // The JSON form keeps its three keys without an import: null for the import and the counts, an
  // empty array for the bots.
  EXPECT_TRUE(empty->as_object().find("import")->is_null());
  EXPECT_TRUE(empty->as_object().find("bots")->as_array().empty());
  EXPECT_TRUE(empty->as_object().find("counts")->is_null());

  // Passing the folder leaves out access.log.bak silently; the end of this test names that file
  // directly and is refused.
  const auto imported = data_->run({"logs", "import", "latest", (dir / "logs").string()});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  expect_golden("logs_import.txt", stable(imported.out));
  const auto summary = data_->run({"logs", "summary", "latest"});
  ASSERT_EQ(summary.exit_code, 0) << summary.err;
  expect_golden("logs_summary.txt", stable(summary.out));

  // This time the log file itself is passed, with its format named instead of left to the import.
  const auto json =
      data_->run({"--json", "logs", "import", "latest", log.string(), "--format", "combined"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  auto parsed = core::json::parse(json.out);
  ASSERT_TRUE(parsed.ok() && parsed->is_object()) << json.out;
  std::vector<std::string> keys;
  for (const auto& m : parsed->as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"summary", "hits", "days", "readings", "formats"}));
  const auto& info = parsed->as_object().find("summary")->as_object();
  // The earliest line of the log, 01/Mar/2025:06:00:00 +0000, rewritten in ISO form with Z for
  // UTC.
  EXPECT_EQ(info.find("first")->as_string(), "2025-03-01T06:00:00Z");
  // An entry of formats is itself an array, with the format name in its second place.
  EXPECT_EQ(parsed->as_object().find("formats")->as_array()[0].as_array()[1].as_string(),
            "combined");

  const auto bad = data_->run({"logs", "import", "latest", (dir / "logs/access.log.bak").string()});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("is not a server log: allowed formats are .log, .txt and .gz"),
            std::string::npos);
}

// The log is a pipe that this test feeds, so the interrupt always lands
// while the import reads.
void interrupted_import(const DataDir& data, bool quiet) {
  quarnel::testing::TempDir dir;
  // The pipe needs a log extension, or the import would refuse the path before opening it.
  const fs::path fifo = dir / "live.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> args = {"logs", "import", "latest", fifo.string()};
  // --quiet goes in front of the subcommand, where the other tests put --json too.
  if (quiet) args.insert(args.begin(), "--quiet");
  testing::CliProcess process(data.with(args));
  // Writing to the pipe once the reader is gone fails instead of killing us.
  struct IgnorePipe {
    // The destructor puts the old handler back on every way out, including the early return of a
    // failed ASSERT.
    void (*old)(int) = std::signal(SIGPIPE, SIG_IGN);
    ~IgnorePipe() { std::signal(SIGPIPE, old); }
  } ignore_pipe;
  // One deadline covers both loops below, the wait for the reader and the feeding, so neither can
  // run on without end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int fd = -1;
  while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
    // A non-blocking open for writing fails as long as nobody has the pipe open for reading.
    // Success therefore shows that the import has opened its log, and a command that never gets
    // there runs into the deadline instead of blocking the test.
    fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(fd, 0) << process.err();
  const std::string line =
      "127.0.0.1 - - [01/Mar/2025:06:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"GPTBot/1.2\"\n";
  // False after a failed or short write, which is what happens once the reader has closed its end.
  auto feed = [&] {
    return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  };
  // One complete line is in the pipe before the signal is sent, so the import has something to
  // read by then.
  ASSERT_TRUE(feed());
  process.signal(SIGINT);
  // Lines keep coming until the reader gives up.
  bool writing = true;
  while (writing && std::chrono::steady_clock::now() < deadline) {
    writing = feed();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(fd);
  // The pipe was closed first, so a reader that is still there meets the end of its input and the
  // wait can finish.
  const auto run = process.wait();
  EXPECT_EQ(run.exit_code, 130) << run.err;
  EXPECT_EQ(run.out, "");
  if (quiet) {
    // With --quiet even the cancel message is dropped, and the exit code 130 alone tells what
    // happened.
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find("cancelled: no data was written\n"), std::string::npos) << run.err;
  }
}

// Both interrupted runs, with and without --quiet, work on the same crawl. The summary at the end
// then shows that neither of them left an import behind.
TEST(LogsInterrupt, AnInterruptedImportWritesNothingAndExits130) {
  quarnel::testing::SiteSpec spec;
  spec.pages = 3;
  ServedSite site(spec);
  DataDir data;
  ASSERT_EQ(data.run({"-q", "crawl", site.url(), "--threads", "1"}).exit_code, 0);
  interrupted_import(data, false);
  interrupted_import(data, true);
  const auto summary = data.run({"logs", "summary", "latest"});
  EXPECT_EQ(summary.exit_code, 0);
  EXPECT_NE(summary.err.find("no server log import in this crawl"), std::string::npos)
      << summary.err;
}

TEST_F(ImportCommands, CrawlWithImportData) {
  quarnel::testing::TempDir dir;
  // One row for the start page and one for /x. rows_read below is 2, whether or not the rows match
  // a crawled page.
  const fs::path file =
      dir.write("clicks.csv", "URL,Clicks\n" + site_->url() + ",5\n" + site_->url("/x") + ",1\n");
  DataDir data;
  const auto run = data.run({"--json", "-q", "crawl", site_->url(), "--threads", "1", "--max-urls",
                             "3", "--import-data", file.string(), "--import-priority-column", "1"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto parsed = core::json::parse(run.out);
  ASSERT_TRUE(parsed.ok() && parsed->is_object()) << run.out;
  const auto* import = parsed->as_object().find("import");
  ASSERT_TRUE(import && import->is_object()) << run.out;
  // No name was given, so the source is the stem of clicks.csv.
  EXPECT_EQ(import->as_object().find("source")->as_string(), "clicks");
  EXPECT_EQ(import->as_object().find("rows_read")->as_unsigned(), 2u);
  // The column number counts from zero: 0 is URL and 1 is Clicks.
  EXPECT_EQ(import->as_object().find("priority_column_name")->as_string(), "Clicks");

  // A file that is not there is refused before the crawl, not found
  // missing after the whole site was fetched.
  const auto crawls_in = [&] {
    // Counts the crawl files by their extension. An equal count before and after a refused command
    // shows that it was refused before a crawl file was made.
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(data.dir / "crawls")) n += entry.path().extension() == ".quarnel";
    return n;
  };
  const std::size_t before = crawls_in();
  const auto failed = data.run({"-q", "crawl", site_->url(), "--threads", "1", "--max-urls", "2",
                                "--import-data", (dir / "missing.csv").string()});
  EXPECT_EQ(failed.exit_code, 1) << failed.err;
  EXPECT_EQ(failed.err, "error: " + (dir / "missing.csv").string() + " does not exist: choose the file to import\n");
  EXPECT_EQ(crawls_in(), before);

  // So is an empty file, and a pipe, which the import's own open would
  // wait on for a writer for good.
  const fs::path empty = dir.write("empty.csv", "");
  const fs::path fifo = dir / "live.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<fs::path, std::string> refused[] = {
      {empty, " has no rows: export the file with one row per URL and import it again"},
      {fifo, " is not a regular file"},
  };
  // The message is compared whole, path first, so the reason has to be the one for this kind of
  // file.
  for (const auto& [path, why] : refused) {
    const auto before_crawl = data.run({"-q", "crawl", site_->url(), "--threads", "1", "--max-urls", "2",
                                        "--import-data", path.string()});
    EXPECT_EQ(before_crawl.exit_code, 1) << before_crawl.err;
    EXPECT_EQ(before_crawl.err, "error: " + path.string() + why + "\n");
    EXPECT_EQ(crawls_in(), before);
  }
}

// An import that fails after the crawl fails the command, as it fails a
// scheduled run, with its reason; the crawl is kept.
TEST_F(ImportCommands, AnImportThatFailsAfterTheCrawlFailsTheCommand) {
  quarnel::testing::TempDir dir;
  // The file exists, is regular and has a row, so it gets past the checks made before the crawl.
  // It holds no URL, neither in its header nor in its row, so the import itself must fail.
  const fs::path file = dir.write("notes.csv", "Note,Words\nnone,here\n");
  DataDir data;
  const auto run = data.run({"--json", "-q", "crawl", site_->url(), "--threads", "1", "--max-urls", "2",
                             "--import-data", file.string()});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("error: import failed: "), std::string::npos) << run.err;
  // Despite exit code 1 the JSON is still printed, with both the error and the id of the finished
  // crawl.
  auto parsed = core::json::parse(run.out);
  ASSERT_TRUE(parsed.ok() && parsed->is_object()) << run.out;
  const auto* error = parsed->as_object().find("error");
  ASSERT_TRUE(error && error->is_string()) << run.out;
  EXPECT_TRUE(error->as_string().starts_with("import failed: ")) << run.out;
  const auto* id = parsed->as_object().find("id");
  ASSERT_TRUE(id && id->is_string()) << run.out;
  // Looking the id up in the list shows that the failed import did not take the crawl with it.
  EXPECT_NE(data.run({"crawls", "list"}).out.find(id->as_string()), std::string::npos);
}

}  // namespace
}  // namespace quarnel::cli
