/*
 * Tests the choice of a crawl by text on small in-memory lists. The helper turns each result into
 * one string, a name or an error, so that both outcomes compare alike.
 */
#include "cli/commands/match_crawl.h"

#include <gtest/gtest.h>

namespace quarnel::cli {
namespace {

struct Entry {
  std::string name;
  int created = 0;
};

// The template argument is spelled out because a vector converts to a span but does not let its
// element type be deduced. The name is returned by value, as the match points into the list.
std::string chosen(const std::vector<Entry>& entries, std::string_view text) {
  auto match = match_crawl<Entry>(entries, text);
  return match ? (*match)->name : "error: " + match.error().text();
}

TEST(MatchCrawl, ByNewestExactNameOrTheOneSubstring) {
  const std::vector<Entry> two{{"alpha-shop", 2}, {"beta-shop", 1}};
  EXPECT_EQ(chosen(two, "shop"),
            "error: 'shop' matches 2 crawls (alpha-shop, beta-shop); be more specific");
  EXPECT_EQ(chosen(two, "beta"), "beta-shop");
  EXPECT_EQ(chosen(two, "latest"), "alpha-shop");
  EXPECT_EQ(chosen(two, "last"), "alpha-shop");
  // Comparison is case-sensitive, for the keywords as for names.
  EXPECT_EQ(chosen(two, "Latest"), "error: no crawl matches 'Latest' (see `quarnel-cli crawls list`)");
  EXPECT_EQ(chosen(two, "ALPHA"), "error: no crawl matches 'ALPHA' (see `quarnel-cli crawls list`)");
  // Empty text is contained in any name, so it is ambiguous with two entries and picks the entry
  // when there is one.
  EXPECT_EQ(chosen(two, ""), "error: '' matches 2 crawls (alpha-shop, beta-shop); be more specific");
  EXPECT_EQ(chosen({{"only", 1}}, ""), "only");

  // An exact name wins over the names that contain it; equal times: the later entry.
  EXPECT_EQ(chosen({{"shop-2", 1}, {"shop", 1}}, "shop"), "shop");
  EXPECT_EQ(chosen({{"a", 5}, {"b", 5}, {"c", 1}}, "latest"), "b");
  EXPECT_EQ(chosen({}, "latest"),
            "error: there are no crawls in the data directory (run `quarnel-cli crawl ...` first, or "
            "pass a .quarnel file)");
}

TEST(MatchCrawl, ManyCandidatesNameTheFirstFour) {
  std::vector<Entry> six;
  // Six match, but the message stops after four names while still giving the full count.
  for (int i = 1; i <= 6; ++i) six.push_back({"site-" + std::to_string(i), i});
  EXPECT_EQ(chosen(six, "site"),
            "error: 'site' matches 6 crawls (site-1, site-2, site-3, site-4); be more specific");
}

}  // namespace
}  // namespace quarnel::cli
