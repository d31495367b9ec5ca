#include "mcp/server/listing_answers.h"

#include <gtest/gtest.h>

namespace quarnel::mcp {
namespace {

// `next_offset` leads to the next page only when there is one: a client
// paging by it never asks for the same page twice.
TEST(LinksAnswer, NextOffsetOnlyWhenThePageMovedOn) {
  core::Link link;
  link.from = "https://s/";
  link.to = "https://s/a";
  const struct {
    std::uint64_t total;
    std::uint64_t offset;
    std::size_t returned;
    std::optional<std::uint64_t> next;
  } cases[] = {
      {12, 0, 5, 5},
      {12, 10, 2, std::nullopt},
      {12, 0, 0, std::nullopt},  // the rows behind the total could not be read
      {12, 4, 0, std::nullopt},
      {0, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    service::LinkPage page;
    page.total = c.total;
    page.offset = c.offset;
    page.rows.assign(c.returned, link);
    const core::json::Value answer = links_answer("c", "https://s/", "out", page);
    const core::json::Value* next = answer.as_object().find("next_offset");
    ASSERT_TRUE(next);
    if (c.next) {
      EXPECT_EQ(next->as_unsigned(), *c.next) << c.total << " " << c.offset << " " << c.returned;
    } else {
      EXPECT_TRUE(next->is_null()) << c.total << " " << c.offset << " " << c.returned;
    }
  }
}

}  // namespace
}  // namespace quarnel::mcp
