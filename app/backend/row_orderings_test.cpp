/*
 * Sorts small hand-made tables with the row orderings and compares the resulting URL order with
 * the expected one. The input rows are deliberately out of order and contain ties, absent values
 * and short rows, since those are where the orderings differ from a plain comparison. The sort is
 * stable, so where an ordering has no tie-break the expected lists depend on the order in which
 * the rows are written here.
 */
#include "app/backend/row_orderings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel::app {
namespace {

// Takes the rows by value and sorts the copy, so one table serves several cases. The member
// pointer names the field that identifies a row in the result.
template <class Row, class Less>
std::vector<std::string> sorted_urls(std::vector<Row> rows, Less less, std::string Row::*key) {
  std::stable_sort(rows.begin(), rows.end(), less);
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.*key);
  return out;
}

// /a and /d tie on 9 hits, /b and /c on 5, so each sort by hits also exercises the tie-break.
TEST(RowOrderings, BotHitsFallBackToMostHitsAndBreakTiesByUrl) {
  auto row = [](std::string url, std::uint64_t hits, std::optional<std::uint16_t> status) {
    store::BotHitRow r;
    r.url = std::move(url);
    r.hits = hits;
    r.status = status;
    return r;
  };
  const std::vector<store::BotHitRow> rows = {row("/c", 5, 404), row("/a", 9, std::nullopt), row("/b", 5, 200),
                                              row("/d", 9, 200)};
  struct Case {
    std::optional<std::string> column;
    bool descending;
    std::vector<std::string> order;
  };
  // For the status case, /a has none and comes first, /b and /d share 200 and fall to the URL, and
  // /c with 404 ends the list.
  const Case cases[] = {
      {std::nullopt, false, {"/a", "/d", "/b", "/c"}},
      {"no-such-column", false, {"/a", "/d", "/b", "/c"}},  // most hits first even when ascending
      {"hits", false, {"/b", "/c", "/a", "/d"}},
      {"hits", true, {"/a", "/d", "/b", "/c"}},             // the URL tie-break stays ascending
      {"status", false, {"/a", "/b", "/d", "/c"}},          // absent first
      {"url", true, {"/d", "/c", "/b", "/a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted_urls(
                  rows, [&](const auto& a, const auto& b) { return bot_hit_row_before(a, b, c.column, c.descending); },
                  &store::BotHitRow::url),
              c.order)
        << c.column.value_or("(none)") << " " << c.descending;
  }
}

// The rows cover the ways a numeric cell can lack a plain number: a text, a row too short to reach
// the column, and negative zero.
TEST(RowOrderings, ImportedNumbersCountTextAndMissingCellsAsZero) {
  const std::vector<store::ImportColumn> columns = {{"Query", false}, {"Clicks", true}};
  auto row = [](std::string url, std::vector<store::ImportedCell> cells) {
    store::ImportedRow r;
    r.url = std::move(url);
    r.values = std::move(cells);
    return r;
  };
  const std::vector<store::ImportedRow> rows = {
      row("/five", {{"tents", {}}, {"5", 5.0}}),    row("/text", {{"boots", {}}, {"n/a", std::nullopt}}),
      row("/minus", {{"axes", {}}, {"-2", -2.0}}),  row("/short", {{"", {}}}),
      row("/negzero", {{"b", {}}, {"-0", -0.0}})};
  auto order = [&](std::optional<std::string> column, bool descending) {
    return sorted_urls(
        rows, [&](const auto& a, const auto& b) { return imported_row_before(a, b, column, descending, columns); },
        &store::ImportedRow::url);
  };
  // /text and /short both count as +0.0 and keep their input order. /negzero stands last in the
  // input, so only the total order, with -0.0 below +0.0, moves it ahead of them.
  EXPECT_EQ(order("Clicks", false), (std::vector<std::string>{"/minus", "/negzero", "/text", "/short", "/five"}));
  // /short has an empty query and comes first; "b" precedes "boots" because a prefix sorts before
  // the longer text.
  EXPECT_EQ(order("Query", false), (std::vector<std::string>{"/short", "/minus", "/negzero", "/text", "/five"}));
  // No column has this name, so the URL decides.
  EXPECT_EQ(order("Nope", false), (std::vector<std::string>{"/five", "/minus", "/negzero", "/short", "/text"}));
  EXPECT_EQ(order(std::nullopt, true), (std::vector<std::string>{"/text", "/short", "/negzero", "/minus", "/five"}));
}

