#include <sqlite3.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mcp/server/tools/tool_fixture.h"
#include "service/crawls/dormant_crawls.h"
#include "testing/eventually.h"

namespace quarnel::mcp {
namespace {

namespace json = core::json;
using testing::kConflictHint;
using testing::kNotFoundHint;
using testing::ToolSite;

TEST(StartCrawlTool, RefusalsComeInStepOrderAndStartNothing) {
  ToolSite f;
  struct Case {
    json::Object arguments;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, "give `url`, `urls` or `list_file` (or a `profile` that has start_urls)"},
      {{{"threads", 0}}, "give `url`, `urls` or `list_file` (or a `profile` that has start_urls)"},
      // The service's limits, whether the field or `overrides` sets them.
      {{{"url", "s.test"}, {"threads", 0}}, "threads must be at least 1"},
      {{{"url", "s.test"}, {"threads", 513}}, "threads must be at most 512 (got 513)"},
      {{{"url", "s.test"}, {"overrides", json::Object{{"threads", 1000}}}}, "threads must be at most 512 (got 1000)"},
      {{{"url", "s.test"}, {"overrides", json::Object{{"threads", 0}}}}, "threads must be at least 1"},
      {{{"url", "s.test"}, {"overrides", json::Object{{"max_rps", 0}}}},
       "max_rps must be more than 0 and at most 1000000000 (got 0); leave it out for no cap"},
      {{{"url", "s.test"}, {"overrides", json::Object{{"max_rps", -1.5}}}},
       "max_rps must be more than 0 and at most 1000000000 (got -1.5); leave it out for no cap"},
      {{{"url", "s.test"}, {"urls", json::Array{"a.test", "ftp://b.test/"}}},
       "'ftp://b.test/' is not an http(s) URL"},
      {{{"url", "   "}}, "empty URL"},
      {{{"url", "ftp://x.test/"}, {"overrides", json::Object{{"Threads", 2}}}},
       "unknown CrawlConfig field(s): Threads. Valid fields: "},
      {{{"url", "s.test"}, {"profile", "no such profile"}}, "not found: "},
      // A list file is read only from the import folder, and none is set.
      {{{"list_file", (f.dir / "list.txt").string()}},
       "list_file: files are read only from the import folder, and none is set"},
  };
  for (const Case& c : cases) {
    auto result = f.call("start_crawl", c.arguments);
    EXPECT_TRUE(result.error) << result.text;
    EXPECT_TRUE(result.text.starts_with(c.text)) << result.text;
  }
  EXPECT_TRUE(f.service.open_crawl_ids().empty());
}

// A configuration's start URLs are read as typed in either mode.
TEST(StartCrawlTool, OverridesStartUrlsAreReadAsTypedInEitherMode) {
  ToolSite f;
  for (const char* mode : {"list", "site"}) {
    auto refused = f.call("start_crawl", {{"overrides", json::Object{{"mode", mode},
                                                                     {"start_urls", json::Array{"http:s.test/x"}}}}});
    EXPECT_TRUE(refused.error) << mode << ": " << refused.text;
    EXPECT_THAT(refused.text, ::testing::HasSubstr("'http:s.test/x' is not an http(s) URL")) << mode;
  }
  EXPECT_TRUE(f.service.open_crawl_ids().empty());
}

TEST(StartCrawlTool, TheAnswerNamesTheStartUrlsAsTheCrawlReadThem) {
  ToolSite f;
  const std::string typed = f.server.url("/").substr(std::string_view("http:").size());  // "//127.0.0.1:P/"
  auto started = f.call("start_crawl", {{"overrides", json::Object{{"start_urls", json::Array{typed}}}}});
  ASSERT_FALSE(started.error) << started.text;
  EXPECT_EQ(started["start_urls"].as_array().front().as_string(), "https:" + typed);
  (void)f.call("crawl_status", {{"crawl_id", started["crawl_id"].as_string()}, {"wait_seconds", 60}});
  // A list file's lines are the crawl's, never the answer's.
  ASSERT_TRUE(f.service.modify_settings([&](service::Settings& s) { s.mcp.import_dir = f.dir.path().string(); }));
  f.dir.write("list.txt", f.server.url("/") + "\n");
  auto listed = f.call("start_crawl", {{"list_file", (f.dir / "list.txt").string()}});
  ASSERT_FALSE(listed.error) << listed.text;
  EXPECT_TRUE(listed["start_urls"].as_array().empty()) << listed.text;
  (void)f.call("crawl_status", {{"crawl_id", listed["crawl_id"].as_string()}, {"wait_seconds", 60}});
}

TEST(StartCrawlTool, AnswersAtOnceAndTheStatusFollowsTheCrawl) {
  ToolSite f;
  auto started = f.call("start_crawl", {{"url", f.server.url("/")}, {"threads", 2}, {"user_agent", "  "}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string id = started["crawl_id"].as_string();
  EXPECT_EQ(started.text, R"({"crawl_id":")" + id + R"(","state":"running","mode":"site","start_urls":[")" +
                              f.server.url("/") +
                              R"("],"max_urls":10000,"next":"crawl_status {crawl_id, wait_seconds: 30} until state )"
                              R"(is finished, stopped or failed, then list_issues"})");
  auto status = f.call("crawl_status", {{"crawl_id", "  " + id + " "}, {"wait_seconds", 500}});
  ASSERT_FALSE(status.error) << status.text;
  EXPECT_EQ(status["state"].as_string(), "finished");
  EXPECT_GE(status["crawled"].as_unsigned(), 12u);  // the pages and their resources
  EXPECT_EQ(status["hint"].as_string(), "done: list_issues, query_urls, export");

