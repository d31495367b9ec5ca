/*
 * Fixes the exact text of both feeds and the rules that decide which cards and values enter them.
 * Cases start from ready_props(), a set of properties that makes a product feed-ready, and change
 * or add single ones, so a different result can be traced to that change. Prices and card
 * selection are tested on their own first, then the JSON records and the tab-separated rows built
 * on them.
 */
#include "export/cards/product_feeds.h"

#include <gtest/gtest.h>

#include "export/cards/test_cards.h"

namespace quarnel::exporting::cards {
namespace {

using core::CardKind;
using core::PropertyStatus;
using testing::make_card;
using testing::Prop;
using testing::ready_props;
using testing::source;

// Replaces the first property with the same key in place, so the order of the others is kept; a
// new key goes to the end. The list is taken by value, leaving the caller's untouched.
std::vector<Prop> with(std::vector<Prop> props, const Prop& change) {
  for (auto& p : props) {
    if (p.key == change.key) {
      p = change;
      return props;
    }
  }
  props.push_back(change);
  return props;
}

// Each case runs the parts and the joined text on the same card. The cases without a number show
// that commas are replaced in the amount only, as in "free of,charge". not_found passes with the
// flag alone, and proposed fails even with it. No-break spaces separate words like plain ones.
TEST(CardFeeds, PriceParts) {
  const struct {
    Prop price;
    bool unverified;
    std::string amount, currency, feed_price;
  } cases[] = {
      {{"price", "19,99 EUR"}, false, "19.99", "EUR", "19.99 EUR"},
      {{"price", "EUR 1.299,00"}, false, "1299.00", "1.299,00", "1299.00 1.299,00"},
      {{"price", "free of,charge"}, false, "free", "of,charge", "free of,charge"},
      {{"price", "a,b"}, false, "a.b", "", "a.b"},
      {{"price", "19 EUR", PropertyStatus::not_found}, false, "", "", ""},
      {{"price", "19 EUR", PropertyStatus::not_found}, true, "19", "EUR", "19 EUR"},
      {{"price", "19 EUR", PropertyStatus::proposed}, true, "", "", ""},
      {{"price", "19\u00a0\u00a0EUR extra"}, false, "19", "EUR", "19 EUR"},
  };
  for (const auto& c : cases) {
    const auto card = make_card("https://s.example/p", CardKind::product, {c.price});
    auto [amount, currency] = price_parts(card.properties, c.unverified);
    // The price text is printed on failure, as the loop would otherwise not tell which case broke.
    EXPECT_EQ(amount, c.amount) << c.price.value;
    EXPECT_EQ(currency, c.currency) << c.price.value;
    EXPECT_EQ(feed_price(card, c.unverified), c.feed_price) << c.price.value;
  }
}

TEST(CardFeeds, ReadyAndSkippedCards) {
  const CardSources sources = {
      source(make_card("https://s.example/ready", CardKind::product, ready_props())),
      source(make_card("https://s.example/unverified", CardKind::product,
                       with(ready_props(), {"price", "19 EUR", PropertyStatus::not_found}))),
      source(make_card("https://s.example/accepted", CardKind::product,
                       with(ready_props(), {"price", "19 EUR", PropertyStatus::accepted}))),
      source(make_card("https://s.example/bare", CardKind::product, with(ready_props(), {"price", "19"}))),
      source(make_card("https://s.example/branded-page", CardKind::page, {{"brand", "ACME", PropertyStatus::rejected}})),
      source(make_card("https://s.example/page", CardKind::page, {{"title", "About"}})),
  };
  auto urls = [](const ReadyCards& r) {
    std::vector<std::string> out;
    for (const auto* c : r.cards) out.push_back(c->url);
    return out;
  };
  const ReadyCards strict = feed_ready_cards(sources, false);
  EXPECT_EQ(urls(strict), std::vector<std::string>{"https://s.example/ready"});
  // Skipped are the unverified, accepted and bare products and the branded page. The plain page
  // has neither availability nor brand and is not counted.
  EXPECT_EQ(strict.skipped, 4u);
  const ReadyCards lenient = feed_ready_cards(sources, true);
  EXPECT_EQ(urls(lenient), (std::vector<std::string>{"https://s.example/ready", "https://s.example/unverified",
                                                     "https://s.example/accepted"}));
  // The flag lets in the not_found and the accepted price, which leaves the product without a
  // currency and the branded page.
  EXPECT_EQ(lenient.skipped, 2u);
}

TEST(CardFeeds, OpenAiRecordsInFeedOrder) {
  core::CardsExportOptions options;
  options.seller_name = "Acme Shop";
  options.target_countries = {"IT", "DE"};
  options.store_country = "IT";
  auto props = ready_props();
  // Index 1 is the description in ready_props(), so the order of that list matters here. The tab
  // and line break must come out escaped, keeping the record on one line.
  props[1].value = "Light\tshoe\nfor \"trails\"";
  props.push_back({"sku", "SKU-1"});
  props.push_back({"color", "red"});
  // A usable status is not enough: the empty gtin must be missing from the record, like the
  // not_found material added next.
  props.push_back({"gtin", "", PropertyStatus::verified});
  props.push_back({"material", "mesh", PropertyStatus::not_found});
  props.push_back({"review_count", "12"});
  props.push_back({"star_rating", "inf"});
  // The blank line in the middle must not give an empty address.
  props.push_back({"additional_images", "https://s.example/2.jpg\n\nhttps://s.example/3.jpg"});
  const CardSources sources = {source(make_card("https://s.example/p/shoe", CardKind::product, props))};
  const FeedBuild feed = openai_feed_jsonl(sources, options);
  EXPECT_EQ(feed.content,
            R"({"item_id":"SKU-1","title":"Trail Shoe","description":"Light\tshoe\nfor \"trails\"",)"
            R"("url":"https://s.example/p/shoe","brand":"ACME","seller_name":"Acme Shop",)"
            R"("image_url":"https://s.example/1.jpg","availability":"in_stock","price":"19.99 EUR",)"
            R"("target_countries":["IT","DE"],"store_country":"IT","color":"red","review_count":12.0,)"
            R"("star_rating":null,"additional_image_urls":["https://s.example/2.jpg","https://s.example/3.jpg"]})"
            "\n");
  EXPECT_EQ(feed.rows, 1u);

