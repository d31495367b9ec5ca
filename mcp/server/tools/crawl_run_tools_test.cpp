#include <gtest/gtest.h>

#include "mcp/server/tools/tool_fixture.h"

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
      {{{"url", "s.test"}, {"threads", 0}}, "threads must be between 1 and 64"},
      {{{"url", "s.test"}, {"threads", 65}}, "threads must be between 1 and 64"},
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

TEST(StartCrawlTool, AnswersAtOnceAndTheStatusFollowsTheCrawl) {
  ToolSite f;
  auto started = f.call("start_crawl", {{"url", f.server.url("/")}, {"threads", 2}, {"user_agent", "  "}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string id = started["crawl_id"].as_string();
  EXPECT_EQ(started.text, R"({"crawl_id":")" + id + R"(","state":"running","mode":"site","start_urls":[")" +
                              f.server.url("/") +
                              R"("],"max_urls":10000,"next":"crawl_status {crawl_id, wait_seconds: 30} until state )"
                              R"(is finished, then list_issues"})");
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
  auto unlimited = f.call("start_crawl", {{"url", f.server.url("/")}, {"max_urls", 0}, {"threads", 1}});
  ASSERT_FALSE(unlimited.error) << unlimited.text;
  EXPECT_TRUE(unlimited["max_urls"].is_null());
  const std::string id = unlimited["crawl_id"].as_string();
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

  const std::string no_slash = f.server.url("/").substr(0, f.server.url("/").size() - 1);
  EXPECT_EQ(f.call("serp_preview", {{"crawl_id", id}, {"page_url", no_slash}}).text,
            no_slash + " is not in crawl " + id);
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