  // A finished crawl is neither paused nor stopped nor resumed.
  EXPECT_EQ(f.call("pause_crawl", {{"crawl_id", id}}).text,
            "conflict: crawl '" + id + "' is not running." + kConflictHint);
  EXPECT_EQ(f.call("stop_crawl", {{"crawl_id", id}}).text,
            "conflict: crawl '" + id + "' is not running." + kConflictHint);
  EXPECT_EQ(f.call("resume_crawl", {{"crawl_id", id}, {"path", "/nowhere"}}).text,
            "conflict: the crawl is complete: nothing to resume." + kConflictHint);
  EXPECT_EQ(f.call("resume_crawl").text, "give `crawl_id` or `path`");

  auto analysed = f.call("run_analysis", {{"crawl_id", " " + id}});
  ASSERT_FALSE(analysed.error) << analysed.text;
  EXPECT_EQ(analysed["state"].as_string(), "finished");
  EXPECT_EQ(analysed["needs_analysis"].as_bool(), false);
  // Analysed again by the engine that crawled it: the run's figures stay.
  EXPECT_EQ(analysed["crawled"].as_unsigned(), status["crawled"].as_unsigned());
}

TEST(StartCrawlTool, LimitsAndUnknownCrawls) {
  ToolSite f;
  // A limit of 0 URLs is refused as the console and a profile's start refuse
  // it: neither a crawl of nothing nor one without a limit.
  const std::string no_url = "max_urls must be at least 1 (got 0): a crawl limited to 0 URLs fetches nothing";
  auto zero = f.call("start_crawl", {{"url", f.server.url("/")}, {"max_urls", 0}, {"threads", 1}});
  EXPECT_TRUE(zero.error);
  EXPECT_TRUE(zero.text.starts_with(no_url)) << zero.text;
  auto zero_override = f.call("start_crawl", {{"url", f.server.url("/")}, {"overrides", json::Object{{"max_urls", 0}}}});
  EXPECT_TRUE(zero_override.error);
  EXPECT_TRUE(zero_override.text.starts_with(no_url)) << zero_override.text;
  EXPECT_TRUE(f.service.open_crawl_ids().empty());
  auto defaulted = f.call("start_crawl", {{"url", f.server.url("/")}, {"threads", 1}});
  ASSERT_FALSE(defaulted.error) << defaulted.text;
  EXPECT_EQ(defaulted["max_urls"].as_unsigned(), 10000u);
  const std::string id = defaulted["crawl_id"].as_string();
  ASSERT_TRUE(f.run(f.service.wait_for_crawl(id)));
  auto capped = f.call("start_crawl", {{"url", f.server.url("/")},
                                       {"overrides", json::Object{{"max_urls", 5}}},
                                       {"max_urls", 7}});
  ASSERT_FALSE(capped.error) << capped.text;
  EXPECT_EQ(capped["max_urls"].as_unsigned(), 7u);
  ASSERT_TRUE(f.run(f.service.wait_for_crawl(capped["crawl_id"].as_string())));

  for (const char* tool : {"crawl_status", "pause_crawl", "stop_crawl", "resume_crawl", "run_analysis"}) {
    EXPECT_EQ(f.call(tool, {{"crawl_id", " nope "}}).text,
              "not found: crawl 'nope' is not open (use open_crawl with its path)." + kNotFoundHint)
        << tool;
  }
  // By path: the file's crawl is opened and resumed under its registered id.
  auto closed = f.run(f.service.close_crawl(id));
  ASSERT_TRUE(closed);
  auto by_path = f.call("resume_crawl", {{"path", closed->string()}});
  EXPECT_EQ(by_path.text, "conflict: the crawl is complete: nothing to resume." + kConflictHint);
  EXPECT_EQ(f.service.open_crawl_ids().size(), 2u);
}

