/*
 * Drives CardRowCache the way a table does: reset installs a list with its first rows and total,
 * load_rows answers with a page request or nothing, and store_page hands back the answer to that
 * request. The two helpers build rows whose URL carries their position, so a row found in the
 * wrong place shows in its text.
 */
#include "app/screens/ai_pages/card_row_cache.h"

#include <gtest/gtest.h>

namespace quarnel::app::ai_pages {
namespace {

std::vector<core::CardRow> rows(std::uint64_t from, std::uint64_t count) {
  std::vector<core::CardRow> out;
  for (std::uint64_t i = from; i < from + count; ++i) {
    core::CardRow row;
    row.url = "https://shop.example/" + std::to_string(i);
    out.push_back(row);
  }
  return out;
}

store::CardPage page(std::uint64_t from, std::uint64_t count, std::uint64_t total) {
  store::CardPage p;
  p.rows = rows(from, count);
  p.total = total;
  p.offset = from;
  return p;
}

TEST(CardRowCache, FetchesPagesAroundTheRowsOnScreenOnce) {
  CardRowCache cache;
  store::CardQuery query;
  query.filter = store::CardFilter::products;
  cache.reset(rows(0, 160), query, 10000);
  EXPECT_EQ(cache.load_rows(0, 30), std::nullopt) << "the first page holds them";
  // The range starts 40 rows above the first one wanted and is 160 long: 500 - 40 = 460, and 460 +
  // 160 = 620.
  const auto request = cache.load_rows(500, 530);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->range, (RowRange{460, 620}));
  EXPECT_EQ(request->query.offset, 460u);
  EXPECT_EQ(request->query.limit, 160u);
  EXPECT_EQ(request->query.filter, store::CardFilter::products);
  EXPECT_EQ(cache.load_rows(500, 560), std::nullopt) << "already asked for";
  EXPECT_TRUE(cache.store_page(*request, page(460, 160, 10000)));
  EXPECT_EQ(cache.row(500)->url, "https://shop.example/500");
  EXPECT_EQ(cache.load_rows(500, 530), std::nullopt) << "fetched";
  EXPECT_EQ(cache.load_rows(9990, 10005)->range, (RowRange{9950, 10000})) << "the end is the total";
}

TEST(CardRowCache, DropsPagesOfAnEarlierListAndKeepsFailedRowsAsPlaceholders) {
  CardRowCache cache;
  cache.reset(rows(0, 160), {}, 1000);
  const auto request = cache.load_rows(400, 420);
  ASSERT_TRUE(request);
  // A new list arrives while the request is still open, so its late answer must not put rows into
  // the shorter list.
  cache.reset(rows(0, 10), {}, 10);
  EXPECT_FALSE(cache.store_page(*request, page(360, 160, 1000)));
  EXPECT_EQ(cache.row(400), nullptr);
  EXPECT_EQ(cache.fetched(), 10u);

  cache.reset(rows(0, 160), {}, 1000);
  const auto failing = cache.load_rows(400, 420);
  // A failed answer is still accepted for the current list. It ends the open request, which is why
  // the same rows can be requested again below.
  EXPECT_TRUE(cache.store_page(*failing, core::fail(std::string("Storage: busy"))));
  EXPECT_EQ(cache.row(400), nullptr);
  EXPECT_TRUE(cache.load_rows(400, 420)) << "asked again once the range changes";
}

TEST(CardRowCache, KeepsOnlyRowsNearTheLastPageOnceLarge) {
  CardRowCache cache;
  cache.reset(rows(0, 160), {}, 100000);
  // The step equals the page length, so the pages join up. Kept whole, they would come to about
  // 20000 rows, far above the bound checked below.
  for (std::uint64_t first = 200; first < 20000; first += 160) {
    auto request = cache.load_rows(first, first + 20);
    if (!request) continue;
    cache.store_page(*request, page(request->range.start, request->range.end - request->range.start, 100000));
  }
  EXPECT_LE(cache.fetched(), 4000u + 2000u + 160u);
  EXPECT_EQ(cache.row(0), nullptr) << "rows far above were let go";
  EXPECT_NE(cache.row(19900), nullptr);
}

TEST(CardRowCache, TheHeadersOrderChangesAtOnce) {
  CardRowCache cache;
  cache.reset({}, {}, 0);
  cache.set_sort(store::CardSort::title, true);
  EXPECT_EQ(cache.query().sort, store::CardSort::title);
  EXPECT_TRUE(cache.query().descending);
  EXPECT_EQ(cache.load_rows(0, 10), std::nullopt) << "an empty list asks for nothing";
}

}  // namespace
}  // namespace quarnel::app::ai_pages
