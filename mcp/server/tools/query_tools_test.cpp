/*
 * Runs query_urls through the tool fixture against a small crawled site and compares the answers,
 * member order and error texts included. The first test walks paging, then column choice, then an
 * import into the same crawl, so its check that imported_columns is absent has to come before the
 * import. The second covers the separate answer of the logs tab, and the third an import that
 * matches no page.
 */
#include <gtest/gtest.h>

#include "mcp/server/tools/tool_fixture.h"

namespace quarnel::mcp {
namespace {

namespace json = core::json;
using testing::ToolSite;

// Keeps the order of the members, so comparing the result also checks the column order.
std::vector<std::string> keys_of(const json::Value& row) {
  std::vector<std::string> keys;
  for (const auto& m : row.as_object().members()) keys.push_back(m.key);
  return keys;
}

TEST(QueryUrlsTool, PagesColumnsAndImportedValues) {
  ToolSite f(30);
  const std::string id = f.finished_crawl();
  // The blanks around the id must be trimmed away for the crawl to be found.
  auto first = f.call("query_urls", {{"crawl_id", " " + id + " "}});
  ASSERT_FALSE(first.error) << first.text;
  const std::uint64_t total = first["total"].as_unsigned();
  ASSERT_GE(total, 30u);
  // Without a limit a page holds 50 rows, or fewer when the crawl has fewer.
  EXPECT_EQ(first["returned"].as_unsigned(), std::min<std::uint64_t>(total, 50));
  EXPECT_EQ(keys_of(first["rows"].as_array()[0]),
            (std::vector<std::string>{"url", "status", "indexability", "title", "depth", "inlinks"}));
  EXPECT_FALSE(first.has("imported_columns"));

  // Neither a tab nor a filter: the internal HTML pages, not every internal URL.
  EXPECT_EQ(total, f.call("query_urls", {{"crawl_id", id}, {"filter", "internal.html"}})["total"].as_unsigned());
  EXPECT_LT(total, f.call("query_urls", {{"crawl_id", id}, {"tab", "internal"}})["total"].as_unsigned());
  // A limit of 0 is raised to one row.
  EXPECT_EQ(f.call("query_urls", {{"crawl_id", id}, {"limit", 0}})["returned"].as_unsigned(), 1u);
  // Starts at the last row: total - 1 plus one returned row reaches total, so there is no next
  // offset.
  auto last = f.call("query_urls", {{"crawl_id", id}, {"offset", total - 1}});
  EXPECT_EQ(last["returned"].as_unsigned(), 1u);
  EXPECT_TRUE(last["next_offset"].is_null());
  // An offset past the end is an empty page, not an error.
  auto beyond = f.call("query_urls", {{"crawl_id", id}, {"offset", total + 5}});
  EXPECT_EQ(beyond["returned"].as_unsigned(), 0u);
  EXPECT_TRUE(beyond["rows"].as_array().empty());

  struct Case {
    json::Array columns;
    std::size_t keys;  // of the first row; SIZE_MAX: refused
  };
  // In turn: a repeated name, an empty list, an unknown name beside "all", and a known name in the
  // wrong case.
  const std::vector<Case> cases = {
      {{"title", "url", "title"}, 2}, {{}, 0}, {{"all", "bogus"}, 0}, {{"URL"}, SIZE_MAX}};
  for (const Case& c : cases) {
    auto page = f.call("query_urls", {{"crawl_id", id}, {"columns", c.columns}, {"limit", 1}});
    if (c.keys == SIZE_MAX) {
      EXPECT_TRUE(page.text.starts_with("unknown column 'URL'. Valid columns: id, url, status, ")) << page.text;
      // The list stops at crawled_at, which shows that the last three keys of the row were cut
      // off.
      EXPECT_TRUE(page.text.ends_with(", readability, error_kind, crawled_at")) << page.text;
      continue;
    }
    ASSERT_FALSE(page.error) << page.text;
    const auto keys = keys_of(page["rows"].as_array()[0]);
    // The checks are picked by the number of columns sent, so a new case with 3, 0 or 2 columns
    // would run into the ones below.
    if (c.columns.size() == 3) {
      EXPECT_EQ(keys, (std::vector<std::string>{"title", "url"}));
    }
    if (c.columns.empty()) {
      EXPECT_TRUE(keys.empty());
    }
    if (c.columns.size() == 2) {
      EXPECT_GT(keys.size(), 20u);  // every non-null one of the 42
    }
  }

  // An import: the sources beside the rows, the values on the rows they match.
  const auto csv = f.dir.write("gsc.csv", "URL,clicks\n" + f.server.url("/") + ",42\n");
  ASSERT_TRUE(f.run(f.service.import_data(id, csv, "gsc", {}, {})));
  // An empty search and a blank filter count as not given; otherwise they could narrow the page.
  // The limit is raised so that the home page is more likely to be on it.
  auto imported = f.call("query_urls", {{"crawl_id", id}, {"search", ""}, {"filter", "  "}, {"limit", 200}});
  ASSERT_FALSE(imported.error) << imported.text;
  EXPECT_EQ(json::serialize(imported["imported_columns"]),
            R"([{"source":"gsc","columns":[{"name":"URL","numeric":false},{"name":"clicks","numeric":true}]}])");
  std::size_t with_values = 0;
  for (const auto& row : imported["rows"].as_array()) {
    if (const auto* values = row.as_object().find("imported")) {
      ++with_values;
      // The values are attached after the columns have been picked, hence last.
      EXPECT_EQ(row.as_object().members().back().key, "imported");
      // A value without a number has no `number` member.
      EXPECT_EQ(json::serialize(*values), R"([{"source":"gsc","column":"URL","text":")" + f.server.url("/") +
                                              R"("},{"source":"gsc","column":"clicks","text":"42","number":42.0}])");
    }
  }
  EXPECT_EQ(with_values, 1u);
}