// Three links share status 404, and two of those share the destination d1, so every level of the
// tie order is needed to place them.
TEST(RowOrderings, BrokenLinksTieOnStatusThenDestinationThenSource) {
  auto row = [](std::string source, std::string destination, std::uint16_t status, std::string anchor) {
    store::BrokenLinkRow r;
    r.source = std::move(source);
    r.destination = std::move(destination);
    r.status = status;
    r.anchor = std::move(anchor);
    return r;
  };
  const std::vector<store::BrokenLinkRow> rows = {row("s2", "d1", 404, "x"), row("s1", "d2", 404, "x"),
                                                  row("s1", "d1", 404, "x"), row("s3", "d0", 410, "a")};
  using Sort = std::optional<std::pair<store::BrokenLinkSort, bool>>;
  // Sorts a fresh copy each time, so no case starts from the order an earlier one left. The result
  // shows source and destination together, since neither alone identifies a row.
  auto order = [&](Sort sort) {
    std::vector<store::BrokenLinkRow> copy = rows;
    std::stable_sort(copy.begin(), copy.end(), [&](const auto& a, const auto& b) { return broken_link_before(a, b, sort); });
    std::vector<std::string> out;
    for (const auto& r : copy) out.push_back(r.source + ">" + r.destination);
    return out;
  };
  const std::vector<std::string> by_status = {"s1>d1", "s2>d1", "s1>d2", "s3>d0"};
  EXPECT_EQ(order(std::nullopt), by_status);
  EXPECT_EQ(order(Sort{{store::BrokenLinkSort::status, false}}), by_status);
  // Only the status is reversed: 410 moves to the front while the three 404 links keep their
  // ascending order.
  EXPECT_EQ(order(Sort{{store::BrokenLinkSort::status, true}}),
            (std::vector<std::string>{"s3>d0", "s1>d1", "s2>d1", "s1>d2"}));
  // Descending puts the anchor "x" before "a"; the three "x" links then fall to the tie order,
  // which here gives the same list as by status.
  EXPECT_EQ(order(Sort{{store::BrokenLinkSort::anchor, true}}),
            (std::vector<std::string>{"s1>d1", "s2>d1", "s1>d2", "s3>d0"}));
}

// The row without a rank is written third, so its place in the results comes from the ordering and
// not from the input.
TEST(RowOrderings, CardsByBuiltTimeComeInUrlOrderAndAbsentRanksFirst) {
  auto row = [](std::string url, std::optional<double> rank) {
    core::CardRow r;
    r.url = std::move(url);
    r.internal_rank = rank;
    return r;
  };
  const std::vector<core::CardRow> rows = {row("/b", 2.0), row("/c", 3.0),
                                           row("/a", std::nullopt), row("/d", 1.0)};
  auto order = [&](store::CardSort sort, bool descending) {
    return sorted_urls(
        rows, [&](const auto& a, const auto& b) { return card_row_before(a, b, sort, descending); }, &core::CardRow::url);
  };
  EXPECT_EQ(order(store::CardSort::built_at, false), (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
  EXPECT_EQ(order(store::CardSort::url, true), (std::vector<std::string>{"/d", "/c", "/b", "/a"}));
  EXPECT_EQ(order(store::CardSort::internal_rank, false), (std::vector<std::string>{"/a", "/d", "/b", "/c"}));
  // Descending reverses the absent value too, so /a goes from first to last.
  EXPECT_EQ(order(store::CardSort::internal_rank, true), (std::vector<std::string>{"/c", "/b", "/d", "/a"}));
}

}  // namespace
}  // namespace quarnel::app
