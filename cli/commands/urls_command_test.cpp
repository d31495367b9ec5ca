// `urls` on a real crawl of a loopback site: what its table says of a page
// the crawl read only in part.
#include <gtest/gtest.h>

#include <string>

#include "cli/testing/cli_run.h"
#include "core/records/page_data.h"
#include "testing/fixture_server.h"

namespace quarnel::cli {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using testing::DataDir;

// A page cut for its size shows the words of the part read, marked as cut;
// a whole page's count has no mark.
TEST(UrlsCommand, ACutPageWordCountIsMarked) {
  FixtureServer server;
  std::string words;
  for (int i = 0; i < 2000; ++i) words += "word ";
  server.serve("/", Response::html(R"(<html><head><title>Home</title></head><body><p>a few words here</p>)"
                                   R"(<a href="/long">long</a></body></html>)"));
  server.serve("/long", Response::html("<html><head><title>Long</title></head><body><p>" + words + "</p></body></html>"));
  DataDir data;
  const auto config = data.dir.write("config.json", R"({"max_page_bytes":4096})");
  const auto crawl = data.run({"-q", "crawl", server.url("/"), "--threads", "1", "--config", config.string()});
  ASSERT_EQ(crawl.exit_code, 0) << crawl.err;
  const auto table = data.run({"urls", "latest", "--sort", "address"});
  ASSERT_EQ(table.exit_code, 0) << table.err;
  const std::string mark(core::kExtractionCutMark);
  const auto line_of = [&](const std::string& url) {
    const std::size_t at = table.out.find(url + " ");
    return at == std::string::npos ? std::string() : table.out.substr(at, table.out.find('\n', at) - at);
  };
  EXPECT_NE(line_of(server.url("/long")).find(mark), std::string::npos) << table.out;
  EXPECT_EQ(line_of(server.url("/")).find(mark), std::string::npos) << table.out;
}

}  // namespace
}  // namespace quarnel::cli
