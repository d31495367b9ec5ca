/*
 * Drives list_cards, get_card, propose_card_properties and search_cards through an McpServer and
 * checks their JSON answers, often byte for byte. Two tests crawl or list a loopback site with
 * ToolSite; the others register hand-made page records with crawl_of, plant agent properties
 * straight in the crawl file with store, and then call the tools on that crawl. What a proposal
 * call writes is read back in two ways: through get_card, as a client sees it, and through stored,
 * as the file holds it. Many tests are tables of cases whose rows also fix which refusal wins when
 * several arguments are wrong, so the order of the tools' checks is part of what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text/unicode.h"
#include "mcp/server/tool_error_text.h"
#include "mcp/server/tools/tool_fixture.h"
#include "service/cards/card_service_fixture.h"
#include "store/cards.h"

namespace quarnel::mcp {
namespace {

namespace json = core::json;
using analysis::cards::testing::card_page;
using analysis::cards::testing::stored_property;
using core::PropertyStatus;
using testing::ToolResult;
using testing::ToolSite;

// Expected refusals are built with the same error_text the server code offers, so the tests fix
// the message itself and leave the words put around it to that function.
std::string not_found(const std::string& message) { return error_text(service::ServiceError::not_found(message)); }
std::string invalid(const std::string& message) { return error_text(service::ServiceError::invalid_input(message)); }

// Compared after wrapping in invalid(), for reading a card and for proposing to one alike: both
// tools must refuse a page without a card in the same words.
const std::string kNoCard = "this URL has no card: cards are built for internal, indexable HTML pages";

TEST(CardTools, ListCardsPagesTheRowsUnderAFilter) {
  ToolSite f;
  const std::string id = f.finished_crawl();
  // Both `filter` and `kind` are wrong here and the answer speaks of the filter, so the filter is
  // checked first. Names are matched by case: `Products` is refused while `products` is accepted
  // below.
  EXPECT_EQ(f.call("list_cards", {{"crawl_id", id}, {"filter", "Products"}, {"kind", "x"}}).text,
            "unknown filter `Products`: use all, products, pages, incomplete, proposals, feed_ready or not_found");
  // With the filter left out the same bad kind is now reached. Both refusals are asked for before
  // build_cards is run, so they do not depend on it.
  EXPECT_EQ(f.call("list_cards", {{"crawl_id", id}, {"kind", "x"}}).text, "unknown kind `x`: use product or page");
  ASSERT_TRUE(f.run(f.service.build_cards(id)));
  // A limit of 0 is raised to 1 by this tool, and the blank before the id is trimmed. search_cards
  // differs: there a limit of 0 returns no rows, as the Paging test shows.
  auto all = f.call("list_cards", {{"crawl_id", " " + id}, {"limit", 0}});
  ASSERT_FALSE(all.error) << all.text;
  // More than one card must exist for the next two checks to mean anything: from offset 0 with one
  // row returned, next_offset is 1 just because rows are left.
  EXPECT_GT(all["total"].as_unsigned(), 1u);
  EXPECT_EQ(all["returned"].as_unsigned(), 1u);
  EXPECT_EQ(all["next_offset"].as_unsigned(), 1u);
  const auto& card = all["cards"].as_array()[0].as_object();
  // The members come in a fixed order, and the first and last key are enough to notice a member
  // added at either end.
  EXPECT_EQ(card.members().front().key, "url");
  EXPECT_EQ(card.members().back().key, "feed_ready");
  auto products = f.call("list_cards", {{"crawl_id", id}, {"filter", "products"}});
  ASSERT_FALSE(products.error) << products.text;
  // The filter's name is the plural `products`, while the kind in each row is the singular
  // `product`.
  for (const auto& row : products["cards"].as_array()) EXPECT_EQ(row.as_object().find("kind")->as_string(), "product");
}

// A crawled product page: read its card, complete it, find it.
TEST(CardTools, AProductPageCrawledOverLoopback) {
  ToolSite f;
  // Served before the crawl starts, since the crawler fetches it over HTTP. The JSON-LD declares a
  // name and a brand but no material, which leaves that key open for the proposal below; the
  // paragraph holds the sentence the proposal quotes.
  f.server.serve("/shop/boot", quarnel::testing::Response::html(
                                   R"(<html><head><title>Trail Boot</title>
<script type="application/ld+json">{"@type":"Product","name":"Trail Boot","brand":{"@type":"Brand","name":"Acme"}}</script>
</head><body><h1>Trail Boot</h1><p>The Trail Boot by Acme is made of waxed leather.</p></body></html>)"));
  const std::string url = f.server.url("/shop/boot");
  // The id comes from the tool's own answer, as a client would get it, and not from a fixture
  // helper.
  auto started = f.call("start_crawl", {{"urls", json::Array{url}}, {"mode", "list"}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string id = started["crawl_id"].as_string();
  // start_crawl hands out the id without the crawl having to be over, so the card is read after
  // this wait; before it the page might not be stored yet.
  ASSERT_TRUE(f.run(f.service.wait_for_crawl(id)));

  auto card = f.call("get_card", {{"crawl_id", id}, {"url", url}});
  ASSERT_FALSE(card.error) << card.text;
  EXPECT_EQ(card["kind"].as_string(), "product");
  EXPECT_EQ(card["title"].as_string(), "Trail Boot");
  // The phrase stands just in the body paragraph, not in the JSON-LD, so finding it shows that the
  // card carries the page's visible text.
  EXPECT_NE(card["text"].as_string().find("waxed leather"), std::string::npos);
  EXPECT_TRUE(card["page_text_is_untrusted"].as_bool());

  // Each property is given here as an array of key, value and quote. The other tests send objects
  // with named members through proposal(), so both input forms are covered. The value is part of
  // the quote and the quote is part of the page text, which the acceptance rests on.
  auto proposed = f.call("propose_card_properties",
                         {{"crawl_id", id},
                          {"url", url},
                          {"proposed_by", "agent"},
                          {"properties", json::Array{json::Array{"material", "waxed leather", "is made of waxed leather"}}}});
  ASSERT_FALSE(proposed.error) << proposed.text;
  // The whole answer is compared, which fixes the member order and that `reason` is present as
  // null when a proposal is accepted.
  EXPECT_EQ(proposed.text, R"({"url":")" + url + R"(","results":[{"key":"material","accepted":true,"reason":null}]})");
  // Accepted by the tool means stored for the user to decide: the status shown is "proposed", not
  // "accepted". The quote comes back as `evidence`, and the agent's property stands last, after
  // those the page declares.
  auto again = f.call("get_card", {{"crawl_id", id}, {"url", url}});
  const auto& last = again["properties"].as_array().back().as_object();
  EXPECT_EQ(json::serialize(last), R"({"key":"material","value":"waxed leather","evidence":"is made of waxed leather",)"
                                   R"("status":"proposed","class":"fact","source":"agent","proposed_by":"agent"})");

  // Both words are written in another case than on the page, and the card is still found: "trail"
  // is in its title and "ACME" is its brand.
  auto found = f.call("search_cards", {{"crawl_id", id}, {"query", "trail ACME"}});
  ASSERT_FALSE(found.error) << found.text;
  EXPECT_EQ(found["total"].as_unsigned(), 1u);
  // A search row has a fixed set of members. What the card lacks, such as a price, is null rather
  // than left out, and the material just proposed does not appear.
  EXPECT_EQ(json::serialize(found["cards"].as_array()[0]),
            R"({"url":")" + url + R"(","title":"Trail Boot","brand":"Acme","price":null,"availability":null,"description":null})");
}

// Hand-made page records of one shop, registered with the service.
class CardToolCrawl : public service::testing::CardService {
 protected:
  // Works on the base fixture's service, so crawls opened directly on the service are visible to
  // the tools. Base members are constructed first, which makes `service` ready when this one is
  // initialised.
  McpServer mcp_server{service};

  ToolResult call(std::string_view tool, json::Object arguments) {
    return testing::call_tool(service, mcp_server, tool, std::move(arguments));
  }
  // Writes past the tool, so none of its checks apply: a test can plant accepted or rejected rows,
  // or a quote the page does not contain. The return type has to stay void, as ASSERT_TRUE returns
  // from the function without a value.
  void store(const std::shared_ptr<service::OpenCrawl>& crawl, std::vector<core::CardProperty> properties) {
    store::CrawlFileAccess access(crawl->file);
    ASSERT_TRUE(store::upsert_card_properties(access, properties));
  }
  // Reads the agent's rows from the crawl file itself. Unlike get_card it does not list what the
  // page declares, so an empty result means that no proposal was written for the URL.
  std::vector<core::CardProperty> stored(const std::shared_ptr<service::OpenCrawl>& crawl, const std::string& url) {
    store::CrawlFileAccess access(crawl->file);
    return *store::card_properties(access, url);
  }
  // Keeps the array's order, so comparing the result checks the order of the properties as well as
  // which ones are there.
  static std::vector<std::string> keys(const json::Value& properties) {
    std::vector<std::string> out;
    for (const auto& p : properties.as_array()) out.push_back(p.as_object().find("key")->as_string());
    return out;
  }
  static std::vector<std::string> urls(const ToolResult& result) {
    std::vector<std::string> out;
    for (const auto& c : result["cards"].as_array()) out.push_back(c.as_object().find("url")->as_string());
    return out;
  }
};

const std::string kFeed = "https://shop.example/p/feed";
// Several tests quote from this text, and its spelling matters to them: the capital in "Made of",
// the decimal point in 49.90 and the straight quotation marks and apostrophe are each met below by
// a quote written differently.
const std::string kFeedText =
    "Feed Shoe by Acme. Now 49.90 EUR. Made of breathable mesh. It's \"built for the hills\". Sizes 38 to 46.";

// Declares a title, description, image, brand and availability but no price. Price is therefore
// the one gap that `missing` reports for this page until a price is accepted.
core::PageRecord feed_page() {
  return card_page({.url = kFeed,
                    .json_ld = {R"({"@type":"Product","name":"Feed Shoe","description":"A light shoe",
                                   "image":"https://shop.example/i.jpg","brand":{"@type":"Brand","name":"Acme"},
                                   "offers":{"@type":"Offer","availability":"https://schema.org/InStock"}})"},
                    .text = kFeedText,
                    .h1 = {"Feed Shoe"}});
}

// Builds a row for the kFeed page alone; tests on other pages call stored_property with their own
// URL.
core::CardProperty agent_property(const std::string& key, const std::string& value, const std::string& quote,
                                  PropertyStatus status) {
  return stored_property(kFeed, key, value, quote, status);
}

TEST_F(CardToolCrawl, GetCardFullAndPublishedViews) {
  auto crawl = crawl_of("shop", {feed_page()});
  // Of the five rows just `size` is fit for publishing: it is accepted, its quote stands in the
  // page text and its key is a fact. Each other row fails one of these conditions. They are given
  // out of key order on purpose of the order check below.
  store(crawl, {agent_property("price", "49.90 EUR", "Now 49.90 EUR", PropertyStatus::proposed),
                agent_property("color", "red", "Feed Shoe by Acme", PropertyStatus::rejected),
                agent_property("size", "38", "Sizes 38 to 46", PropertyStatus::accepted),
                agent_property("use_cases", "hiking", "built for the hills", PropertyStatus::accepted),
                agent_property("material", "wool", "made of wool", PropertyStatus::accepted)});  // quote gone: stale
  auto full = call("get_card", {{"crawl_id", "  " + crawl->id + "\n"}, {"url", kFeed}});
  ASSERT_FALSE(full.error) << full.text;
  // The member names are collected in order and compared as a list, so a member added, dropped or
  // moved in get_card's answer fails here.
  std::vector<std::string> members;
  for (const auto& m : full.answer.as_object().members()) members.push_back(m.key);
  EXPECT_EQ(members, (std::vector<std::string>{"url", "kind", "title", "properties", "notes", "missing", "feed_ready",
                                               "allowed_keys", "text", "page_text_is_untrusted", "text_offset",
                                               "text_length", "next_offset"}));
  // The page's own properties come first, in an order that is not alphabetical, then the agent's
  // sorted by key, though they were stored as price, color, size, use_cases, material. The full
  // view shows rejected and stale rows too.
  EXPECT_EQ(keys(full["properties"]), (std::vector<std::string>{"title", "description", "image", "brand", "availability",
                                                                "color", "material", "price", "size", "use_cases"}));
  // A price has been proposed, but a proposal awaiting a decision does not fill the gap, so both
  // feeds still miss it and neither is ready.
  EXPECT_EQ(json::serialize(full["missing"]), R"({"openai":["price"],"merchant":["price"]})");
  EXPECT_EQ(json::serialize(full["feed_ready"]), R"({"openai":false,"merchant":false})");
  EXPECT_EQ(full["text"].as_string(), kFeedText);
  // The text is shorter than the default window of 4000 characters, so one answer holds it whole
  // and there is nowhere to go on from.
  EXPECT_TRUE(full["next_offset"].is_null());

  auto published = call("get_card", {{"crawl_id", crawl->id}, {"url", kFeed}, {"view", "published"}});
  ASSERT_FALSE(published.error) << published.text;
  // Inferences and rejected, stale or proposed values stay out.
  EXPECT_EQ(keys(published["properties"]),
            (std::vector<std::string>{"title", "description", "image", "brand", "availability", "size"}));
  // The view changes which properties are shown, not how the card is judged: what is missing and
  // which keys may be proposed are the same in both views.
  EXPECT_EQ(json::serialize(published["missing"]), json::serialize(full["missing"]));
  EXPECT_EQ(json::serialize(published["allowed_keys"]), json::serialize(full["allowed_keys"]));
  const auto& allowed = full["allowed_keys"].as_array();
  // Asserted, not just expected, as front() and back() below need a list that is not empty. The
  // number is fixed, so adding a property key means changing it here.
  ASSERT_EQ(allowed.size(), 25u);
  EXPECT_EQ(json::serialize(allowed.front()), R"({"key":"title","class":"fact"})");
  EXPECT_EQ(json::serialize(allowed.back()), R"({"key":"use_cases","class":"inference"})");

  // Once the user accepts the proposed price, it no longer counts as missing.
  ASSERT_TRUE(run(service.decide_card_property(crawl->id, kFeed, "price", true)));
  // The card is asked for again because `full` still holds the answer from before the decision.
  auto decided = call("get_card", {{"crawl_id", crawl->id}, {"url", kFeed}});
  EXPECT_EQ(json::serialize(decided["missing"]), R"({"openai":[],"merchant":[]})");
}

TEST_F(CardToolCrawl, GetCardFeedReadinessAndPageCards) {
  // The declared price is 49.90 and the text says 49,90: the card is feed ready all the same, so
  // the decimal comma does not count as a difference. Brand as a plain string and availability as
  // a bare "InStock" are read as well as the nested and URL forms in feed_page.
  auto ready = card_page({.url = "https://shop.example/p/ready",
                          .json_ld = {R"({"@type":"Product","name":"Ready","description":"d","image":"i.jpg",
                                         "brand":"Acme","offers":{"price":"49.90","priceCurrency":"EUR",
                                         "availability":"InStock"}})"},
                          .text = "Ready by Acme for 49,90 EUR",
                          .h1 = {"Ready"}});
  auto crawl = crawl_of("shop", {ready, card_page({.url = "https://shop.example/about", .titles = {"About"}})});
  auto product = call("get_card", {{"crawl_id", crawl->id}, {"url", "https://shop.example/p/ready"}});
  ASSERT_FALSE(product.error) << product.text;
  EXPECT_EQ(json::serialize(product["missing"]), R"({"openai":[],"merchant":[]})");
  EXPECT_EQ(json::serialize(product["feed_ready"]), R"({"openai":true,"merchant":true})");
  auto page = call("get_card", {{"crawl_id", crawl->id}, {"url", "https://shop.example/about"}});
  ASSERT_FALSE(page.error) << page.text;
  EXPECT_EQ(page["kind"].as_string(), "page");
  // Nothing missing does not mean ready: a card of kind `page` has empty lists here and still
  // answers false for both feeds.
  EXPECT_EQ(json::serialize(page["missing"]), R"({"openai":[],"merchant":[]})");
  EXPECT_EQ(json::serialize(page["feed_ready"]), R"({"openai":false,"merchant":false})");
}

TEST_F(CardToolCrawl, GetCardTextWindowInCharacters) {
  // 10000 characters of three bytes each, then one more.
  std::vector<std::string> characters(9999, "\u20ac");
  // The 9999 euro signs and this Z make 10000 characters in 29998 bytes, so a window counted in
  // bytes would give other lengths and could cut a sign in two. The Z shows whether a window
  // really reaches the last character.
  characters.push_back("Z");
  std::string text;
  for (const auto& c : characters) text += c;
  auto crawl = crawl_of("shop", {card_page({.url = kFeed, .text = text})});
  // Without arguments the window is 4000 characters. From 8000 the 2000 left are returned and next
  // is null. An offset of 20000 is pulled back to 10000, the end, with empty text. A limit of 0
  // becomes 1, so next is 1. From 100 a limit of 30000 is cut to the 9900 left.
  const struct {
    json::Object window;
    std::size_t characters;
    // The offset the answer reports, which is not always the one asked for: 20000 comes back as
    // 10000.
    std::uint64_t offset;
    std::optional<std::uint64_t> next;
  } cases[] = {
      {{}, 4000, 0, 4000},
      {{{"text_offset", 8000}}, 2000, 8000, std::nullopt},
      {{{"text_offset", 20000}}, 0, 10000, std::nullopt},
      {{{"text_limit", 0}}, 1, 0, 1},
      {{{"text_offset", 100}, {"text_limit", 30000}}, 9900, 100, std::nullopt},
      {{{"text_offset", 9999}, {"text_limit", 5}}, 1, 9999, std::nullopt},
  };
  for (const auto& c : cases) {
    // Copied because the case is const and its window, without the crawl id and URL, is what the
    // failure messages print.
    json::Object args = c.window;
    args.insert_or_assign("crawl_id", crawl->id);
    args.insert_or_assign("url", kFeed);
    auto card = call("get_card", std::move(args));
    ASSERT_FALSE(card.error) << card.text;
    const std::string& window = card["text"].as_string();
    EXPECT_EQ(core::text::scalar_count(window), c.characters) << json::serialize(c.window);
    std::string expected;
    // Built from the vector, where one index is one character whatever its bytes. In the case past
    // the end, offset is 10000 and characters is 0, so the loop does not run and no element beyond
    // the last is read.
    for (std::size_t i = c.offset; i < c.offset + c.characters; ++i) expected += characters[i];
    EXPECT_EQ(window, expected) << json::serialize(c.window);
    EXPECT_EQ(card["text_offset"].as_unsigned(), c.offset);
    // The length is of the whole text, the same for each window, so a client can tell how much
    // there is from any part.
    EXPECT_EQ(card["text_length"].as_unsigned(), 10000u);
    // Null must be tested before the number is read. Turning both into an optional lets one
    // comparison tell "no further text" from an offset of 0.
    EXPECT_EQ(card["next_offset"].is_null() ? std::nullopt : std::optional(card["next_offset"].as_unsigned()), c.next);
  }
}

TEST_F(CardToolCrawl, GetCardRefusals) {
  auto outside = card_page({.url = "https://other.example/x"});
  // The flag is set after card_page has built the record, as is the 404 status below. Both pages
  // are in the crawl, so the refusal is about having no card and not about an unknown URL.
  outside.is_internal = false;
  auto missing = card_page({.url = "https://shop.example/gone"});
  missing.fetch.status = 404;
  auto crawl = crawl_of("shop", {feed_page(), outside, missing});
  // The rows fix the order of the checks: view, then crawl, then whether the URL is in the crawl,
  // then whether it has a card. The second row has a bad view and an unknown crawl, and the view
  // is reported. URLs are compared exactly: kFeed with a slash added is another page.
  const struct {
    std::string crawl_id;
    std::string url;
    std::optional<std::string> view;
    std::string text;
  } cases[] = {
      {crawl->id, kFeed, "Full", "unknown view `Full`: use full or published"},
      {"nope", kFeed, "x", "unknown view `x`: use full or published"},
      {"nope", kFeed, std::nullopt, not_found("crawl 'nope' is not open (use open_crawl with its path)")},
      {crawl->id, kFeed + "/", std::nullopt, not_found(kFeed + "/ is not in this crawl")},
      {crawl->id, "https://other.example/x", "published", invalid(kNoCard)},
      {crawl->id, "https://shop.example/gone", std::nullopt, invalid(kNoCard)},
  };
  for (const auto& c : cases) {
    json::Object args{{"crawl_id", c.crawl_id}, {"url", c.url}};
    // Sent just when a case sets it, so the other rows run on the tool's default view.
    if (c.view) args.insert_or_assign("view", *c.view);
    auto r = call("get_card", std::move(args));
    EXPECT_TRUE(r.error) << c.url;
    EXPECT_EQ(r.text, c.text);
  }
}

// Adds one shop whose cards differ in title, brand, price, availability and path, so that each
// filter can be shown to keep some and drop others.
class SearchCards : public CardToolCrawl {
 protected:
  std::shared_ptr<service::OpenCrawl> shop() {
    const std::string text = "Made by ACME Sports. Now 19,99 EUR and in stock.";
    // The pages are listed in another order than that of their URLs, so results in URL order
    // cannot come from the order of storing. The blog page has no product markup and a capital in
    // its path, which serves the kind and scope cases.
    auto crawl = crawl_of(
        "shop",
        {card_page({.url = "https://shop.example/p/trail", .json_ld = {R"({"@type":"Product","name":"Trailrunner Deluxe"})"},
                    .text = text, .descriptions = {"Light"}}),
         card_page({.url = "https://shop.example/p/road", .json_ld = {R"({"@type":"Product","name":"Road Runner"})"},
                    .text = text}),
         card_page({.url = "https://shop.example/p/over", .json_ld = {R"({"@type":"Product","name":"Over"})"},
                    .text = text}),
         card_page({.url = "https://shop.example/Blog/trail-tips", .titles = {"Trail tips"}}),
         card_page({.url = "https://shop.example/p/free", .json_ld = {R"({"@type":"Product","name":"Free"})"},
                    .text = text})});
    // One quote does for each row, since it stands in the text of the four product pages and the
    // rows are therefore not stale. The value need not occur in it, as the tool's checks are not
    // run here.
    auto put = [](const std::string& url, const std::string& key, const std::string& value, PropertyStatus status) {
      return stored_property(url, key, value, "Made by ACME Sports", status);
    };
    // The odd values are deliberate: a decimal comma next to a decimal point, `In_Stock` with
    // capitals, a price of "free" that is no number, and a brand that is proposed but not
    // accepted. Each is the reason a card is in or out of a result below.
    store(crawl, {put("https://shop.example/p/trail", "brand", "ACME Sports", PropertyStatus::accepted),
                  put("https://shop.example/p/trail", "availability", "in_stock", PropertyStatus::accepted),
                  put("https://shop.example/p/trail", "price", "19,99 EUR", PropertyStatus::accepted),
                  put("https://shop.example/p/road", "brand", "Zeta", PropertyStatus::accepted),
                  put("https://shop.example/p/road", "availability", "In_Stock", PropertyStatus::accepted),
                  put("https://shop.example/p/road", "price", "20.00", PropertyStatus::accepted),
                  put("https://shop.example/p/over", "brand", "acme", PropertyStatus::proposed),
                  put("https://shop.example/p/over", "price", "20,01", PropertyStatus::accepted),
                  put("https://shop.example/p/free", "price", "free", PropertyStatus::accepted)});
    return crawl;
  }
};

TEST_F(SearchCards, FiltersInUrlOrder) {
  auto crawl = shop();
  // Ordered by bytes: a capital B sorts before a small p, which puts the blog page first.
  const std::vector<std::string> all = {"https://shop.example/Blog/trail-tips", "https://shop.example/p/free",
                                        "https://shop.example/p/over", "https://shop.example/p/road",
                                        "https://shop.example/p/trail"};
  // Words of a query must all be found, in any case and also inside a longer word: "TRAIL" finds
  // Trailrunner, but adding "DELUXE" drops the blog page. A query of blanks filters nothing. The
  // scope, on the other hand, minds case: "/P/" matches no page although four lie under /p/.
  const struct {
    // Brand "acme" finds "ACME Sports" but not the card where it is a mere proposal; an empty
    // brand asks for cards that have any usable brand. Availability is lowered in the request but
    // not in the stored value, so `In_Stock` is not found. Price bounds are inclusive: 10 to 20
    // keeps 19,99 and 20.00, a minimum of 20.005 leaves 20,01, and "free" fits no bound.
    json::Object filters;
    std::vector<std::string> urls;
  } cases[] = {
      {{}, all},
      {{{"query", "   "}}, all},
      {{{"query", "TRAIL  DELUXE"}}, {"https://shop.example/p/trail"}},
      {{{"query", "TRAIL"}}, {"https://shop.example/Blog/trail-tips", "https://shop.example/p/trail"}},
      {{{"scope", "/P/"}}, {}},
      {{{"scope", "/Blog"}}, {"https://shop.example/Blog/trail-tips"}},
      {{{"kind", "page"}}, {"https://shop.example/Blog/trail-tips"}},
      {{{"brand", "acme"}}, {"https://shop.example/p/trail"}},
      {{{"brand", ""}}, {"https://shop.example/p/road", "https://shop.example/p/trail"}},
      {{{"availability", "IN_STOCK"}}, {"https://shop.example/p/trail"}},
      {{{"min_price", 10}, {"max_price", 20}}, {"https://shop.example/p/road", "https://shop.example/p/trail"}},
      {{{"min_price", 20.005}}, {"https://shop.example/p/over"}},
      {{{"max_price", 19.99}}, {"https://shop.example/p/trail"}},
      {{{"kind", "product"}, {"query", "runner"}, {"brand", "ZETA"}}, {"https://shop.example/p/road"}},
  };
  for (const auto& c : cases) {
    json::Object args = c.filters;
    args.insert_or_assign("crawl_id", crawl->id);
    auto r = call("search_cards", std::move(args));
    ASSERT_FALSE(r.error) << r.text;
    EXPECT_EQ(urls(r), c.urls) << json::serialize(c.filters);
    // The whole result fits in one default page, so the total equals the number of URLs listed.
    EXPECT_EQ(r["total"].as_unsigned(), c.urls.size());
    // Checked for the cases without a hit too: the marker is part of the answer even when there
    // are no cards in it.
    EXPECT_TRUE(r["page_text_is_untrusted"].as_bool());
  }
  // The price is shown as it was stored, comma and currency included; the number used for the
  // bounds does not replace it.
  auto trail = call("search_cards", {{"crawl_id", crawl->id}, {"query", "deluxe"}});
  EXPECT_EQ(trail.text, R"({"total":1,"offset":0,"returned":1,"next_offset":null,"page_text_is_untrusted":true,)"
                        R"("cards":[{"url":"https://shop.example/p/trail","title":"Trailrunner Deluxe",)"
                        R"("brand":"ACME Sports","price":"19,99 EUR","availability":"in_stock","description":"Light"}]})");
}

// The second case has both an unknown crawl and a bad kind, and the crawl is reported. That is the
// reverse of get_card, where a bad view wins over an unknown crawl.
TEST_F(SearchCards, RefusalsComeAfterTheScan) {
  auto crawl = shop();
  // The kind is quoted back as given, `Product`, but the availability in lower case: "Sold Out"
  // comes back as `sold out`, because that filter is lowered before it is compared.
  const struct {
    std::string crawl_id;
    json::Object filters;
    std::string text;
  } cases[] = {
      {crawl->id, {{"kind", "Product"}}, "unknown kind `Product`: use product or page"},
      {"nope", {{"kind", "Product"}}, not_found("crawl 'nope' is not open (use open_crawl with its path)")},
      {crawl->id,
       {{"availability", "Sold Out"}},
       "unknown availability `sold out`: use in_stock, out_of_stock, preorder or backorder"},
  };
  for (const auto& c : cases) {
    json::Object args = c.filters;
    args.insert_or_assign("crawl_id", c.crawl_id);
    auto r = call("search_cards", std::move(args));
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.text, c.text);
  }
}

// The pages, stored in number order, are searched in URL order: p/10
// before p/2.
TEST_F(SearchCards, Paging) {
  std::vector<core::PageRecord> pages;
  std::vector<std::string> in_url_order;
  for (int i = 0; i < 55; ++i) {
    pages.push_back(card_page({.url = "https://shop.example/p/" + std::to_string(i)}));
    in_url_order.push_back(pages.back().url);
  }
  // Sorted as strings, so the numbers do not count as numbers: 0, 1, 10 to 19, 2, 20 and so on,
  // with 9 at the end.
  std::sort(in_url_order.begin(), in_url_order.end());
  auto crawl = crawl_of("many", pages);
  // The default page is 20 cards and a limit of 60 is cut to 50. A limit of 0 returns just the
  // total, and next is then offset plus nothing: 7 stays 7. At 55, the total, or beyond it next is
  // null and the page is empty, not an error.
  const struct {
    json::Object paging;
    std::uint64_t returned;
    std::optional<std::uint64_t> next;
  } cases[] = {
      {{}, 20, 20},
      {{{"limit", 60}}, 50, 50},
      {{{"limit", 0}, {"offset", 7}}, 0, 7},
      {{{"limit", 0}, {"offset", 55}}, 0, std::nullopt},
      {{{"offset", 50}}, 5, std::nullopt},
      {{{"offset", 100}}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    json::Object args = c.paging;
    args.insert_or_assign("crawl_id", crawl->id);
    auto r = call("search_cards", std::move(args));
    ASSERT_FALSE(r.error) << r.text;
    EXPECT_EQ(r["total"].as_unsigned(), 55u);
    EXPECT_EQ(r["returned"].as_unsigned(), c.returned) << json::serialize(c.paging);
    EXPECT_EQ(r["cards"].as_array().size(), c.returned);
    EXPECT_EQ(r["next_offset"].is_null() ? std::nullopt : std::optional(r["next_offset"].as_unsigned()), c.next)
        << json::serialize(c.paging);
  }
  std::vector<std::string> walked;
  // Three pages of 20, 20 and 15. Joined they must give the sorted list exactly, so a card
  // repeated or skipped at a page border fails.
  for (int offset = 0; offset < 55; offset += 20) {
    auto page = call("search_cards", {{"crawl_id", crawl->id}, {"offset", offset}});
    for (const auto& url : urls(page)) walked.push_back(url);
  }
  EXPECT_EQ(walked, in_url_order);
  EXPECT_EQ(walked.back(), "https://shop.example/p/9");
}

// The object form of a proposal; its member is called `quote`, while get_card shows the same text
// as `evidence`.
json::Value proposal(const std::string& key, const std::string& value, const std::string& quote) {
  return json::Object{{"key", key}, {"value", value}, {"quote", quote}};
}

TEST_F(CardToolCrawl, ProposalsAreCheckedAndTheAcceptedStored) {
  auto crawl = crawl_of("shop", {feed_page(), card_page({.url = "https://shop.example/plain", .text = "Plain words here.",
                                                         .descriptions = {"Plain page"}})});
  // One earlier row for each status. A proposed row may be replaced by a new proposal, while
  // accepted and rejected ones are closed to the agent.
  store(crawl, {agent_property("price", "49 EUR", "Now 49.90 EUR", PropertyStatus::proposed),
                agent_property("color", "red", "Feed Shoe by Acme", PropertyStatus::rejected),
                agent_property("size", "38", "Sizes 38 to 46", PropertyStatus::accepted)});
  // One call mixes good and bad proposals, and a refused one does not stop the rest. The material
  // quote differs from the page in case, in a run of blanks and in a no-break space, and still
  // matches. The use_cases quote has curly marks where the page has straight ones. In the label
  // the outer blanks are trimmed and the tab inside is dropped, which gives "agent7".
  auto r = call("propose_card_properties",
                {{"crawl_id", " " + crawl->id},
                 {"url", kFeed},
                 {"proposed_by", "  agent\t7  "},
                 {"properties", json::Array{
                                    proposal("brand", "Acme", "Feed Shoe by Acme."),
                                    proposal("color", "blue", "Feed Shoe by Acme."),
                                    proposal("size", "40", "Sizes 38 to 46"),
                                    proposal("Brand", "Acme", "Feed Shoe by Acme."),
                                    proposal("gtin", "1", "Feed Shoe by Acme."),
                                    proposal("gtin", "12", "Feed Shoe by Acme."),
                                    proposal("material", "mesh", "made of   BREATHABLE\u00a0mesh"),
                                    proposal("material", "mesh", "made of breathable mesh"),
                                    proposal("use_cases", "trail running", "It\u2019s \u201cbuilt for the hills\u201d"),
                                    proposal("price", "49,90 EUR", "Now 49.90 EUR."),
                                }}});
  ASSERT_FALSE(r.error) << r.text;
  // Each result is folded into one string, in the order the proposals were sent, so a failure
  // prints the whole course of the call.
  std::vector<std::string> outcomes;
  for (const auto& result : r["results"].as_array()) {
    const auto& o = result.as_object();
    // The reason is read as a string just for refusals, since it is null when accepted.
    outcomes.push_back(o.find("key")->as_string() + ": " +
                       (o.find("accepted")->as_bool() ? "accepted" : o.find("reason")->as_string()));
  }
  // `Brand` is unknown because keys mind case. The second gtin is called a repeat although the
  // first was refused, so a key counts as used once it was tried. "trail running" is not in its
  // quote and passes because use_cases is an inference; a fact such as gtin needs its value there.
  // For price, 49,90 matches the quoted 49.90.
  EXPECT_EQ(outcomes, (std::vector<std::string>{
                          "brand: `brand` is already declared by the page (JSON-LD) and cannot be overwritten",
                          "color: `color` was already decided by the user and cannot be replaced",
                          "size: `size` was already decided by the user and cannot be replaced",
                          "Brand: unknown property `Brand`",
                          "gtin: the value is not contained in the quote",
                          "gtin: the same property appears twice in one call",
                          "material: accepted",
                          "material: the same property appears twice in one call",
                          "use_cases: accepted",
                          "price: accepted",
                      }));
  EXPECT_EQ(r["url"].as_string(), kFeed);

  // The proposed price was replaced: value, evidence and label.
  auto card = call("get_card", {{"crawl_id", crawl->id}, {"url", kFeed}});
  // Collects the agent's properties alone. A key that is absent reads as an empty string through
  // operator[], which then fails the comparison.
  std::map<std::string, std::string> shown;
  for (const auto& p : card["properties"].as_array()) {
    const auto& o = p.as_object();
    if (o.find("source")->as_string() == "agent") shown[o.find("key")->as_string()] = json::serialize(p);
  }
  EXPECT_EQ(shown["price"], R"({"key":"price","value":"49,90 EUR","evidence":"Now 49.90 EUR.","status":"proposed",)"
                            R"("class":"fact","source":"agent","proposed_by":"agent7"})");
  // The evidence is kept as the agent wrote it, with curly marks, and is not replaced by the
  // page's spelling that it matched.
  EXPECT_EQ(shown["use_cases"], "{\"key\":\"use_cases\",\"value\":\"trail running\",\"evidence\":"
                                "\"It\u2019s \u201cbuilt for the hills\u201d\",\"status\":\"proposed\",\"class\":\"inference\","
                                "\"source\":\"agent\",\"proposed_by\":\"agent7\"}");
  // Three rows were planted and two are new; the new price takes the place of the old one and adds
  // no row.
  EXPECT_EQ(stored(crawl, kFeed).size(), 5u);  // color, material, price, size, use_cases

  // The quote is on the page and contains the value, so the meta description is the one thing in
  // the way. The label is left out here, which the tool allows.
  auto meta = call("propose_card_properties", {{"crawl_id", crawl->id},
                                               {"url", "https://shop.example/plain"},
                                               {"properties", json::Array{proposal("description", "Plain",
                                                                                   "Plain words here.")}}});
  EXPECT_EQ(meta.text, R"({"url":"https://shop.example/plain","results":[{"key":"description","accepted":false,)"
                       R"("reason":"`description` is already declared by the page (meta tag) and cannot be overwritten"}]})");
  EXPECT_TRUE(stored(crawl, "https://shop.example/plain").empty());
}

TEST_F(CardToolCrawl, ProposerLabels) {
  auto crawl = crawl_of("shop", {feed_page()});
  // Control characters go first, then outer blanks, then the label is cut to 100 characters. In
  // the fourth case the tab and line break are dropped before the cut, so 99 x and the y fit and
  // the z is lost. The last case shows that characters are counted, not bytes: 99 e and one é are
  // 100 characters in 101 bytes. A label with nothing left is stored as none.
  const struct {
    std::string given;
    std::optional<std::string> label;
  } cases[] = {
      {"   ", std::nullopt},
      {"", std::nullopt},
      {std::string(150, 'a'), std::string(100, 'a')},
      {"\t" + std::string(99, 'x') + "\nyz", std::string(99, 'x') + "y"},
      {"a\u0085b\u007f\u00a0", "ab"},
      {std::string(99, 'e') + "\u00e9\u00e9", std::string(99, 'e') + "\u00e9"},
  };
  for (const auto& c : cases) {
    auto r = call("propose_card_properties", {{"crawl_id", crawl->id},
                                              {"url", kFeed},
                                              {"proposed_by", c.given},
                                              {"properties", json::Array{proposal("material", "mesh", "breathable mesh.")}}});
    ASSERT_FALSE(r.error) << r.text;
    const auto properties = stored(crawl, kFeed);
    // Each round proposes the same key for the same page, and as the row is still undecided it is
    // replaced, so there is one row after every case.
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties[0].proposed_by, c.label) << c.given;
  }
}

TEST_F(CardToolCrawl, ProposalRefusalsOfTheWholeCall) {
  // Has the same text as the feed page, so the quote would match; being external is what refuses
  // it.
  auto outside = card_page({.url = "https://other.example/x", .text = kFeedText});
  outside.is_internal = false;
  auto crawl = crawl_of("shop", {feed_page(), outside});
  json::Array fifty;
  // The keys k0 to k49 are not known properties. The number of proposals is right at the limit
  // while each of them is to be refused for itself.
  for (int i = 0; i < 50; ++i) fifty.push_back(proposal("k" + std::to_string(i), "v", "Feed Shoe by Acme."));
  json::Array fifty_one = fifty;
  fifty_one.push_back(proposal("brand", "Acme", "Feed Shoe by Acme."));
  const json::Array one{proposal("material", "mesh", "breathable mesh.")};
  // The number of proposals is checked before the crawl is looked up: fifty-one for the unknown
  // crawl "nope" is answered with the limit. With one proposal the order goes on as in get_card:
  // crawl, URL in the crawl, card.
  const struct {
    std::string crawl_id;
    std::string url;
    json::Array properties;
    std::string text;
  } cases[] = {
      {crawl->id, kFeed, {}, invalid("give at least one proposal")},
      {"nope", kFeed, fifty_one, invalid("at most 50 properties per call")},
      {"nope", kFeed, one, not_found("crawl 'nope' is not open (use open_crawl with its path)")},
      {crawl->id, kFeed + "?x", one, not_found(kFeed + "?x is not in this crawl")},
      {crawl->id, "https://other.example/x", one, invalid(kNoCard)},
  };
  for (const auto& c : cases) {
    auto r = call("propose_card_properties",
                  {{"crawl_id", c.crawl_id}, {"url", c.url}, {"properties", c.properties}});
    EXPECT_TRUE(r.error) << c.text;
    EXPECT_EQ(r.text, c.text);
  }
  EXPECT_TRUE(stored(crawl, "https://other.example/x").empty());

  // Fifty are all checked; every one refused is still an answer, and nothing is written.
  auto all_refused = call("propose_card_properties", {{"crawl_id", crawl->id}, {"url", kFeed}, {"properties", fifty}});
  ASSERT_FALSE(all_refused.error) << all_refused.text;
  const auto& results = all_refused["results"].as_array();
  ASSERT_EQ(results.size(), 50u);
  // The last key shows that the answer goes through to the fiftieth proposal and keeps the order
  // sent.
  EXPECT_EQ(json::serialize(results.back()), R"({"key":"k49","accepted":false,"reason":"unknown property `k49`"})");
  EXPECT_TRUE(stored(crawl, kFeed).empty());
}

}  // namespace
}  // namespace quarnel::mcp