TEST(QueryUrlsTool, TheLogsTabPagesBotHits) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  // The filter is matched without regard to case or outer blanks, and the unknown column is not
  // even looked at on this tab.
  auto logs = f.call("query_urls",
                     {{"crawl_id", id}, {"tab", "logs"}, {"filter", " LOGS.BOT_ERROR "}, {"columns", json::Array{"nope"}}});
  ASSERT_FALSE(logs.error) << logs.text;
  EXPECT_EQ(keys_of(logs.answer), (std::vector<std::string>{"crawl_id", "tab", "filter", "bot", "total", "offset",
                                                             "limit", "next_offset", "counts", "rows", "note"}));
  // The echo is the text as sent, not the parsed filter.
  EXPECT_EQ(logs["filter"].as_string(), " LOGS.BOT_ERROR ");
  EXPECT_TRUE(logs["bot"].is_null());
  // The error names the filter in lower case, unlike the echo in a good answer.
  EXPECT_EQ(f.call("query_urls", {{"crawl_id", id}, {"tab", "logs"}, {"filter", "Foo"}}).text,
            "unknown Bot hits filter 'foo'. Use logs.all, logs.bot_error, logs.hit_not_in_crawl, "
            "logs.hit_despite_robots, logs.indexable_never_hit, hit_by_ai, hit_by_search, bot_redirect or "
            "hit_not_indexable");
  // Tab ids, unlike these filters, are matched with their case.
  EXPECT_TRUE(f.call("query_urls", {{"crawl_id", id}, {"tab", "Internal"}}).text.starts_with("invalid tab 'Internal'"));

  // The bot id is echoed as given and leaves the filter counts alone.
  auto all = f.call("query_urls", {{"crawl_id", id}, {"tab", "logs"}});
  auto one_bot = f.call("query_urls", {{"crawl_id", id}, {"tab", "logs"}, {"bot", ""}, {"filter", "  "}});
  ASSERT_FALSE(one_bot.error) << one_bot.text;
  // An empty bot id comes back as an empty string, whereas an absent one is null.
  EXPECT_EQ(one_bot["bot"].as_string(), "");
  EXPECT_EQ(one_bot["filter"].as_string(), "  ");
  EXPECT_EQ(json::serialize(one_bot["counts"]), json::serialize(all["counts"]));
}

TEST(QueryUrlsTool, ImportSourcesShowEvenWhenNoRowOfThePageMatches) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  // The URL lies outside the crawled site, so the import has a source and columns but no value for
  // a page.
  const auto csv = f.dir.write("other.csv", "URL,clicks\nhttps://elsewhere.test/,1\n");
  ASSERT_TRUE(f.run(f.service.import_data(id, csv, "other", {}, {})));
  auto page = f.call("query_urls", {{"crawl_id", id}, {"limit", 200}});
  ASSERT_FALSE(page.error) << page.text;
  EXPECT_EQ(page["imported_columns"].as_array().size(), 1u);
  for (const auto& row : page["rows"].as_array()) EXPECT_FALSE(row.as_object().contains("imported"));
}

}  // namespace
}  // namespace quarnel::mcp
