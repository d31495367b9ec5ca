/*
 * Checks text lookup, plural choice, placeholder filling, pseudo-locales and documentation
 * addresses against literal expected results. Functions that take a locale, such as resolve_locale
 * and plural_category, run through tables of cases without depending on shared state. translate,
 * translate_plural and docs_url read the process-wide current locale, so their tests set it first
 * and the fixture puts English back afterwards. Many expected strings are the shipped translations
 * themselves, so rewording one of those texts means changing it here too.
 */
#include "app/i18n/translate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/i18n/language_choice.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app {
namespace {

// Every test starts in English and leaves English behind.
class Translate : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running in a locale it did not expect.
  void SetUp() override { ASSERT_TRUE(set_current_locale("en")); }
  // Runs even when a fatal assertion ends the body early, so a leftover "xx" does not reach the
  // next test.
  void TearDown() override { set_current_locale("en"); }
  // The optional is dereferenced unchecked, so `key` must exist in the English table.
  static std::string english(std::string_view key) { return std::string(*resolve_locale("en", key)); }
};

TEST_F(Translate, RegionalLocalesFallBackToTheirLanguageThenEnglish) {
  const struct {
    const char* locale;
    const char* key;
    std::string expected;
  } cases[] = {
      {"pt-PT", "menu.file.title", "Ficheiro"},                // each region has its own table
      {"pt-BR", "menu.file.title", "Arquivo"},
      {"pt", "menu.file.title", english("menu.file.title")},  // no bare "pt" table: English
      {"de", "common.items.one", "%{n} Element"},
      {"de-CH", "common.items.one", "%{n} Element"},        // no de-CH table: de
      {"de-x-x", "common.items.one", "%{n} Element"},       // trailing "-x" parts dropped
      {"zz", "common.items.one", english("common.items.one")},
      {"xx", "common.items.one", english("common.items.one")},  // pseudo-locales read English
  };
  for (const auto& c : cases) {
    // An empty optional is unequal to any string, so a missing text fails the case and nothing is
    // dereferenced.
    EXPECT_EQ(resolve_locale(c.locale, c.key), c.expected) << c.locale;
  }
  // With English exhausted too, resolve_locale reports no value; showing the key instead is up to
  // translate.
  EXPECT_EQ(resolve_locale("de", "no.such.key"), std::nullopt);
  set_current_locale("pt-PT");
  EXPECT_EQ(translate("menu.file.title"), "Ficheiro");
}

// In Polish, 22 ends in 2 and takes the "few" form, but 12 is an exception and takes the same form
// as 5. French uses the singular for 0. French 1000000 reads like 2 although the next test puts it
// in category "many", and its digits stay ungrouped.
TEST_F(Translate, PluralFormsFollowTheLocalesRules) {
  const struct {
    const char* locale;
    std::uint64_t count;
    std::string expected;
  } cases[] = {
      {"en", 1, "1 item"},          {"en", 0, "0 items"},          {"pl", 1, "1 element"},
      {"pl", 2, "2 elementy"},      {"pl", 5, "5 elementów"},      {"pl", 12, "12 elementów"},
      {"pl", 22, "22 elementy"},    {"pl", 0, "0 elementów"},      {"fr", 0, "0 élément"},
      {"fr", 1, "1 élément"},       {"fr", 2, "2 éléments"},       {"fr", 1000000, "1000000 éléments"},
      {"ja", 1, "1 件"},            {"ja", 7, "7 件"},
  };
  for (const auto& c : cases) {
    set_current_locale(c.locale);
    EXPECT_EQ(translate_plural("common.items", c.count), c.expected) << c.locale << " " << c.count;
  }
  // Japanese has no ".one": a count of 1 takes ".other".
  set_current_locale("ja");
  // The expected text is built by hand from ".other". A ".one" key that ja lacks would fall back
  // to English, so the category has to be settled by the locale's rules before the lookup.
  const TextArg one[] = {arg("n", 1)};
  EXPECT_EQ(translate_plural("app.status.threads", 1),
            interpolate_placeholders(*resolve_locale("ja", "app.status.threads.other"), one));
}

