#include "app/screens/crawl/table/row_cache.h"

#include <gtest/gtest.h>

namespace quarnel::app::screens {
namespace {

std::vector<int> rows_from(std::uint64_t start, std::uint64_t end) {
  std::vector<int> out;
  for (std::uint64_t i = start; i < end; ++i) out.push_back(static_cast<int>(i));
  return out;
}

TEST(RowCache, PageWindowAroundTheRowsOnScreen) {
  struct Case {
    std::uint64_t total, a, b;
    std::optional<RowRange> asked;
  };
  const Case cases[] = {
      {100, 0, 20, RowRange{0, 100}},            // the whole small result
      {1'000'000, 5000, 5030, RowRange{4960, 5120}},  // 40 before, at least 160 rows
      {1'000'000, 10, 10, std::nullopt},         // nothing on screen
      {0, 0, 20, std::nullopt},                  // no rows at all
      {1'000'000, 0, 300, RowRange{0, 340}},     // a tall view gets its margin after too
  };
  for (const Case& c : cases) {
    RowCache<int> cache;
    cache.set_total(c.total);
    EXPECT_EQ(cache.request_for(c.a, c.b), c.asked) << c.a << ".." << c.b;
  }
}

TEST(RowCache, CachedOrPendingRowsAreNotAskedForAgain) {
  RowCache<int> cache;
  cache.set_total(10'000);
  const auto first = cache.request_for(100, 130);
  ASSERT_EQ(first, (RowRange{60, 220}));
  // Scrolling inside the pending page asks for nothing more, up to a window
  // whose margins end exactly at the pending page's edges.
  EXPECT_FALSE(cache.request_for(105, 135));
  EXPECT_FALSE(cache.request_for(100, 180));
  EXPECT_EQ(cache.pending(), first);
  ASSERT_TRUE(cache.merge(cache.generation(), *first, rows_from(first->start, first->end), 10'000));
  EXPECT_FALSE(cache.pending());
  EXPECT_FALSE(cache.request_for(100, 130));
  EXPECT_FALSE(cache.request_for(110, 140));
  // Rows before the cached page are asked for with their margin.
  EXPECT_EQ(cache.request_for(80, 110), (RowRange{40, 200}));
  // Past the cached page: a new request.
  EXPECT_TRUE(cache.request_for(300, 330));
}

TEST(RowCache, AnswersOfAnOlderGenerationAreDropped) {
  RowCache<int> cache;
  cache.set_total(1000);
  const auto asked = cache.request_for(0, 30);
  const std::uint64_t old_generation = cache.generation();
  cache.reset(true);  // a reload while the page is on its way
  EXPECT_FALSE(cache.merge(old_generation, *asked, rows_from(0, 160), 1000));
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.total(), 1000u);
  // A reload that keeps rows keeps them; one that does not empties the cache.
  ASSERT_TRUE(cache.merge(cache.generation(), RowRange{0, 160}, rows_from(0, 160), 1000));
  cache.reset(true);
  EXPECT_EQ(cache.size(), 160u);
  cache.reset(false);
  EXPECT_EQ(cache.size(), 0u);
}

TEST(RowCache, AFailedPageKeepsRowsAndMayBeAskedAgain) {
  RowCache<int> cache;
  cache.set_total(1000);
  ASSERT_TRUE(cache.merge(cache.generation(), RowRange{0, 160}, rows_from(0, 160), 1000));
  const auto asked = cache.request_for(500, 530);
  ASSERT_TRUE(asked);
  EXPECT_TRUE(cache.merge_failure(cache.generation()));
  EXPECT_EQ(cache.size(), 160u);
  EXPECT_EQ(cache.request_for(500, 530), asked);
}

TEST(RowCache, StaysBoundedAroundTheLastPage) {
  RowCache<int> cache;
  cache.set_total(1'000'000);
  // Pages far apart: 25 of them stay (4,000 rows); the 26th shrinks the cache.
  for (std::uint64_t page = 0; page < 25; ++page) {
    const std::uint64_t start = page * 10'000;
    ASSERT_TRUE(cache.merge(cache.generation(), RowRange{start, start + 160}, rows_from(start, start + 160), 1'000'000));
  }
  EXPECT_EQ(cache.size(), 4000u);
  ASSERT_TRUE(cache.merge(cache.generation(), RowRange{241'000, 241'160}, rows_from(241'000, 241'160), 1'000'000));
  // Left: the page itself and the page at 240,000, within 2,000 before it.
  EXPECT_EQ(cache.size(), 320u);
  for (const auto& [index, row] : cache.rows()) {
    EXPECT_GE(index + kCacheKeep, 241'000u);
    EXPECT_LT(index, 241'160u + kCacheKeep);
  }
  EXPECT_EQ(*cache.row(241'000), 241'000);
}

}  // namespace
}  // namespace quarnel::app::screens