TEST(SerpPreviewTool, APageIsLookedUpByItsExactUrl) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  // The home page is a prefix of every URL of the site: found exactly.
  auto home = f.call("serp_preview", {{"crawl_id", id}, {"page_url", f.server.url("/")}});
  ASSERT_FALSE(home.error) << home.text;
  EXPECT_FALSE(home["title"].as_string().empty());
  EXPECT_NE(home["display_url"].as_string().find("127.0.0.1"), std::string::npos);
  const auto& keys = home.answer.as_object().members();
  ASSERT_EQ(keys.size(), 7u);
  EXPECT_EQ(keys[0].key, "title");
  EXPECT_EQ(keys[6].key, "display_url");

  auto given = f.call("serp_preview", {{"crawl_id", id}, {"page_url", f.server.url("/")}, {"title", "Mine"}});
  EXPECT_EQ(given["title"].as_string(), "Mine");
  EXPECT_EQ(given["description"].as_string(), home["description"].as_string());
  // The empty text is a title given, not one left out.
  auto emptied = f.call("serp_preview", {{"crawl_id", id}, {"page_url", f.server.url("/")}, {"title", ""}});
  ASSERT_FALSE(emptied.error) << emptied.text;
  EXPECT_EQ(emptied["title"].as_string(), "");
  EXPECT_EQ(emptied["description"].as_string(), home["description"].as_string());
  auto bare = f.call("serp_preview", {{"title", ""}});
  ASSERT_FALSE(bare.error) << bare.text;
  EXPECT_EQ(bare["title"].as_string(), "");

  // The home page's URL written without its slash is that URL, as the crawl
  // reads it; a URL the crawl does not have is not found.
  const std::string no_slash = f.server.url("/").substr(0, f.server.url("/").size() - 1);
  EXPECT_EQ(f.call("serp_preview", {{"crawl_id", id}, {"page_url", no_slash}}).text, home.text);
  const std::string missing = f.server.url("/no-such-page");
  EXPECT_EQ(f.call("serp_preview", {{"crawl_id", id}, {"page_url", missing}}).text,
            missing + " is not in crawl " + id);
  EXPECT_EQ(f.call("serp_preview", {{"crawl_id", id}}).text,
            "give `title` and/or `description`, or `crawl_id` + `page_url`");
  auto only_title = f.call("serp_preview", {{"title", "A title"}});
  ASSERT_FALSE(only_title.error);
  EXPECT_EQ(only_title["description"].as_string(), "");
  EXPECT_TRUE(f.call("serp_preview", {{"crawl_id", "gone"}, {"page_url", "x"}}).text.starts_with("not found: "));
  // Always the default pixel budgets.
  auto wide = f.call("serp_preview", {{"title", std::string(200, 'W')}});
  EXPECT_TRUE(wide["title_truncated"].as_bool());
}

TEST(SerpPreviewTool, AnExternalUrlOfTheCrawlIsNoPageOfIt) {
  ToolSite f;
  core::CrawlConfig config;
  config.start_urls = {"https://s.test/"};
  auto file = service::testing::make_crawl_file(f.dir / "hand.quarnel", config,
                                                {{"https://s.test/"}, {"https://other.test/", 200, false}});
  ASSERT_TRUE(file->close());
  const std::string id = *f.run(f.service.open_crawl(f.dir / "hand.quarnel"));
  EXPECT_EQ(f.call("serp_preview", {{"crawl_id", id}, {"page_url", "https://other.test/"}, {"title", "T"}}).text,
            "https://other.test/ is not in crawl " + id);
  auto internal = f.call("serp_preview", {{"crawl_id", id}, {"page_url", "https://s.test/"}, {"title", "T"}});
  ASSERT_FALSE(internal.error) << internal.text;
  EXPECT_EQ(internal["title"].as_string(), "T");
}

}  // namespace
}  // namespace quarnel::mcp