TEST_F(Translate, PluralCategories) {
  using enum PluralCategory;
  // Polish looks at the last two digits: 104 ends in 4 and is few, 112 ends in 12 and is many.
  // Spanish 2000000 is a whole number of millions and so many, while 1000001 is not and gives
  // other. Codes without a table of their own, such as "fil", "sv" and the underscore form
  // "pt_BR", still get a category.
  const struct {
    const char* locale;
    std::uint64_t n;
    PluralCategory expected;
  } cases[] = {
      {"en", 1, one},       {"en", 0, other},       {"de", 2, other},         {"tr", 1, one},
      {"it", 0, other},     {"it", 1, one},         {"es", 2000000, many},    {"pt-BR", 1000001, other},
      {"fr", 0, one},       {"fr", 1, one},         {"fr", 1000000, many},    {"fr", 3, other},
      {"pl", 1, one},       {"pl", 3, few},         {"pl", 13, many},         {"pl", 104, few},
      {"pl", 112, many},    {"pl", 0, many},        {"ja", 1, other},         {"ko", 1, other},
      {"xx", 1, one},       {"xx-keys", 2, other},  {"fil", 1, one},          {"fil", 0, other},
      {"pt_BR", 0, other},  {"sv", 1, one},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plural_category(c.locale, c.n), c.expected) << c.locale << " " << c.n;
  }
}

TEST_F(Translate, PseudoLocales) {
  set_current_locale("xx-keys");
  EXPECT_EQ(translate("menu.file.title"), "menu.file.title");
  // The key wins even over a fallback given by the caller.
  EXPECT_EQ(translate("backend.error.no_url", "ignored"), "backend.error.no_url");
  // The suffix is chosen before the key is shown: 3 is "other".
  EXPECT_EQ(translate_plural("common.items", 3), "common.items.other");

  set_current_locale("xx");
  const TextArg args[] = {arg("n", 4)};
  EXPECT_EQ(translate("common.items.other", std::nullopt, args), "[!4 īŧḗḿş~~~!]");
  // Padding is worked out before the placeholder is filled: " item" is 5 characters, 5 / 2.5 = 2
  // tildes. Counting the filled "1 item" would give 6 / 2.5 = 2.4, rounded up to 3.
  EXPECT_EQ(translate_plural("common.items", 1), "[!1 īŧḗḿ~~!]");
  // A missing key shows as itself, untouched.
  EXPECT_EQ(translate("no.such.key"), "no.such.key");
}

TEST_F(Translate, PlaceholdersAndDefaults) {
  // Two arguments share a name on purpose: the first, "Weekly", must be the one used.
  const TextArg args[] = {arg("name", "Weekly"), arg("name", "second"), arg("count", 3)};
  EXPECT_EQ(translate("app.notice.schedule_finished", std::nullopt, args), "Weekly finished.");
  EXPECT_EQ(translate("app.notice.schedule_finished"), "%{name} finished.");
  // A caller's fallback text has its placeholders filled like a stored one, and "%{other}" stays
  // because no argument has that name.
  EXPECT_EQ(translate("no.such.key", "%{count} left, %{other}", args), "3 left, %{other}");
  EXPECT_EQ(translate("no.such.key", std::nullopt, args), "no.such.key");
  // A caller's own "n" wins over the count.
  const TextArg n[] = {arg("n", "many")};
  // The count 2 still selects ".other", hence "items"; the caller's "n" changes just the value
  // shown.
  EXPECT_EQ(translate_plural("common.items", 2, n), "many items");
}

