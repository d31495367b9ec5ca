/*
 * Checks how grid columns and grid queries turn into the service's query, and how a tilde in a
 * typed path is expanded. Both tests run tables of cases and print the failing input.
 */
#include "app/backend/service/grid_query.h"

#include <gtest/gtest.h>

#include "app/backend/service/expand_home.h"
#include "service/service_testing.h"

namespace quarnel::app {
namespace {

TEST(GridQuery, ColumnsWithoutASortKeyAskUnsorted) {
  // The cases sit at the edges of the table: 14 and 16 around the gap at 15, 45 as the last key,
  // 46 as the first ordinal past the end and 255 as the largest.
  const std::pair<std::uint8_t, std::optional<std::string_view>> keys[] = {
      {0, "address"}, {14, "h2"}, {15, std::nullopt}, {16, "word_count"}, {29, std::nullopt}, {34, std::nullopt},
      {35, "crawled_at"}, {36, std::nullopt}, {39, "near_duplicate_of"}, {40, std::nullopt}, {44, std::nullopt},
      {45, "in_sitemap"}, {46, std::nullopt}, {255, std::nullopt}};
  // The cast prints the ordinal as a number; a uint8_t would be streamed as a character.
  for (const auto& [column, key] : keys) EXPECT_EQ(grid_sort_key(column), key) << int(column);

  GridQuery query{"page_titles.missing", "   ", std::pair<std::uint8_t, bool>{15, false}};
  service::UrlQuery asked = url_query_from_grid(query, 200, 100);
  EXPECT_EQ(asked.filter, "page_titles.missing");
  EXPECT_FALSE(asked.search);
  EXPECT_FALSE(asked.sort_by);
  // The sort asked for descending, but without a key the direction is left untouched too.
  EXPECT_FALSE(asked.sort_desc);
  EXPECT_EQ(asked.offset, 200u);
  EXPECT_EQ(asked.limit, 100u);

  query = {"internal.html", "  shoes ", std::pair<std::uint8_t, bool>{23, false}};
  asked = url_query_from_grid(query, 0, 1);
  EXPECT_EQ(asked.search, "shoes");
  EXPECT_EQ(asked.sort_by, "inlinks");
  EXPECT_TRUE(asked.sort_desc);
  query.sort = std::pair<std::uint8_t, bool>{23, true};
  EXPECT_FALSE(url_query_from_grid(query, 0, 1).sort_desc);
}

TEST(ExpandHome, OnlyALoneTildeOrTildeSlashIsExpanded) {
  // A fixed HOME makes the expected paths independent of the machine.
  service::testing::ScopedEnv home("HOME", "/home/pat");
  const std::pair<std::string, std::string> cases[] = {
      {"~", "/home/pat"}, {"~/Sites", "/home/pat/Sites"}, {"~\\Sites", "~\\Sites"},
      {"~pat/x", "~pat/x"}, {"/abs/~", "/abs/~"},           {"", ""}};
  for (const auto& [typed, expanded] : cases) EXPECT_EQ(expand_home(typed), expanded) << typed;
}

}  // namespace
}  // namespace quarnel::app