  // Relies on the order of the additions above: the images are last and the star rating is just
  // before them.
  props.back().status = PropertyStatus::rejected;
  props[props.size() - 2] = {"star_rating", "4,5"};
  options.target_countries.clear();
  const FeedBuild other =
      openai_feed_jsonl({source(make_card("https://s.example/p/shoe", CardKind::product, props))}, options);
  // An empty country list is still written, unlike the optional keys checked next, which
  // disappear.
  EXPECT_NE(other.content.find(R"("target_countries":[],)"), std::string::npos);
  EXPECT_EQ(other.content.find("star_rating"), std::string::npos);
  EXPECT_EQ(other.content.find("additional_image_urls"), std::string::npos);
  // No cards give no text at all, as this feed has no header line.
  EXPECT_EQ(openai_feed_jsonl({}, options).content, "");
}

TEST(CardFeeds, MerchantRowsAndTheIdOfACardWithoutCodes) {
  auto props = ready_props();
  // The tab becomes one space and "\r\n" two, hence the double space in the expected row.
  props[1].value = "Light\tshoe\r\nfor trails";
  props.push_back({"condition", "used"});
  const CardSources sources = {source(make_card("https://s.example/p/shoe", CardKind::product, props))};
  const FeedBuild feed = merchant_feed_tsv(sources, false);
  // The card has no sku, mpn or gtin, so the id has to come from the URL; the two code cells in
  // the row stay empty.
  const std::string id = feed_item_id(sources[0].card);
  ASSERT_EQ(id.size(), 8u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(feed.content,
            "id\ttitle\tdescription\tlink\timage_link\tavailability\tprice\tbrand\tgtin\tmpn\tcondition\t"
            "product_category\tcolor\tsize\tmaterial\tdimensions\tweight\n" +
                id +
                "\tTrail Shoe\tLight shoe  for trails\thttps://s.example/p/shoe\thttps://s.example/1.jpg\tin_stock\t"
                "19.99 EUR\tACME\t\t\tused\t\t\t\t\t\t\n");
  // The standard 64-bit FNV-1a of the URL, low 32 bits.
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Read as unsigned char so that each byte enters the XOR as 0 to 255 and is not sign-extended.
  for (unsigned char c : std::string("https://s.example/p/shoe")) h = (h ^ c) * 0x100000001b3ull;
  char expected[9];
  std::snprintf(expected, sizeof expected, "%08x", static_cast<unsigned>(h & 0xffffffffu));
  EXPECT_EQ(id, expected);
  // The mpn comes first in the order but is not_found, so the gtin is used and the URL is not
  // hashed.
  EXPECT_EQ(feed_item_id(make_card("u", CardKind::product, {{"mpn", "M", PropertyStatus::not_found}, {"gtin", "G"}})), "G");
  // The header line is not counted as a row.
  EXPECT_EQ(merchant_feed_tsv({}, false).rows, 0u);
}

}  // namespace
}  // namespace quarnel::exporting::cards
