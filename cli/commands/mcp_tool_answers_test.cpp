// Every tool of `quarnel-cli mcp`, called by the reference SDK client on a
// crawl of the sample site, answers what its golden file in
// mcp/testdata/tool_answers/<tool>.json holds. Each answer is read by
// Python's json with repeated keys refused; what varies between runs (ports,
// times, durations, temporary paths, timing-dependent sizes) is replaced by
// placeholders first (mcp/testdata/tool_answers.py says which).
//
// After changing a tool, regenerate its golden and read the difference:
//   QUARNEL_UPDATE_GOLDEN=1 ctest --test-dir build/dev -R McpToolAnswers
// A tool added to tools/list without a golden, or a golden of a tool that
// is gone, fails the test; the calls themselves are in
// mcp/testdata/sdk_tool_calls.cjs.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "cli/testing/crawled_site.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"

namespace quarnel::cli {
namespace {
namespace fs = std::filesystem;

// A site that accepts connections and never answers: a crawl or a mirror of
// it stays running until it is paused, stopped or cancelled.
quarnel::testing::Response never_answers() {
  quarnel::testing::Response response = quarnel::testing::Response::html("<html></html>");
  response.header_delay = std::chrono::minutes(10);
  return response;
}

TEST(McpToolAnswers, EveryToolOnTheSampleCrawlMatchesItsGolden) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("node") &&
                           quarnel::testing::npm_module_available("@modelcontextprotocol/sdk"),
                       "@modelcontextprotocol/sdk", quarnel::testing::npm_install("@modelcontextprotocol/sdk@1.32.3"));
  testing::CrawledSite crawled(quarnel::testing::demo_site_spec());
  ASSERT_EQ(crawled.crawl.exit_code, 0) << crawled.crawl.err;
  const fs::path data = crawled.data.dir.path();
  const std::string site = crawled.site.url("/");

  // The import folder, set as the desktop's Settings > MCP does, with a data
  // file of two crawled URLs and one the crawl never saw, and a server log.
  const fs::path imports = data / "imports";
  fs::create_directories(imports);
  std::ofstream(imports / "clicks.csv") << "url,clicks,impressions\n"
                                        << site << ",12,340\n"
                                        << crawled.site.url("/s0/p1.html") << ",3,90\n"
                                        << "https://elsewhere.example/,1,1\n";
  std::ofstream(imports / "access.log")
      << "66.249.66.1 - - [18/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 5120 \"-\" "
         "\"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)\"\n"
      << "66.249.66.1 - - [18/Dec/2026:10:00:05 +0000] \"GET /s0/p1.html HTTP/1.1\" 200 4096 \"-\" "
         "\"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)\"\n"
      << "66.249.66.2 - - [19/Dec/2026:11:30:00 +0000] \"GET /gone/p9.html HTTP/1.1\" 404 210 \"-\" "
         "\"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)\"\n"
      << "203.0.113.9 - - [19/Dec/2026:12:00:00 +0000] \"GET / HTTP/1.1\" 200 5120 \"-\" \"Mozilla/5.0\"\n";
  std::ofstream(data / "settings.json", std::ios::trunc)
      << R"({"cli":{"enabled":true},"mcp":{"import_dir":")" << imports.string() << "\"}}";

  quarnel::testing::FixtureServer stalling;
  stalling.set_fallback([](const quarnel::testing::Request&) { return never_answers(); });

  setenv("NODE_PATH", quarnel::testing::npm_global_modules().c_str(), 1);
  const std::string calls = quarnel::testing::oracle_output(
      {"node", std::string(QUARNEL_SOURCE_DIR) + "/mcp/testdata/sdk_tool_calls.cjs", QUARNEL_CLI_PATH,
       data.string(), site, stalling.url("/"), imports.string()});
  ASSERT_FALSE(calls.empty());
  // Opening and resuming a look-alike crawl file wrote nothing in or beside it.
  EXPECT_EQ(testing::read_whole(data / "crawls/lookalike.quarnel"), "not a crawl\n");
  for (const char* side : {"lookalike.quarnel-wal", "lookalike.quarnel-shm", "lookalike.quarnel-journal"}) {
    EXPECT_FALSE(fs::exists(data / "crawls" / side)) << side;
  }
  const fs::path transcript = crawled.site.dir.write("calls.jsonl", calls);

  const char* update = std::getenv("QUARNEL_UPDATE_GOLDEN");
  const std::string report = quarnel::testing::oracle_output(
      {quarnel::testing::kDebianPython, std::string(QUARNEL_SOURCE_DIR) + "/mcp/testdata/tool_answers.py",
       transcript.string(), std::string(QUARNEL_SOURCE_DIR) + "/mcp/testdata/tool_answers",
       update && std::string(update) == "1" ? "update" : "check", "<data>=" + data.string(),
       "<site>=" + crawled.site.server.host(), "<stalling>=" + stalling.host()});
  EXPECT_NE(report.find("tools answered as their goldens"), std::string::npos) << report;
}

}  // namespace
}  // namespace quarnel::cli
