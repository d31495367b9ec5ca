#include <gtest/gtest.h>

#include "mcp/server/tools/tool_fixture.h"

namespace quarnel::mcp {
namespace {

namespace json = core::json;
using testing::ToolSite;

TEST(UrlDetailTools, OneBoundedAnswerPerUrl) {
  ToolSite f(30);
  const std::string id = f.finished_crawl();
  const std::string home = f.server.url("/");
  auto details = f.call("get_url_details", {{"crawl_id", id}, {"url", " " + home}});
  ASSERT_FALSE(details.error) << details.text;
  EXPECT_EQ(details["url"].as_string(), " " + home);  // echoed as given
  std::vector<std::string> keys;
  for (const auto& m : details.answer.as_object().members()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"crawl_id", "url", "row", "record", "page_links_in_record", "issues",
                                            "imported", "inlinks", "outlinks", "plugin_columns"}));
  EXPECT_TRUE(details["page_links_in_record"].is_number());  // stored records keep their links in the link table
  const auto& outlinks = details["outlinks"].as_object();
  EXPECT_EQ(outlinks.find("sample")->as_array().size(), 10u);
  EXPECT_GT(outlinks.find("total")->as_unsigned(), 10u);
  const auto& fetch = details["record"].as_object().find("fetch")->as_object();
  EXPECT_TRUE(fetch.find("body")->as_array().empty());
  EXPECT_FALSE(fetch.contains("rendered_html"));
  EXPECT_TRUE(f.call("get_url_details", {{"crawl_id", id}, {"url", home}, {"link_sample", 0}})["outlinks"]
                  .as_object()
                  .find("sample")
                  ->as_array()
                  .empty());
  EXPECT_TRUE(f.call("get_url_details", {{"crawl_id", id}, {"url", home + "nope"}})
                  .text.starts_with("not found: " + home + "nope is not in this crawl."));

  auto out = f.call("get_outlinks", {{"crawl_id", id}, {"url", home}, {"limit", 3}});
  ASSERT_FALSE(out.error) << out.text;
  EXPECT_EQ(out["direction"].as_string(), "out");
  EXPECT_EQ(out["returned"].as_unsigned(), 3u);
  EXPECT_EQ(out["next_offset"].as_unsigned(), 3u);
  const std::uint64_t total = out["total"].as_unsigned();
  auto last = f.call("get_outlinks", {{"crawl_id", id}, {"url", home}, {"offset", total - 1}});
  EXPECT_EQ(last["returned"].as_unsigned(), 1u);
  EXPECT_TRUE(last["next_offset"].is_null());  // kept as null: the answer is not trimmed
  auto unknown = f.call("get_inlinks", {{"crawl_id", id}, {"url", "https://elsewhere.test/"}});
  EXPECT_EQ(unknown.text, R"({"crawl_id":")" + id +
                              R"(","url":"https://elsewhere.test/","direction":"in","total":0,"offset":0,"returned":0,)"
                              R"("next_offset":null,"links":[]})");
}

}  // namespace
}  // namespace quarnel::mcp
