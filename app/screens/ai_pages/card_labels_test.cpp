/*
 * Checks the label lookups against the registered translations: exact hits, near misses that must
 * come back as stored, and note sentences with their argument filled in. The fixture selects the
 * English locale before each test because the expected texts are English, except in the test that
 * switches to a locale showing translation keys.
 */
#include "app/screens/ai_pages/card_labels.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app::ai_pages {
namespace {

class CardLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
  // The locale outlives a test, so it goes back to "en" after the one that selects "xx-keys".
  void TearDown() override { set_current_locale("en"); }
};

TEST_F(CardLabels, KnownKeysAndValuesReadAsTextsTheRestAsStored) {
  const struct {
    const char* key;
    const char* label;
  } keys[] = {{"color", "Colour"}, {"star_rating", "Rating"}, {"included_items", "In the box"},
              {"Color", "Color"},  {"TITLE", "TITLE"},       {"star rating", "star rating"}};
  for (const auto& c : keys) EXPECT_EQ(property_key_label(c.key), c.label) << c.key;
  // Key and value match only as a pair: "new" is known for condition but stays raw under
  // availability, as "in_stock" does under condition and brand.
  const struct {
    const char* key;
    const char* value;
    const char* label;
  } values[] = {{"availability", "in_stock", "In stock"},
                {"availability", "InStock", "InStock"},
                {"availability", "https://schema.org/InStock", "https://schema.org/InStock"},
                {"availability", "new", "new"},
                {"condition", "in_stock", "in_stock"},
                {"condition", "refurbished", "Refurbished"},
                {"brand", "in_stock", "in_stock"}};
  for (const auto& c : values) EXPECT_EQ(property_value_label(c.key, c.value), c.label) << c.key << "=" << c.value;
  EXPECT_EQ(property_status_label(core::PropertyStatus::not_found), "Not found in content text");
  EXPECT_EQ(ai_pages::property_source_label(core::PropertySource::meta), "Meta");
}

TEST_F(CardLabels, NotesSplitAtTheirFirstColon) {
  // "unresolved_id:json_ld[0]:x" keeps its second colon inside the argument;
  // "note:aggregate_offer:x" has the unknown kind "note", so the known kind further in is not
  // considered.
  const struct {
    const char* note;
    const char* sentence;
  } cases[] = {
      {"multiple_products:3", "3 products on this page; the first one is used"},
      {"multiple_products", "multiple_products"},
      {"aggregate_offer:", " is an AggregateOffer: the lowest price is used"},
      {"unresolved_id:json_ld[0]:x", "json_ld[0]:x is an unresolved @id reference; its values are not guessed"},
      {"note:aggregate_offer:x", "note:aggregate_offer:x"},
      {"price_format:json_ld[0].offers.price",
       "json_ld[0].offers.price is not a schema.org number (digits and a point before the decimals, no thousands "
       "separators)"},
  };
  for (const auto& c : cases) EXPECT_EQ(card_note_label(c.note), c.sentence) << c.note;
}

TEST_F(CardLabels, TheKeysLocaleShowsKeysAndLeavesRawTextsRaw) {
  // In this locale a translated text reads as its own key, which reveals the inputs that were
  // looked up: "brand" was, "fabric" was not.
  ASSERT_TRUE(set_current_locale("xx-keys"));
  EXPECT_EQ(property_key_label("brand"), "ai_pages.key.brand");
  EXPECT_EQ(property_key_label("fabric"), "fabric");
  EXPECT_EQ(property_value_label("availability", "in_stock"), "ai_pages.value.in_stock");
  EXPECT_EQ(card_note_label("multiple_products:2"), "ai_pages.note.multiple_products");
}

}  // namespace
}  // namespace quarnel::app::ai_pages
