/*
 * Runs the search, page-text, proposal and card operations through a service over small crawl
 * files. Each test registers its own crawl, from the shared shop or from generated pages, then
 * calls the service by the crawl's id; `run` blocks until the operation is done. Two tests also
 * open the crawl file directly, one to store decisions before it searches, the other to read back
 * what a proposal stored.
 */
#include "service/cards/card_search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "service/cards/card_service_fixture.h"
#include "store/cards.h"

namespace quarnel::service {
namespace {

using analysis::cards::testing::card_page;
using analysis::cards::testing::stored_property;
using core::PropertyStatus;

std::vector<std::string> urls_of(const std::vector<core::Card>& cards) {
  std::vector<std::string> urls;
  for (const auto& card : cards) urls.push_back(card.url);
  return urls;
}

// Inside this namespace the name hides that of the search struct, so the tests pass their searches
// as braced lists.
class CardSearch : public testing::CardService {
 protected:
  // Card pages out of URL order between pages that get no card.
  std::shared_ptr<OpenCrawl> shop() {
    // Each of the next three pages is ruled out by a different thing: its status, not being
    // internal, or having no parsed data. If one of them got a card, the cases without words or
    // scope would show its URL.
    auto missing = card_page({.url = "https://shop.example/404", .titles = {"Boot"}});
    missing.fetch.status = 404;
    auto outside = card_page({.url = "https://other.example/boot", .titles = {"Boot"}});
    outside.is_internal = false;
    auto bare = card_page({.url = "https://shop.example/bare"});
    bare.data.reset();
    return crawl_of("shop", {card_page({.url = "https://shop.example/z/boot", .titles = {"Trail Boot"}}),
                             card_page({.url = "https://shop.example/Z/shoe", .titles = {"Shoe"}}), missing, outside, bare,
                             card_page({.url = "https://shop.example/a/Boot", .text = "Made of wool by Acme.",
                                        .titles = {"ÉMERAUDE boot"}}),
                             card_page({.url = "https://shop.example/m/shoe", .titles = {"Shoe"}})});
  }
};

// Every card page, in URL byte order (capitals before small letters), not
// in the order the crawl stored them.
TEST_F(CardSearch, ScopeIsCaseSensitiveAndWordsAreNot) {
  auto crawl = shop();
  // A scope matches anywhere in the URL, so "Boot" finds /a/Boot but not /z/boot, and an empty
  // scope excludes nothing. Words must all match, but may be parts of words: "émeraude" and "oo"
  // find "ÉMERAUDE boot", while "boot" with "shoe" finds nothing.
  const struct {
    std::vector<std::string> words;
    std::optional<std::string> scope;
    std::vector<std::string> urls;
  } cases[] = {
      {{}, std::nullopt, {"https://shop.example/Z/shoe", "https://shop.example/a/Boot", "https://shop.example/m/shoe",
                          "https://shop.example/z/boot"}},
      {{"BOOT"}, std::nullopt, {"https://shop.example/a/Boot", "https://shop.example/z/boot"}},
      {{"émeraude", "oo"}, std::nullopt, {"https://shop.example/a/Boot"}},
      {{"boot", "shoe"}, std::nullopt, {}},
      {{}, "Boot", {"https://shop.example/a/Boot"}},
      {{}, "", {"https://shop.example/Z/shoe", "https://shop.example/a/Boot", "https://shop.example/m/shoe",
                "https://shop.example/z/boot"}},
      {{"shoe"}, "/z/", {}},
  };
  for (const auto& c : cases) {
    auto found = run(service.search_cards(crawl->id, {.words = c.words, .scope = c.scope}));
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(urls_of(found->cards), c.urls) << (c.words.empty() ? "" : c.words[0]) << " " << c.scope.value_or("-");
    EXPECT_EQ(found->total, c.urls.size());
  }
  auto closed = run(service.search_cards("nope", {}));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().kind, ServiceErrorKind::NotFound);
}

// More card pages than a page of results, stored out of URL order: the
// pages follow one another in URL order and each counts every match.
TEST_F(CardSearch, PagesOfTheMatchesInUrlOrderEachWithTheWholeCount) {
  std::vector<core::PageRecord> pages;
  std::vector<std::string> boots;
  for (int i = 0; i < 45; ++i) {
    // 17 and 45 share no factor, so n takes each value from 0 to 44 once, in a jumbled order: 0,
    // 17, 34, 6 and so on.
    const int n = (i * 17) % 45;
    const std::string url = "https://shop.example/p/" + std::to_string(n);
    pages.push_back(card_page({.url = url, .titles = {(n % 2 == 0 ? "Boot " : "Shoe ") + std::to_string(n)}}));
    if (n % 2 == 0) boots.push_back(url);
  }
  // Sorted as text, as the walk has them, not by number: /p/10 comes before /p/2.
  std::sort(boots.begin(), boots.end());
  auto crawl = crawl_of("many", pages);
  std::vector<std::string> walked;
  for (std::uint64_t offset = 0; offset < 30; offset += 10) {
    auto found = run(service.search_cards(crawl->id, {.words = {"boot"}, .offset = offset, .limit = 10}));
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->total, 23u) << offset;
    for (const auto& url : urls_of(found->cards)) walked.push_back(url);
  }
  EXPECT_EQ(walked, boots);
  // The even numbers from 0 to 44 make 23 matches. Offset 20 leaves three of them, 23 is just past
  // the last and 100 far past it; a limit of 0 returns no cards but still counts.
  const struct {
    std::uint64_t offset, limit;
    std::size_t returned;
  } ends[] = {{20, 10, 3}, {23, 10, 0}, {100, 10, 0}, {5, 0, 0}};
  for (const auto& c : ends) {
    auto found = run(service.search_cards(crawl->id, {.words = {"boot"}, .offset = c.offset, .limit = c.limit}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->cards.size(), c.returned) << c.offset << "+" << c.limit;
    EXPECT_EQ(found->total, 23u);
  }
}

TEST_F(CardSearch, StoredDecisionsShowAtOnce) {
  auto crawl = shop();
  const std::string url = "https://shop.example/a/Boot";
  store::CrawlFileAccess access(crawl->file);
  // Cards are built during the search, so no rebuild is needed after this write. The accepted
  // brand can be found at once; the material is only proposed and cannot, though "wool" also
  // stands in the page text.
  ASSERT_TRUE(store::upsert_card_properties(
      access, {stored_property(url, "brand", "Acme", "wool by Acme", PropertyStatus::accepted),
               stored_property(url, "material", "wool", "Made of wool", PropertyStatus::proposed)}));
  EXPECT_EQ(urls_of(run(service.search_cards(crawl->id, {.words = {"acme"}}))->cards), std::vector<std::string>{url});
  EXPECT_TRUE(run(service.search_cards(crawl->id, {.words = {"wool"}}))->cards.empty());  // not published
}

TEST_F(CardSearch, ThePageTextOfAUrl) {
  auto crawl = shop();
  EXPECT_EQ(*run(service.card_text(crawl->id, "https://shop.example/a/Boot")), "Made of wool by Acme.");
  // A crawled page without parsed data has empty text and is not an error. The URL looked up next
  // differs from a crawled one only by its final slash, which is enough to make it unknown.
  EXPECT_EQ(*run(service.card_text(crawl->id, "https://shop.example/bare")), "");
  auto missing = run(service.card_text(crawl->id, "https://shop.example/a/Boot/"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ServiceError::not_found("https://shop.example/a/Boot/ is not in this crawl"));
}

TEST_F(CardSearch, ProposalsAreStoredWithTheServiceClock) {
  auto crawl = shop();
  const std::string url = "https://shop.example/a/Boot";
  // One proposal passes and the other fails in the same call: "wool" is in its quote, "Zeta" is
  // not. A refused proposal does not stop the others and is not stored, hence the single stored
  // property below.
  auto outcomes = run(service.propose_card_properties(
      crawl->id, url, {{"material", "wool", "Made of wool by Acme"}, {"brand", "Zeta", "Made of wool by Acme"}},
      "agent-7"));
  ASSERT_TRUE(outcomes) << outcomes.error().message;
  EXPECT_EQ(*outcomes, (std::vector<ProposalOutcome>{{"material", true, std::nullopt},
                                                     {"brand", false, "the value is not contained in the quote"}}));
  store::CrawlFileAccess access(crawl->file);
  auto stored = store::card_properties(access, url);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ(stored->front().created_at, testing::card_time(testing::kCardNow));
  EXPECT_EQ(stored->front().proposed_by, "agent-7");
  auto card = run(service.get_card(crawl->id, url, false));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->property("material")->status, PropertyStatus::proposed);

  auto closed = run(service.propose_card_properties("nope", url, {{"material", "wool", "x"}}, std::nullopt));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message, "crawl 'nope' is not open (use open_crawl with its path)");
}

}  // namespace
}  // namespace quarnel::service
