/*
 * Feeds JSON-LD texts through the product extraction and its reading helpers, and compares values,
 * evidence paths and notes. The extract helper wraps the blocks in a page, while by_key and
 * evidence reduce a result to plain strings, so a table row can state its expectation as one
 * literal. Table checks print the row's JSON on failure.
 */
#include "analysis/cards/product_extraction.h"

#include <gtest/gtest.h>

#include <map>

#include "analysis/cards/test_pages.h"
#include "core/json/json.h"

namespace quarnel::analysis::cards {
namespace {

using testing::card_page;

// The position of a block in the argument is the N of json_ld[N] in the expected paths.
ExtractionResult extract(std::vector<std::string> blocks) {
  return extract_product_properties(card_page({.json_ld = std::move(blocks)}));
}

// key -> "value @ evidence"
std::map<std::string, std::string> by_key(const ExtractionResult& r) {
  std::map<std::string, std::string> out;
  // A repeated key would keep only its last property and the map sorts its keys, so tests of order
  // or count have to look at r.properties itself.
  for (const auto& p : r.properties) out[p.key] = p.value + " @ " + p.evidence;
  return out;
}

std::string evidence(const ExtractionResult& r, const std::string& key) {
  for (const auto& p : r.properties) {
    if (p.key == key) return p.evidence;
  }
  // An absent key gives an empty string, which matches no expected path and so fails the
  // comparison.
  return "";
}

// Each row places one product differently. A lone array element gets no index, while a block that
// does not parse and a number inside a graph still take up theirs. The later rows cover a list of
// types, a full IRI, a schema: prefix, subtypes of Product and white space around the block.
TEST(CardExtraction, PathsOfBlocksArraysAndGraphs) {
  const struct {
    std::vector<std::string> blocks;
    const char* title_evidence;
  } cases[] = {
      {{R"([{"@type":"Product","name":"A"}])"}, "json_ld[0].name"},
      {{R"([{"@type":"Thing"},{"@type":"Product","name":"A"}])"}, "json_ld[0][1].name"},
      {{"{not json", R"({"@type":"Product","name":"A"})"}, "json_ld[1].name"},
      {{R"({"@graph":[{"@type":"WebSite"},{"@type":"Product","name":"A"}]})"}, "json_ld[0].@graph[1].name"},
      {{R"({"@graph":[1,{"@type":"Product","name":"A"}]})"}, "json_ld[0].@graph[1].name"},
      {{R"({"@type":["Thing","https://schema.org/IndividualProduct"],"name":"A"})"}, "json_ld[0].name"},
      {{R"({"@type":"schema:ProductGroup","name":"A"})"}, "json_ld[0].name"},
      {{R"(  {"@type":"Product","name":"A"}  )"}, "json_ld[0].name"},
  };
  for (const auto& c : cases) {
    const auto r = extract(c.blocks);
    EXPECT_EQ(r.kind, core::CardKind::product) << c.blocks.back();
    EXPECT_EQ(evidence(r, "title"), c.title_evidence) << c.blocks.back();
  }
}

// In turn: a type in the wrong case, a graph that is not an array, text after the JSON, an array
// without objects, and an empty array. None may leave notes behind either.
TEST(CardExtraction, NoProductNodeGivesAPageCard) {
  for (const char* block : {R"({"@type":"product","name":"A"})", R"({"@graph":{"@type":"Product"}})",
                            R"({"@type":"Product"} trailing)", R"(["x", 1])", "[]"}) {
    const auto r = extract({block});
    EXPECT_EQ(r.kind, core::CardKind::page) << block;
    EXPECT_TRUE(r.properties.empty() && r.notes.empty()) << block;
  }
  // These nested arrays hold no object, so the block can give no candidate, but it still occupies
  // index 0 and the product is found under index 1.
  std::string deep = std::string(130, '[') + std::string(130, ']');
  EXPECT_EQ(extract({deep, R"({"@type":"Product","name":"A"})"}).properties.at(0).evidence, "json_ld[1].name");
}

// Block order decides which product is used, and the note counts both.
TEST(CardExtraction, FirstOfTwoProductsWithANote) {
  const auto r = extract({R"({"@type":"Product","name":"First"})", R"({"@type":"Product","name":"Second"})"});
  EXPECT_EQ(by_key(r)["title"], "First @ json_ld[0].name");
  EXPECT_EQ(r.notes, std::vector<std::string>{"multiple_products:2"});
}

// One product that exercises the field rules together. The blank gtin13 ends the search before
// gtin is reached, so no gtin is expected; the empty size list gives no property, and the missing
// height is left out of the dimensions.
TEST(CardExtraction, EveryPropertyRule) {
  const auto r = extract({R"({"@type":"Product","name":" Trail Shoe ","description":"Light",
    "image":["https://s.example/1.jpg",{"contentUrl":"https://s.example/2.jpg"},["https://s.example/3.jpg"]],
    "brand":"ACME","gtin13":"","gtin":123,"mpn":"M-1","sku":42,
    "material":["leather", 7, null],"color":"red","size":[],"category":"Shoes > Trail",
    "weight":{"value":1.2,"unitCode":"KGM"},"width":{"value":30,"unitCode":"CMT"},"depth":10,
    "offers":{"@type":"Offer","price":19.90,"priceCurrency":"EUR",
              "availability":"https://schema.org/SoldOut","itemCondition":"UsedCondition"},
    "aggregateRating":{"ratingValue":4.5,"ratingCount":"12"}})"});
  // The order is compared as a list because the properties are pushed in a fixed sequence that
  // by_key would lose.
  std::vector<std::string> order;
  for (const auto& p : r.properties) order.push_back(p.key);
  EXPECT_EQ(order, (std::vector<std::string>{"title", "description", "image", "additional_images", "brand", "mpn",
                                             "sku", "material", "color", "product_category", "weight", "dimensions",
                                             "price", "availability", "condition", "star_rating", "review_count"}));
  auto v = by_key(r);
  EXPECT_EQ(v["title"], "Trail Shoe @ json_ld[0].name");
  EXPECT_EQ(v["image"], "https://s.example/1.jpg @ json_ld[0].image[0]");
  // The object with contentUrl and the nested array are flattened into the second and third image.
  EXPECT_EQ(v["additional_images"], "https://s.example/2.jpg\nhttps://s.example/3.jpg @ json_ld[0].image[1..]");
  EXPECT_EQ(v["brand"], "ACME @ json_ld[0].brand.name");
  EXPECT_EQ(v["sku"], "42 @ json_ld[0].sku");
  // The number gets its text form and the null is dropped, with no empty entry left in the join.
  EXPECT_EQ(v["material"], "leather, 7 @ json_ld[0].material");
  EXPECT_EQ(v["product_category"], "Shoes > Trail @ json_ld[0].category");
  EXPECT_EQ(v["weight"], "1.2 KGM @ json_ld[0].weight");
  EXPECT_EQ(v["dimensions"], "30 CMT x 10 @ json_ld[0].width,height,depth");
  // The price is a JSON number here, so the trailing zero of 19.90 is gone.
  EXPECT_EQ(v["price"], "19.9 EUR @ json_ld[0].offers.price");
  EXPECT_EQ(v["availability"], "out_of_stock @ json_ld[0].offers.availability");
  EXPECT_EQ(v["condition"], "used @ json_ld[0].offers.itemCondition");
  EXPECT_EQ(v["star_rating"], "4.5 @ json_ld[0].aggregateRating.ratingValue");
  EXPECT_EQ(v["review_count"], "12 @ json_ld[0].aggregateRating.reviewCount");
  for (const auto& p : r.properties) {
    EXPECT_EQ(p.source, core::PropertySource::json_ld);
    EXPECT_EQ(p.status, core::PropertyStatus::not_checked);
  }
}

TEST(CardExtraction, GtinKeysInOrder) {
  // The search order of the keys decides, not their order in the JSON.
  EXPECT_EQ(by_key(extract({R"({"@type":"Product","gtin8":"8","gtin14":"14"})"}))["gtin"], "14 @ json_ld[0].gtin14");
  // Null has no text form, so the search goes on to the next key, unlike with the blank string in
  // the test above.
  EXPECT_EQ(by_key(extract({R"({"@type":"Product","gtin12":null,"gtin":"9"})"}))["gtin"], "9 @ json_ld[0].gtin");
  EXPECT_EQ(by_key(extract({R"({"@type":"Product","brand":{"@type":"Brand","name":"ACME"}})"}))["brand"],
            "ACME @ json_ld[0].brand.name");
}

// Covers the shapes an offer can take and the order in which price forms are tried. In the rows
// with an @id first, the reference remains the chosen offer, so the price of 5 USD behind it is
// not used. Where two notes are expected, aggregate_offer comes before price_format, because the
// form is chosen before its number is checked.
TEST(CardExtraction, OffersAndPrices) {
  const struct {
    const char* offers;
    const char* price;  // "" for none
    std::vector<std::string> notes;
  } cases[] = {
      {R"({"@type":"AggregateOffer","lowPrice":10,"priceCurrency":"EUR"})", "10 EUR @ json_ld[0].offers.lowPrice",
       {"aggregate_offer:json_ld[0].offers"}},
      {R"([{"@id":"#offer"},{"price":"5","priceCurrency":"USD"}])", "", {"unresolved_id:json_ld[0].offers[0]"}},
      {R"([{"@id":"#a"},{"@id":"#b"}])", "", {"unresolved_id:json_ld[0].offers[0]", "unresolved_id:json_ld[0].offers[1]"}},
      {R"({"price":"19.90"})", "19.90 @ json_ld[0].offers.price", {}},
      {R"({"price":19.90})", "19.9 @ json_ld[0].offers.price", {}},
      {R"({"price":20.0,"priceCurrency":"EUR"})", "20.0 EUR @ json_ld[0].offers.price", {}},
      {R"({"offers":[{"price":"7","priceCurrency":"GBP"}]})", "7 GBP @ json_ld[0].offers.offers[0].price", {}},
      {R"({"offers":{"price":"7"}})", "7 @ json_ld[0].offers.offers.price", {}},
      {R"({"offers":"x","price":"8"})", "8 @ json_ld[0].offers.price", {}},
      {R"({"priceSpecification":{"price":"9","priceCurrency":"CHF"}})",
       "9 CHF @ json_ld[0].offers.priceSpecification.price", {}},
      {R"({"priceCurrency":"EUR","priceSpecification":[3,{"minPrice":1},{"price":4,"priceCurrency":"USD"}]})",
       "4 EUR @ json_ld[0].offers.priceSpecification[2].price", {}},
      {R"("https://shop.example/offer")", "", {}},
      {R"([1, {"price":"2"}])", "2 @ json_ld[0].offers[1].price", {}},
      // Kept as written, with a note when it is not schema.org's number form.
      {R"({"price":"1.299,00","priceCurrency":"EUR"})", "1.299,00 EUR @ json_ld[0].offers.price",
       {"price_format:json_ld[0].offers.price"}},
      {R"({"price":"€19.99"})", "€19.99 @ json_ld[0].offers.price", {"price_format:json_ld[0].offers.price"}},
      {R"({"price":"1,299.00"})", "1,299.00 @ json_ld[0].offers.price", {"price_format:json_ld[0].offers.price"}},
      {R"({"@type":"AggregateOffer","lowPrice":"9,50"})", "9,50 @ json_ld[0].offers.lowPrice",
       {"aggregate_offer:json_ld[0].offers", "price_format:json_ld[0].offers.lowPrice"}},
  };
  for (const auto& c : cases) {
    // The offers text is spliced in unquoted, so each row has to be a complete JSON value, with
    // its own quotes if it is a string.
    const auto r = extract({std::string(R"({"@type":"Product","offers":)") + c.offers + "}"});
    // Indexing the map creates an empty string for a missing price, which is what the rows with ""
    // rely on.
    EXPECT_EQ(by_key(r)["price"], c.price) << c.offers;
    EXPECT_EQ(r.notes, c.notes) << c.offers;
  }
}

// Every value goes through both normalisers. An availability term is therefore also a text to the
// condition rule and comes out as new, whereas null and an object have no text and give none for
// both. "InStock " shows that terms are not trimmed.
TEST(CardExtraction, AvailabilityAndConditionTerms) {
  const struct {
    const char* value;
    std::optional<std::string> availability;
    std::optional<std::string> condition;
  } cases[] = {
      {R"("https://schema.org/InStock")", "in_stock", "new"},
      {R"("InStock ")", std::nullopt, "new"},
      {R"("schema:PreSale")", "preorder", "new"},
      {R"("http://schema.org/BackOrder")", "backorder", "new"},
      {R"("Discontinued")", std::nullopt, "new"},
      {R"("in_stock")", std::nullopt, "new"},
      {R"("NewCondition")", std::nullopt, "new"},
      {R"("Used")", std::nullopt, "new"},
      {R"("UsedCondition")", std::nullopt, "used"},
      {R"("https://schema.org/DamagedCondition")", std::nullopt, "used"},
      {R"("RefurbishedCondition")", std::nullopt, "refurbished"},
      {R"("")", std::nullopt, "new"},
      {"null", std::nullopt, std::nullopt},
      {R"({"@id":"x"})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto value = core::json::parse(c.value);
    // Stops the test before the result is dereferenced if a row is not valid JSON.
    ASSERT_TRUE(value.ok()) << c.value;
    EXPECT_EQ(normalize_availability(&*value), c.availability) << c.value;
    EXPECT_EQ(normalize_condition(&*value), c.condition) << c.value;
  }
  // A null pointer is what the lookup gives for an absent field.
  EXPECT_EQ(normalize_availability(nullptr), std::nullopt);
}

TEST(CardExtraction, TextForms) {
  auto text = [](const char* json) {
    // Dereferenced without a check, so the texts passed in must be valid JSON. The returned string
    // is a copy and outlives v.
    auto v = core::json::parse(json);
    return json_text(&*v);
  };
  EXPECT_EQ(text(" \" a \" "), " a ");
  EXPECT_EQ(text("true"), "true");
  EXPECT_EQ(text("-3"), "-3");
  // The exponent makes this a floating value although it is whole, hence the ".0".
  EXPECT_EQ(text("1e2"), "100.0");
  EXPECT_EQ(text("0.1"), "0.1");
  EXPECT_EQ(text("null"), std::nullopt);
  EXPECT_EQ(text("[1]"), std::nullopt);
  auto v = core::json::parse(R"([{"url":7},{"contentUrl":"c"},{"x":1},null,true,["n"]])");
  // The numeric url is taken by its text form. The object without a URL, the null and the bare
  // true add nothing.
  EXPECT_EQ(image_urls(&*v), (std::vector<std::string>{"7", "c", "n"}));
  auto q = core::json::parse(R"({"unitCode":"KGM"})");
  EXPECT_EQ(quantity_text(&*q), std::nullopt);
}

}  // namespace
}  // namespace quarnel::analysis::cards
