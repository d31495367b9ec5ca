/*
 * Builds cards from small page descriptions and checks the properties, their statuses and the
 * notes. card_page turns a PageSpec into a record, which the build helper passes on with a fixed
 * time; tests that need a record the spec does not describe alter its fields and call the builder
 * directly. Most tests look at one status rule each, and the later ones cover stored properties,
 * pages without content and the conditions for getting a card.
 */
#include "analysis/cards/page_card.h"

#include <gtest/gtest.h>

#include "analysis/cards/test_pages.h"

namespace quarnel::analysis::cards {
namespace {

using core::PropertyStatus;
using testing::card_page;
using testing::PageSpec;
using testing::stored_property;

// A fixed build time lets built_at be compared exactly.
const core::CardTime kNow{std::chrono::milliseconds(1'700'000'000'000)};

core::Card build(const PageSpec& spec, const std::vector<core::CardProperty>& stored = {}) {
  return build_page_card(card_page(spec), stored, kNow);
}

PropertyStatus status_of(const core::Card& card, const std::string& key) {
  const auto* p = card.property(key);
  // A missing key fails the test here even where not_checked, the value returned for it, is what
  // the caller expects; the null pointer is never read.
  EXPECT_NE(p, nullptr) << key;
  return p ? p->status : PropertyStatus::not_checked;
}

// Takes the members as JSON text without a comma at either end, since the one after the type is
// added here.
std::string product(const std::string& members) { return R"({"@type":"Product",)" + members + "}"; }

// The name only has to occur somewhere in the joined headings and title, so "Trail Shoe" is
// verified by "Trail Shoes" and, whatever the case and blanks, by "TRAIL  shoe | Shop".
TEST(CardBuild, TitleCheckedAgainstHeadingsAndPageTitle) {
  const struct {
    std::vector<std::string> h1;
    std::vector<std::string> titles;
    PropertyStatus status;
  } cases[] = {
      {{"Trail Shoe \u2013 Men"}, {}, PropertyStatus::verified},
      {{"Trail Shoes"}, {}, PropertyStatus::verified},
      {{}, {"Shop"}, PropertyStatus::not_found},
      {{}, {"TRAIL  shoe | Shop"}, PropertyStatus::verified},
      {{"Trail", "Shoe"}, {}, PropertyStatus::verified},
  };
  for (const auto& c : cases) {
    const auto card = build({.json_ld = {product(R"("name":"Trail Shoe")")}, .titles = c.titles, .h1 = c.h1});
    EXPECT_EQ(status_of(card, "title"), c.status);
  }
}

// The price 1299 is found as "1.299" through its grouped spelling, while 19.99 in "Was 119.99"
// touches a digit and is refused. The sku row shows that a key without a rule stays unchecked
// rather than not_found, even on an empty page text.
TEST(CardBuild, PricesAndBrandsAgainstThePageText) {
  const struct {
    const char* members;
    const char* text;
    const char* key;
    PropertyStatus status;
  } cases[] = {
      {R"("offers":{"price":1299,"priceCurrency":"EUR"})", "Now 1.299 €", "price", PropertyStatus::verified},
      {R"("offers":{"price":1299.5,"priceCurrency":"EUR"})", "Now 1.299,50 €", "price", PropertyStatus::verified},
      {R"("offers":{"price":"19.99","priceCurrency":"EUR"})", "Was 119.99", "price", PropertyStatus::not_found},
      {R"("brand":"ACME")", "made by Acme Tools", "brand", PropertyStatus::verified},
      {R"("brand":"Acme\u00a0Tools")", "made by Acme Tools", "brand", PropertyStatus::verified},
      {R"("brand":"Zeta")", "made by Acme Tools", "brand", PropertyStatus::not_found},
      {R"("sku":"S1")", "", "sku", PropertyStatus::not_checked},
  };
  for (const auto& c : cases) {
    const auto card = build({.json_ld = {product(c.members)}, .text = c.text});
    EXPECT_EQ(status_of(card, c.key), c.status) << c.members;
  }
}

// A stock state is checked against what the page says: contradicted, it is
// not_found (and so no usable fact for feeds); stated, verified; unsaid, or
// said both ways (variants), unchecked.
TEST(CardBuild, AvailabilityAgainstThePageText) {
  // "Stockholm outfitters" holds no complete phrase, so the page counts as silent. PreOrder is not
  // compared at all, which is why "Out of stock" does not contradict it.
  const struct {
    const char* availability;
    const char* text;
    PropertyStatus status;
  } cases[] = {
      {"InStock", "Canyon Backpack 49.00 EUR Out of stock", PropertyStatus::not_found},
      {"InStock", "SOLD OUT", PropertyStatus::not_found},
      {"InStock", "Derzeit nicht auf Lager", PropertyStatus::not_found},
      {"InStock", "Only 3 left in stock", PropertyStatus::verified},
      {"InStock", "Add to basket", PropertyStatus::not_checked},
      {"InStock", "Size M out of stock, size L in stock", PropertyStatus::not_checked},
      {"InStock", "Stockholm outfitters", PropertyStatus::not_checked},
      {"OutOfStock", "Out of stock", PropertyStatus::verified},
      {"OutOfStock", "In stock", PropertyStatus::not_found},
      {"PreOrder", "Out of stock", PropertyStatus::not_checked},
  };
  for (const auto& c : cases) {
    // The table gives the bare schema.org name and the full form is put together here. A verified
    // row also proves that extraction turned it into in_stock or out_of_stock, as the build
    // compares no other values.
    const std::string offer = std::string(R"("offers":{"availability":"https://schema.org/)") + c.availability + "\"}";
    const auto card = build({.json_ld = {product(offer)}, .text = c.text});
    EXPECT_EQ(status_of(card, "availability"), c.status) << c.availability << " / " << c.text;
  }
}

TEST(CardBuild, HeadFallbacksOnAPageWithoutJsonLd) {
  // No JSON-LD is given, so each property must come from the head. The blanks around the first
  // title test the trimming, and "Later" must not show up.
  const auto card = build({.url = "https://shop.example/about",
                           .text = "About us",
                           .titles = {" About us ", "Later"},
                           .h1 = {"About us"},
                           .descriptions = {"Who we are"},
                           .og_image = "https://shop.example/a.png",
                           .lang = "en"});
  EXPECT_EQ(card.kind, core::CardKind::page);
  // ASSERT stops the test here on a wrong count, because the lines below index three entries.
  ASSERT_EQ(card.properties.size(), 3u);
  EXPECT_EQ(card.properties[0].key, "title");
  EXPECT_EQ(card.properties[0].value, "About us");
  EXPECT_EQ(card.properties[0].evidence, "page title");
  EXPECT_EQ(card.properties[0].status, PropertyStatus::verified);
  EXPECT_EQ(card.properties[1].evidence, "meta description");
  // Descriptions and images have no rule against the page text, so they stay unchecked, while the
  // title above is verified by the h1.
  EXPECT_EQ(card.properties[1].status, PropertyStatus::not_checked);
  EXPECT_EQ(card.properties[2].evidence, "og:image");
  EXPECT_EQ(card.properties[2].status, PropertyStatus::not_checked);
  for (const auto& p : card.properties) EXPECT_EQ(p.source, core::PropertySource::meta);
  EXPECT_EQ(card.title, "About us");
  EXPECT_EQ(card.lang, "en");
  EXPECT_EQ(card.built_at, kNow);

  // Only the first title and description count, even when blank.
  const auto blank = build({.titles = {"  ", "Second"}, .descriptions = {""}});
  EXPECT_TRUE(blank.properties.empty());
  // With no title property to read, the card's own title stays empty.
  EXPECT_FALSE(blank.title);
  // The JSON-LD's own values win over the head.
  const auto own = build({.json_ld = {product(R"("name":"Shoe","description":"D")")}, .titles = {"T"}, .descriptions = {"M"}});
  EXPECT_EQ(own.property("description")->value, "D");
  // The JSON-LD name fills the key title, so neither "T" nor "M" adds an entry and two properties
  // remain.
  EXPECT_EQ(own.properties.size(), 2u);
}

// A page cut for its size or nesting may hold a product's data past the
// cut: its card says it was read only in part, with the reason; a whole
// page's card says nothing of it.
TEST(CardBuild, ACutPageCardSaysItWasReadInPart) {
  const PageSpec spec{.titles = {"Trail shoe"}};
  EXPECT_TRUE(build(spec).notes.empty());
  core::PageRecord sized = card_page(spec);
  // This message has to come back word for word in the note, after its prefix.
  sized.fetch.error = {core::FetchErrorKind::too_large, "body exceeds limit of 100 bytes"};
  sized.data->size_cut_at = 100;
  core::PageRecord nested = card_page(spec);
  // No fetch error is set on this record, so its note must carry the builder's own fixed text.
  nested.data->nesting_cut_at = 40;
  const struct {
    const char* name;
    core::PageRecord page;
    std::string note;
  } cases[] = {
      {"cut for its size", sized, "page_cut:body exceeds limit of 100 bytes"},
      {"cut at its nesting", nested, "page_cut:HTML cut at its nesting limit"},
  };
  for (const auto& c : cases) {
    const core::Card card = build_page_card(c.page, {}, kNow);
    // The entire list is compared, so a second note would fail the test as well.
    EXPECT_EQ(card.notes, std::vector<std::string>{c.note}) << c.name;
    // A find result of 0 means that the readable form of the note begins with this phrase.
    EXPECT_EQ(core::note_text(card.notes.front()).find("the page was read only in part ("), 0u) << c.name;
  }
}

TEST(CardBuild, StoredDecisionsCarriedOverOrMadeStale) {
  const std::string url = "https://shop.example/p/x";
  const std::string quote = "Upper made of full-grain leather";
  // The set holds a brand that the page may also give, two values that live by their quote, a
  // rejected one, and the key "Colour", which differs from "color" and comes with a status that
  // needs no quote.
  const std::vector<core::CardProperty> stored = {
      stored_property(url, "brand", "Other", "sold by Other brand here", PropertyStatus::accepted),
      stored_property(url, "material", "leather", quote, PropertyStatus::accepted),
      stored_property(url, "color", "red", "Colour: bright red", PropertyStatus::rejected),
      stored_property(url, "size", "42", "Available in size 42", PropertyStatus::proposed),
      stored_property(url, "Colour", "red", "x", PropertyStatus::verified),
  };
  auto with_class = stored;
  // Both entries are set to inference with different outcomes: "color" has a class of its own,
  // which the build puts back to fact, while "Colour" has none and keeps what was stored.
  with_class[4].property_class = core::PropertyClass::inference;
  with_class[2].property_class = core::PropertyClass::inference;  // restored from the catalogue

  // The quote for material stands in the text with a doubled blank and other capitals, and still
  // matches because both sides are normalised.
  const auto still = build({.json_ld = {product(R"("name":"Shoe","brand":"ACME")")},
                            .text = "ACME shoe. Upper made of  FULL-grain leather. Available in size 42"},
                           with_class);
  // The page's own brand hides the accepted stored one, whose quote is not even looked at.
  EXPECT_EQ(still.property("brand")->source, core::PropertySource::json_ld);
  EXPECT_EQ(status_of(still, "material"), PropertyStatus::accepted);
  EXPECT_EQ(status_of(still, "color"), PropertyStatus::rejected);
  EXPECT_EQ(still.property("color")->property_class, core::PropertyClass::fact);
  EXPECT_EQ(status_of(still, "size"), PropertyStatus::proposed);
  EXPECT_EQ(still.property("Colour")->property_class, core::PropertyClass::inference);
  EXPECT_EQ(still.properties.back().key, "Colour");  // stored order after the page's own

  // The page gives no brand now, so the stored one is carried over, and its quote is not in
  // "Shoe". The rejected color has lost its quote as well and keeps its status.
  const auto gone = build({.json_ld = {product(R"("name":"Shoe")")}, .text = "Shoe"}, stored);
  EXPECT_EQ(status_of(gone, "brand"), PropertyStatus::stale);
  EXPECT_EQ(status_of(gone, "material"), PropertyStatus::stale);
  EXPECT_EQ(status_of(gone, "color"), PropertyStatus::rejected);
  EXPECT_EQ(status_of(gone, "size"), PropertyStatus::stale);
  // Becoming stale changes the status but leaves the time of the last update alone.
  EXPECT_EQ(gone.property("material")->updated_at, stored[1].updated_at);
}

TEST(CardBuild, PageWithoutContentIgnoresStoredProperties) {
  core::PageRecord page = card_page({});
  // Without data the build returns with only the address filled in, so even an accepted value is
  // left out, and kind keeps its default.
  page.data.reset();
  const auto card = build_page_card(
      page, {stored_property(page.url, "material", "wool", "a wool jumper here", PropertyStatus::accepted)}, kNow);
  EXPECT_EQ(card.kind, core::CardKind::page);
  EXPECT_TRUE(card.properties.empty());
  // A single expression covers three fields: it is true, and the test fails, as soon as one of
  // them is set.
  EXPECT_FALSE(card.built_at || card.title || card.lang);
}

TEST(CardBuild, CardPagesAndHtml) {
  core::PageRecord page = card_page({.body = "<p>x</p>"});
  EXPECT_TRUE(is_card_page(page));
  EXPECT_TRUE(page_has_html(page));
  // Each call alters one field in a copy of a page that passes, so a failure points to that
  // condition alone, and the page itself stays fit for the checks below.
  auto changed = [&](auto change) {
    core::PageRecord p = page;
    change(p);
    return is_card_page(p);
  };
  EXPECT_FALSE(changed([](core::PageRecord& p) { p.is_internal = false; }));
  EXPECT_FALSE(changed([](core::PageRecord& p) { p.data.reset(); }));
  EXPECT_FALSE(changed([](core::PageRecord& p) { p.fetch.status = 301; }));
  EXPECT_FALSE(changed([](core::PageRecord& p) { p.indexability = core::Indexability::non_indexable; }));

  // A stored body is HTML whatever its encoding: Shift_JIS, UTF-16.
  for (const core::Bytes& body : {core::Bytes{'<', 'h', '1', '>', 0x93, 0xFA, 0x96, 0x7B}, core::Bytes{0xff, 0xfe}}) {
    // Neither byte sequence is valid UTF-8; the answer depends only on the body not being empty.
    page.fetch.body = body;
    EXPECT_TRUE(page_has_html(page));
  }
  page.fetch.rendered_html = "<p>r</p>";
  EXPECT_TRUE(page_has_html(page));
  // An empty rendered string counts for nothing, so the result turns false only once the body is
  // cleared too.
  page.fetch.rendered_html = "";
  page.fetch.body.clear();
  EXPECT_FALSE(page_has_html(page));
}

}  // namespace
}  // namespace quarnel::analysis::cards
