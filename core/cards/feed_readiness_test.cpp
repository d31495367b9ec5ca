/*
 * Tests the card catalogue, the note sentences, feed readiness and the summary row. Most readiness
 * cases start from `ready_card`, which passes the strict check, and change one property through
 * `find`, so a refusal can be put down to that change. The row test changes several properties at
 * once and checks how each count adds up.
 */
#include "core/cards/feed_readiness.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

// The defaults make a verified fact, so a test names only the status or class it is about.
CardProperty prop(std::string key, std::string value,
                  PropertyStatus status = PropertyStatus::verified,
                  PropertyClass property_class = PropertyClass::fact) {
  CardProperty p;
  p.url = "https://shop.test/p";
  p.key = std::move(key);
  p.value = std::move(value);
  p.status = status;
  p.property_class = property_class;
  return p;
}

// A product card with every feed field usable; tests change one thing.
Card ready_card() {
  Card card;
  card.url = "https://shop.test/p";
  card.kind = CardKind::product;
  card.title = "Boots";
  card.built_at = CardTime(std::chrono::milliseconds(1700000000000));
  // Mixes the three usable statuses on purpose for the reader of a failure: not_checked and
  // accepted are enough for description and brand, but the strict check needs the price to be
  // verified.
  card.properties = {prop("title", "Boots"),
                     prop("description", "Warm boots", PropertyStatus::not_checked),
                     prop("brand", "Acme", PropertyStatus::accepted),
                     prop("image", "https://shop.test/b.png"),
                     prop("availability", "in_stock"),
                     prop("price", "19.99 EUR")};
  return card;
}

// Returns the first match, the same property that Card::property judges. The reference points into
// the vector, so it must not be kept across an insertion. A missing key throws, so a mistyped one
// cannot pass unnoticed.
CardProperty& find(Card& card, std::string_view key) {
  for (auto& p : card.properties) {
    if (p.key == key) return p;
  }
  throw std::logic_error("no property");
}

TEST(CardFields, CatalogueAndClasses) {
  EXPECT_EQ(card_field_keys().size(), 25u);
  EXPECT_EQ(card_field_keys().front(), "title");
  EXPECT_EQ(card_field_keys().back(), "use_cases");
  EXPECT_EQ(card_field_class("price"), PropertyClass::fact);
  EXPECT_EQ(card_field_class("included_items"), PropertyClass::fact);
  EXPECT_EQ(card_field_class("suited_for"), PropertyClass::inference);
  EXPECT_EQ(card_field_class("use_cases"), PropertyClass::inference);
  EXPECT_FALSE(card_field_class("Price"));
  EXPECT_FALSE(card_field_class("colour"));
}

TEST(CardFields, UsablePropertiesAndFirstOfAKey) {
  std::vector<CardProperty> props;
  // Gives each status from 0 to 6 its own key, so the surviving keys tell which statuses are
  // usable: k0 is verified, k2 is not_checked and k4 is accepted.
  for (int s = 0; s <= 6; ++s) props.push_back(prop("k" + std::to_string(s), "v", PropertyStatus(s)));
  // Verified but an inference, so its key "i" must be absent from the result.
  props.push_back(prop("i", "v", PropertyStatus::verified, PropertyClass::inference));
  Card all;
  all.properties = props;
  std::vector<std::string> keys;
  for (const auto& p : usable_facts(all)) keys.push_back(p.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"k0", "k2", "k4"}));

  Card card;
  // The second brand would be usable, yet the lookup must stop at the first, which is not_found.
  card.properties = {prop("brand", "first", PropertyStatus::not_found), prop("brand", "second")};
  ASSERT_NE(card.property("brand"), nullptr);
  EXPECT_EQ(card.property("brand")->value, "first");
  EXPECT_EQ(card.property("Brand"), nullptr);
}

TEST(CardFields, NewPropertiesTakeTheirClassFromTheCatalogue) {
  const CardProperty inference = new_property("/p", "use_cases", "hiking", "q", PropertySource::agent);
  EXPECT_EQ(inference.property_class, PropertyClass::inference);
  EXPECT_EQ(inference.status, PropertyStatus::not_checked);
  EXPECT_FALSE(inference.proposed_by || inference.created_at || inference.updated_at);
  // Neither is a catalogue key: the match is exact in case and spelling. Such a property is still
  // created, as a fact.
  for (const char* unknown : {"Price", "colour"}) {
    EXPECT_EQ(new_property("/p", unknown, "v", "e", PropertySource::json_ld).property_class, PropertyClass::fact);
  }
}

TEST(CardNotes, SentencesOfTheThreeKinds) {
  const struct {
    const char* note;
    const char* text;
  } cases[] = {
      {"multiple_products:3", "3 products on this page; the first one is used"},
      {"unresolved_id:json_ld[0].offers[0]", "json_ld[0].offers[0] is an unresolved @id reference; its values are not guessed"},
      {"aggregate_offer:json_ld[1].offers", "json_ld[1].offers is an AggregateOffer: the lowest price is used"},
      {"price_format:json_ld[0].offers.price",
       "json_ld[0].offers.price is not a schema.org number (digits and a point before the decimals, no thousands "
       "separators)"},
      {"unresolved_id", "unresolved_id"},
      {"other:x", "other:x"},
      {"multiple_products:a:b", "a:b products on this page; the first one is used"},
  };
  // The table also covers notes that must come back unchanged, such as a known kind without a
  // colon or an unknown kind with one, and a detail that contains a colon itself. The streamed
  // note names the failing case.
  for (const auto& c : cases) EXPECT_EQ(note_text(c.note), c.text) << c.note;
}