TEST_F(Translate, InterpolatePlaceholders) {
  const TextArg args[] = {arg("a", "1"), arg("b", "two")};
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"%{a} and %{b}", "1 and two"},
      {"%{a}%{a}", "11"},
      {"%{c} stays", "%{c} stays"},
      {"100% of %{a}", "100% of 1"},
      {"(%20) %{a", "(%20) %{a"},  // no closing brace: as it stands
      {"%{a} then %{", "1 then %{"},
      {"%{}", "%{}"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(interpolate_placeholders(c.text, args), c.expected) << c.text;
  EXPECT_EQ(interpolate_placeholders("%{a}", {}), "%{a}");
}

TEST_F(Translate, PseudoLocalise) {
  // Worked padding: "Copy" has 4 characters, 4 / 2.5 = 1.6, so 2 tildes; ten letters give exactly
  // 4; "Hi " before the open placeholder counts 3, so 1.2 becomes 2.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "[!!]"},
      {"Copy", "[!Ċȯƥẏ~~!]"},
      {"abcdefghij", "[!ȧƀċḋḗƒġħīĵ~~~~!]"},
      {"%{n} x", "[!%{n} ẋ~!]"},       // the placeholder is kept and not counted
      {"50% é", "[!50% é~~!]"},        // digits, "%" and non-ASCII count one each
      {"Hi %{name", "[!Ħī %{name~~!]"},  // an open placeholder runs to the end
      {"XYZ", "[!ẊẎŽ~~!]"},
  };
  for (const auto& c : cases) EXPECT_EQ(pseudo_localise(c.text), c.expected) << c.text;
}

TEST_F(Translate, DocumentationInTheCurrentLanguage) {
  const struct {
    const char* locale;
    const char* expected;
  } cases[] = {
      {"en", "https://quarnel.app/docs/guides/first-crawl"},
      {"xx", "https://quarnel.app/docs/guides/first-crawl"},
      {"xx-keys", "https://quarnel.app/docs/guides/first-crawl"},
      {"pt-BR", "https://quarnel.app/pt-br/docs/guides/first-crawl"},
      {"de", "https://quarnel.app/de/docs/guides/first-crawl"},
  };
  for (const auto& c : cases) {
    set_current_locale(c.locale);
    // The path is appended as given, so it brings its own leading slash.
    EXPECT_EQ(docs_url("/guides/first-crawl"), c.expected) << c.locale;
  }
}

TEST_F(Translate, OnlyKnownLocalesBecomeCurrent) {
  // "pt" can be looked up through fall-back but has no table, so it cannot be current; "DE" fails
  // because codes are compared with their case.
  EXPECT_FALSE(set_current_locale("pt"));
  EXPECT_FALSE(set_current_locale("DE"));
  EXPECT_EQ(current_locale(), "en");
  EXPECT_TRUE(set_current_locale("ko"));
  EXPECT_EQ(current_locale(), "ko");
}

TEST_F(Translate, AnUnchangedTextPointsIntoTheTable) {
  const Text a = translate("menu.file.title");
  const Text b = translate("menu.file.title");
  // Comparing addresses, not contents, is what shows that no copy was made.
  EXPECT_EQ(a.view().data(), b.view().data());
  EXPECT_EQ(a.view().data(), register_translations().find("en")->at("menu.file.title").data());
}

// Stopping a crawl and quitting the program are two commands: no language
// may give them one word, or the quit question's button reads as either.
TEST_F(Translate, StopAndQuitAreNamedApartInEveryLanguage) {
  const std::pair<const char*, const char*> pairs[] = {
      {"crawl.action.stop", "app.quit.confirm"},
      {"menu.crawl.stop", "menu.file.quit"},
      {"app.shortcuts.stop", "menu.app.quit"},
  };
  for (const LanguageEntry& language : language_list()) {
    // Fatal, because after a refused code the pairs below would be checked again in the previous
    // language.
    ASSERT_TRUE(set_current_locale(language.code));
    for (const auto& [stop, quit] : pairs) {
      EXPECT_NE(translate(stop).str(), translate(quit).str()) << language.code << ": " << stop << " and " << quit;
    }
  }
}

}  // namespace
}  // namespace quarnel::app
