#include <gtest/gtest.h>

#include "mcp/server/tools/tool_fixture.h"

namespace quarnel::mcp {
namespace {

using testing::ToolSite;

TEST(CardTools, ListCardsPagesTheRowsUnderAFilter) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  EXPECT_EQ(f.call("list_cards", {{"crawl_id", id}, {"filter", "Products"}, {"kind", "x"}}).text,
            "unknown filter `Products`: use all, products, pages, incomplete, proposals, feed_ready or not_found");
  EXPECT_EQ(f.call("list_cards", {{"crawl_id", id}, {"kind", "x"}}).text, "unknown kind `x`: use product or page");
  ASSERT_TRUE(f.run(f.service.build_cards(id)));
  auto all = f.call("list_cards", {{"crawl_id", " " + id}, {"limit", 0}});
  ASSERT_FALSE(all.error) << all.text;
  EXPECT_GT(all["total"].as_unsigned(), 1u);
  EXPECT_EQ(all["returned"].as_unsigned(), 1u);
  EXPECT_EQ(all["next_offset"].as_unsigned(), 1u);
  const auto& card = all["cards"].as_array()[0].as_object();
  EXPECT_EQ(card.members().front().key, "url");
  EXPECT_EQ(card.members().back().key, "feed_ready");
  auto products = f.call("list_cards", {{"crawl_id", id}, {"filter", "products"}});
  ASSERT_FALSE(products.error) << products.text;
  for (const auto& row : products["cards"].as_array()) EXPECT_EQ(row.as_object().find("kind")->as_string(), "product");
}

}  // namespace
}  // namespace quarnel::mcp
