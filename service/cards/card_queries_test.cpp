/*
 * Exercises the card list, single cards and decisions through the service, on crawl files made for
 * each test. Several cases write properties or settings straight into the crawl file and then
 * check what the service makes of them, or read the file afterwards to see what was really stored.
 * The difference between a status that is shown and one that is saved rests on that second look.
 */
#include <gtest/gtest.h>

#include "service/cards/card_service_fixture.h"
#include "store/cards.h"

namespace quarnel::service {
namespace {

using analysis::cards::testing::card_page;
using analysis::cards::testing::stored_property;
using core::PropertyStatus;

const std::string kShoe = "https://shop.example/p/shoe";

class CardQueries : public testing::CardService {};

TEST_F(CardQueries, ListBeforeAnyBuildAndTheWithoutHtmlValue) {
  auto crawl = crawl_of("shop", {});
  store::CardQuery query;
  // An offset past the end of an empty list must come back unchanged, though no search is run.
  query.offset = 40;
  query.filter = store::CardFilter::proposals;
  auto list = run(service.list_cards(crawl->id, query));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->rows.empty());
  EXPECT_EQ(list->total, 0u);
  EXPECT_EQ(list->offset, 40u);
  EXPECT_EQ(list->without_html, 0u);
  store::CrawlFileAccess access(crawl->file);
  // A leading plus is allowed; a minus, a trailing letter and an empty text all give 0. The last
  // two numbers sit on either side of the 64-bit limit: the largest value is kept, and one more
  // gives 0 instead of wrapping round.
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"+12", 12}, {"-1", 0}, {"12a", 0}, {"", 0}, {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", 0}};
  for (const auto& [text, count] : cases) {
    // The setting is written without any build, which shows that the count is reported even when
    // the crawl has no cards.
    ASSERT_TRUE(store::set_card_meta(access, "without_html", text));
    EXPECT_EQ(run(service.list_cards(crawl->id, {}))->without_html, count) << text;
  }
}

TEST_F(CardQueries, PagesOfTheList) {
  std::vector<core::PageRecord> pages;
  for (int i = 0; i < 45; ++i) {
    char url[64];
    // Two digits keep the text order of the URLs equal to their number order, so the row at offset
    // 40 is /p/40.
    std::snprintf(url, sizeof url, "https://shop.example/p/%02d", i);
    pages.push_back(card_page({.url = url, .titles = {"T"}}));
  }
  auto crawl = crawl_of("shop", pages);
  ASSERT_TRUE(run(service.build_cards(crawl->id)));
  store::CardQuery query;
  query.offset = 40;
  query.limit = 20;
  auto list = run(service.list_cards(crawl->id, query));
  ASSERT_TRUE(list);
  // Of 45 cards, 40 are skipped and 5 remain, fewer than the limit of 20. The total still counts
  // all 45.
  EXPECT_EQ(list->rows.size(), 5u);
  EXPECT_EQ(list->total, 45u);
  EXPECT_EQ(list->offset, 40u);
  EXPECT_EQ(list->rows.front().url, "https://shop.example/p/40");
}

TEST_F(CardQueries, OneCardFullOrPublished) {
  auto outside = card_page({.url = "https://other.example/x"});
  outside.is_internal = false;
  auto crawl = crawl_of("shop", {card_page({.url = kShoe,
                                            .json_ld = {R"({"@type":"Product","name":"Shoe","image":"i.jpg",
                                                          "offers":{"price":"9","priceCurrency":"EUR"}})"},
                                            .text = "A shoe for 10 EUR, in Brazil"}),
                                 outside});
  store::CrawlFileAccess access(crawl->file);
  // Three agent values that end differently: the quote for brand is not in the page text, color
  // was never accepted, and material is accepted with a quote the text contains.
  ASSERT_TRUE(store::upsert_card_properties(
      access, {stored_property(kShoe, "brand", "Acme", "a quote not on the page", PropertyStatus::accepted),
               stored_property(kShoe, "color", "red", "x", PropertyStatus::proposed),
               stored_property(kShoe, "material", "leather", "in Brazil", PropertyStatus::accepted)}));
  auto full = run(service.get_card(crawl->id, kShoe, false));
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->property("brand")->status, PropertyStatus::stale);  // shown, not stored
  // The file still says accepted, so get_card did not write the stale status back.
  EXPECT_EQ(store::card_properties(access, kShoe)->front().status, PropertyStatus::accepted);
  EXPECT_EQ(full->built_at, testing::card_time(testing::kCardNow));
  auto published = run(service.get_card(crawl->id, kShoe, true));
  ASSERT_TRUE(published);
  std::vector<std::string> keys;
  for (const auto& p : published->properties) keys.push_back(p.key);
  // Brand is missing because it is stale, color because it is only proposed.
  EXPECT_EQ(keys, (std::vector<std::string>{"image", "material"}));  // the price is not_found
  // The title is a field of the card itself, so it survives although the filter leaves no title
  // property.
  EXPECT_EQ(published->title, "Shoe");

  auto unknown = run(service.get_card(crawl->id, "https://shop.example/none", false));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, ServiceErrorKind::NotFound);
  EXPECT_EQ(unknown.error().message, "https://shop.example/none is not in this crawl");
  // The external page is in the crawl, so the answer is invalid input and not the not-found error
  // given above.
  auto external = run(service.get_card(crawl->id, "https://other.example/x", false));
  ASSERT_FALSE(external);
  EXPECT_EQ(external.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_EQ(external.error().message, "this URL has no card: cards are built for internal, indexable HTML pages");
}

TEST_F(CardQueries, DecisionsOnStoredProperties) {
  auto crawl = crawl_of("shop", {card_page({.url = kShoe, .text = "x"})});
  store::CrawlFileAccess access(crawl->file);
  ASSERT_TRUE(store::upsert_card_properties(
      access, {stored_property(kShoe, "brand", "Acme", "q", PropertyStatus::accepted),
               stored_property(kShoe, "color", "red", "q", PropertyStatus::stale)}));
  // Both decisions reverse what was stored: an accepted value is rejected, and a stale one is
  // accepted.
  ASSERT_TRUE(run(service.decide_card_property(crawl->id, kShoe, "brand", false)));
  ASSERT_TRUE(run(service.decide_card_property(crawl->id, kShoe, "color", true)));
  auto stored = store::card_properties(access, kShoe);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)[0].status, PropertyStatus::rejected);
  EXPECT_EQ((*stored)[0].updated_at, testing::card_time(testing::kCardNow));
  // A decision moves updated_at to the service's clock but leaves the creation time and the
  // proposer alone.
  EXPECT_EQ((*stored)[0].created_at, core::CardTime(std::chrono::milliseconds(1000)));
  EXPECT_EQ((*stored)[0].proposed_by, "agent");
  EXPECT_EQ((*stored)[1].status, PropertyStatus::accepted);

  // The path is accepted as a URL and gets as far as the property lookup. The message shows it as
  // typed, not as the full address.
  auto missing = run(service.decide_card_property(crawl->id, "/a", "gtin", true));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ServiceErrorKind::NotFound);
  EXPECT_EQ(missing.error().message, "/a has no proposed property 'gtin'");
}

}  // namespace
}  // namespace quarnel::service
