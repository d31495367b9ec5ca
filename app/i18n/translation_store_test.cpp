/*
 * Tests the table parser on small handwritten tables and the built store against the checked-in
 * key list and the finding catalogue. The parser tests cover good records and the three faults
 * that abort the process. The store tests pin exact entry counts, so adding or removing a key
 * means updating the numbers here.
 */
#include "app/i18n/translation_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "analysis/finding_catalogue.h"
#include "app/i18n/table_source.h"
#include "app/i18n/translate.h"

namespace quarnel::app {
namespace {

TEST(ParseTranslationTable, ReadsRecordsByTheirByteLengths) {
  const struct {
    const char* name;
    std::string table;
    KeyTable expected;
  } cases[] = {
      {"no records", "0;", {}},
      {"two records", "2;3,2;abcxy2,0;de", {{"abc", "xy"}, {"de", ""}}},
      // "é" is two bytes; the next key starts right after them.
      {"two-byte character", "2;1,6;kcaf\xC3\xA9s1,1;zq", {{"k", "caf\xC3\xA9s"}, {"z", "q"}}},
      {"empty text then a key", "2;1,0;a1,1;bc", {{"a", ""}, {"b", "c"}}},
      {"a later record replaces", "2;1,1;ax1,1;ay", {{"a", "y"}}},
  };
  for (const auto& c : cases) {
    // The parsed map points into c.table, which lives as long as `cases`. Map equality ignores
    // order and compares the views by content.
    EXPECT_EQ(parse_translation_table(c.table), c.expected) << c.name;
  }
}

TEST(ParseTranslationTableDeathTest, AFaultyTableStopsTheProgram) {
  // This style runs the test program afresh for the child process, which is sturdier than a bare
  // fork when threads exist. The patterns below are matched against what corrupt writes to stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(parse_translation_table("1;1,5;abc"), "runs past its end");
  // The one record uses up the table, so reading the second record's key length meets the end
  // without a separator.
  EXPECT_DEATH(parse_translation_table("2;1,1;ab"), "ends inside a length");
  // The text boundary falls between the two bytes of "é".
  EXPECT_DEATH(parse_translation_table("1;1,1;k\xC3\xA9"), "cuts a UTF-8 sequence");
}

TEST(TranslationStore, HoldsEveryLocaleWithItsPluralForms) {
  const TranslationStore& store = register_translations();
  // The counts follow from 53 plural bases: Japanese and Korean lack ".one", 3347 - 53 = 3294;
  // Polish adds ".few" and ".many", 3347 + 2 * 53 = 3453. Rows must stand in the store's order,
  // since they are compared by index.
  const struct {
    const char* locale;
    std::size_t entries;
  } cases[] = {
      {"de", 3347}, {"en", 3347}, {"es", 3347},    {"fr", 3347},    {"it", 3347}, {"ja", 3294},
      {"ko", 3294}, {"nl", 3347}, {"pl", 3453}, {"pt-BR", 3347}, {"pt-PT", 3347}, {"tr", 3347},
  };
  // Fatal, as the loop indexes both arrays with one counter.
  ASSERT_EQ(store.locales.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(store.locales[i], cases[i].locale);
    EXPECT_EQ(store.tables[i].size(), cases[i].entries) << cases[i].locale;
  }
  const KeyTable& pl = *store.find("pl");
  for (const char* key : {"common.items.one", "common.items.few", "common.items.many", "common.items.other"}) {
    EXPECT_TRUE(pl.contains(key)) << key;
  }
  EXPECT_FALSE(store.find("ja")->contains("common.items.one"));
  EXPECT_TRUE(store.find("ja")->contains("common.items.other"));
  // find does no fall-back, unlike resolve_locale, which answers "pt" from English.
  EXPECT_EQ(store.find("pt"), nullptr);
}

TEST(TranslationStore, EveryTableHoldsItsLocalesKeysAndNothingElse) {
  // The compiled-in tables against the checked-in key list.
  std::ifstream file(std::string(QUARNEL_LOCALES_DIR) + "/keys.txt");
  const auto list = read_key_list(std::string(std::istreambuf_iterator<char>(file), {}));
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->keys.size(), 3347u);
  EXPECT_EQ(list->plural_bases.size(), 53u);
  const TranslationStore& store = register_translations();
  for (std::size_t i = 0; i < store.locales.size(); ++i) {
    const auto keys = locale_keys(*list, store.locales[i]);
    // Equal sizes together with every listed key being present leave no room for an extra key, as
    // long as `keys` repeats none.
    EXPECT_EQ(keys.size(), store.tables[i].size()) << store.locales[i];
    for (const std::string& key : keys) {
      EXPECT_TRUE(store.tables[i].contains(key)) << store.locales[i] << " lacks " << key;
    }
    // Every listed key resolves, a ".one" missing in ja and ko through English.
    for (const std::string& key : list->keys) {
      EXPECT_TRUE(resolve_locale(store.locales[i], key).has_value()) << store.locales[i] << " " << key;
    }
  }
}

TEST(TranslationStore, FindingTextsAreTheCatalogues) {
  const KeyTable& english = *register_translations().find("en");
  std::size_t empty = 0;
  // Each comparison adds 0 or 1, so this counts the empty texts.
  for (const auto& [key, text] : english) empty += text.empty();
  EXPECT_EQ(empty, 127u);  // descriptions and fixes of findings that need none
  for (const auto& def : analysis::filter_catalogue()) {
    const std::string id(def.id);
    // The English table must repeat the catalogue word for word, so both change together. A
    // missing key makes at() throw, which fails the test.
    EXPECT_EQ(english.at("issues." + id + ".filter"), def.name) << id;
    EXPECT_EQ(english.at("issues." + id + ".description"), def.description) << id;
    EXPECT_EQ(english.at("issues." + id + ".fix"), def.fix) << id;
  }
  EXPECT_EQ(english.at("issues.internal.all.filter"), "All");
  EXPECT_EQ(english.at("issues.custom_js.all.filter"), "Script results");
}

}  // namespace
}  // namespace quarnel::app