TEST(FeedReadiness, ReadyCardAndEachBlocker) {
  EXPECT_TRUE(card_is_feed_ready(ready_card(), false));
  EXPECT_TRUE(missing_feed_fields(ready_card()).empty());

  Card bare_amount = ready_card();
  // With a usable status in both rounds, the missing currency is what blocks the card. The option
  // does not help, because the two-word check comes before the status check.
  for (auto status : {PropertyStatus::verified, PropertyStatus::accepted}) {
    find(bare_amount, "price").value = "19.99";
    find(bare_amount, "price").status = status;
    EXPECT_FALSE(card_is_feed_ready(bare_amount, false));
    EXPECT_FALSE(card_is_feed_ready(bare_amount, true));
  }
  Card wide_space = ready_card();
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the \x83 escape.
  find(wide_space, "price").value = "19.99\xE2\x80\x83" "EUR";  // em space
  EXPECT_TRUE(card_is_feed_ready(wide_space, false));

  Card inferred_title = ready_card();
  // The status stays verified, so the class alone makes the title unusable, and it is then listed
  // as missing too.
  find(inferred_title, "title").property_class = PropertyClass::inference;
  EXPECT_FALSE(card_is_feed_ready(inferred_title, false));
  EXPECT_EQ(missing_feed_fields(inferred_title), std::vector<std::string>{"title"});

  Card page = ready_card();
  page.kind = CardKind::page;
  // The kind is tested first, so a page with every field usable is refused even with the lenient
  // price rule.
  EXPECT_FALSE(card_is_feed_ready(page, true));

  Card no_brand = ready_card();
  find(no_brand, "brand").status = PropertyStatus::rejected;
  // The option relaxes the price only; a rejected brand blocks the card in both modes.
  EXPECT_FALSE(card_is_feed_ready(no_brand, true));

  // Only the first property of a key is judged.
  Card shadowed = ready_card();
  // Put in front of the verified image, the stale one becomes the property that is judged.
  shadowed.properties.insert(shadowed.properties.begin(),
                             prop("image", "x", PropertyStatus::stale));
  EXPECT_FALSE(card_is_feed_ready(shadowed, false));
  EXPECT_EQ(missing_feed_fields(shadowed), std::vector<std::string>{"image"});
}

TEST(FeedReadiness, UnverifiedPriceOnlyWithTheOption) {
  struct Case {
    PropertyStatus status;
    bool strict;
    bool lenient;
  };
  // Lists all seven statuses. The strict column is true for verified alone, and the lenient one is
  // false just for proposed, rejected and stale.
  for (const Case& c : std::initializer_list<Case>{
           {PropertyStatus::verified, true, true},
           {PropertyStatus::not_found, false, true},
           {PropertyStatus::not_checked, false, true},
           {PropertyStatus::accepted, false, true},
           {PropertyStatus::proposed, false, false},
           {PropertyStatus::rejected, false, false},
           {PropertyStatus::stale, false, false},
       }) {
    Card card = ready_card();
    find(card, "price").status = c.status;
    EXPECT_EQ(card_is_feed_ready(card, false), c.strict) << static_cast<int>(c.status);
    EXPECT_EQ(card_is_feed_ready(card, true), c.lenient) << static_cast<int>(c.status);
  }
}

TEST(CardRowBuild, CountsAndContext) {
  Card card = ready_card();
  // gtin and sku are not feed fields, so they add to the status counts without adding to the
  // missing fields.
  card.properties.push_back(prop("gtin", "123", PropertyStatus::not_found));
  card.properties.push_back(prop("sku", "A1", PropertyStatus::proposed, PropertyClass::fact));
  // The brand counts twice: as the one missing field, and with gtin as the second not_found. It
  // also makes the card not ready, although the price is still verified.
  find(card, "brand").status = PropertyStatus::not_found;
  CardBuildSignals context{.internal_rank = 0.5, .priority = std::nullopt, .bot_hits = 7,
                         .has_html = true};
  CardRow row = card_summary(card, context);
  EXPECT_EQ(row.url, card.url);
  EXPECT_EQ(row.kind, CardKind::product);
  EXPECT_EQ(row.title, "Boots");
  EXPECT_EQ(row.built_at, card.built_at);
  EXPECT_EQ(row.missing_openai, 1u);
  EXPECT_EQ(row.missing_merchant, 1u);
  EXPECT_EQ(row.not_found, 2u);
  EXPECT_EQ(row.proposals, 1u);
  EXPECT_FALSE(row.ready_openai);
  EXPECT_FALSE(row.ready_merchant);
  EXPECT_EQ(row.internal_rank, 0.5);
  EXPECT_FALSE(row.priority);
  EXPECT_EQ(row.bot_hits, 7u);
  EXPECT_TRUE(row.has_html);

  // Empty signals do not matter for readiness, which comes from the card alone.
  EXPECT_TRUE(card_summary(ready_card(), {}).ready_merchant);

  // The same properties on a page: the missing counts drop to 0 because they are kept for products
  // only, while the not_found and proposal counts stay at 2 and 1.
  Card page = card;
  page.kind = CardKind::page;
  CardRow page_row = card_summary(page, {});
  EXPECT_EQ(page_row.missing_openai, 0u);
  EXPECT_EQ(page_row.missing_merchant, 0u);
  EXPECT_EQ(page_row.not_found, 2u);
  EXPECT_EQ(page_row.proposals, 1u);
  EXPECT_FALSE(page_row.ready_openai);
}

}  // namespace
}  // namespace quarnel::core