namespace quarnel::mcp {
namespace {

using testing::ToolResult;
using testing::ToolSite;

// The files of crawls this process has open beside the crawl files
// themselves: the logs, shared memory and plug-in stores of open SQLite
// connections. (The run lock keeps a descriptor of each crawl file it
// tested, on purpose; those are not counted.)
std::size_t crawl_side_descriptors() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (!ec && target.find("/crawls/") != std::string::npos && !target.ends_with(".quarnel")) ++count;
  }
  return count;
}

// Every descriptor this process has in the crawls folder, on the crawl
// files themselves too.
std::size_t crawl_descriptors() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (!ec && target.find("/crawls/") != std::string::npos) ++count;
  }
  return count;
}

// Thirty crawls leave a long-lived server's descriptors level: a crawl let
// go closes its files, and what was kept on them for lock tests goes too.
TEST(StartCrawlTool, ThirtyCrawlsLeaveTheServersDescriptorsLevel) {
  ToolSite f(2);
  std::vector<std::size_t> counts;
  for (int n = 0; n < 30; ++n) {
    (void)f.finished_crawl();
    ASSERT_TRUE(quarnel::testing::eventually(
        [&] { return f.service.open_crawls().size() <= service::kIdleCrawlsLeftOpen; }));
    counts.push_back(crawl_descriptors());
  }
  EXPECT_TRUE(quarnel::testing::eventually([&] { return crawl_descriptors() <= counts[1]; }))
      << "descriptors grew from " << counts[1] << " to " << crawl_descriptors();
}

// A long-lived server holds no more crawls than the last it used, whatever
// number it ran: an ended crawl that nothing uses is let go, and a later call
// that names it opens it again, answering as it did.
TEST(StartCrawlTool, CrawlAfterCrawlTheServerHoldsNoMoreThanTheLast) {
  ToolSite f;
  constexpr int kCrawls = 8;
  std::vector<std::string> ids;
  std::vector<std::size_t> descriptors;
  std::vector<std::int64_t> sqlite_bytes;
  ToolResult first_status, first_issues;
  for (int n = 0; n < kCrawls; ++n) {
    ids.push_back(f.finished_crawl());
    if (n == 0) {
      first_status = f.call("crawl_status", {{"crawl_id", ids[0]}});
      first_issues = f.call("list_issues", {{"crawl_id", ids[0]}});
      ASSERT_FALSE(first_status.error || first_issues.error) << first_status.text << first_issues.text;
    }
    ASSERT_TRUE(quarnel::testing::eventually(
        [&] { return f.service.open_crawls().size() <= service::kIdleCrawlsLeftOpen; }))
        << "after crawl " << n + 1 << ": " << f.service.open_crawls().size() << " crawls in memory";
    descriptors.push_back(crawl_side_descriptors());
    sqlite_bytes.push_back(sqlite3_memory_used());
  }
  // Level from the second crawl on (the first one's end has nothing to let go).
  // An ended crawl's last reader may close its files a moment after the
  // crawl is let go: the count comes back to that level, it does not grow.
  EXPECT_TRUE(quarnel::testing::eventually([&] { return crawl_side_descriptors() <= descriptors[1]; }))
      << "open files grew from " << descriptors[1] << " to " << crawl_side_descriptors();
  EXPECT_LT(sqlite_bytes.back(), sqlite_bytes[1] + sqlite_bytes[1] / 2) << "SQLite memory grew from " << sqlite_bytes[1];

  // Every crawl is still open to callers; the first answers as it did.
  EXPECT_EQ(f.service.open_crawl_ids().size(), static_cast<std::size_t>(kCrawls));
  EXPECT_EQ(f.call("crawl_status", {{"crawl_id", ids[0]}}).text, first_status.text);
  EXPECT_EQ(f.call("list_issues", {{"crawl_id", ids[0]}}).text, first_issues.text);
  auto listed = f.call("list_crawls", {{"limit", 200}});
  ASSERT_FALSE(listed.error) << listed.text;
  std::size_t open = 0;
  for (const auto& entry : listed["crawls"].as_array()) open += entry.as_object().find("open")->as_bool();
  EXPECT_EQ(open, static_cast<std::size_t>(kCrawls)) << listed.text;
  // Opened by its path, the file is the crawl of that id.
  auto by_path = f.call("open_crawl", {{"path", first_status["file"].as_string()}});
  EXPECT_EQ(by_path["crawl_id"].as_string(), ids[0]) << by_path.text;
  EXPECT_TRUE(quarnel::testing::eventually(
      [&] { return f.service.open_crawls().size() <= service::kIdleCrawlsLeftOpen; }));
}

}  // namespace
}  // namespace quarnel::mcp
