/*
 * Checks the choice of language from the bottom up: the list itself and the errors of its parser,
 * the two ways to match a code, then the order in which the sources are asked. Most tests walk a
 * table of cases and print the case's input or name on failure. The language list is the one
 * compiled into the program, so a change to the offered languages can change results in several of
 * these tests, while environment, saved value and system languages are given by each case.
 */
#include "app/i18n/language_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/i18n/status_file.h"

namespace quarnel::app {
namespace {

// The comparison covers order, native names and the beta flag, so adding, moving or promoting a
// language in the list means changing `expected` too.
TEST(LanguageList, TwelveLanguagesInSelectorOrder) {
  const std::vector<LanguageEntry> expected = {
      {"en", "English", false},
      {"it", "Italiano", true},
      {"fr", "Français", true},
      {"de", "Deutsch", true},
      {"es", "Español", true},
      {"pt-BR", "Português (Brasil)", true},
      {"pt-PT", "Português (Portugal)", true},
      {"ja", "日本語", true},
      {"nl", "Nederlands", true},
      {"tr", "Türkçe", true},
      {"pl", "Polski", true},
      {"ko", "한국어", true},
  };
  EXPECT_EQ(language_list(), expected);
}

// A `language` that is a string or an array of numbers is reported just like a missing one, and a
// code of the wrong type (7) like a missing code. The status is case-sensitive, hence the error
// for "Shipped".
TEST(LanguageList, StatusFileErrors) {
  const struct {
    const char* toml;
    const char* error;
  } cases[] = {
      {"", "missing [[language]] tables"},
      {"language = \"en\"", "missing [[language]] tables"},
      {"language = [1, 2]", "missing [[language]] tables"},
      {"[[language]]\ncode = \"en\"\nnative_name = \"English\"", "language entry without `status`"},
      {"[[language]]\nstatus = \"beta\"\nnative_name = \"English\"", "language entry without `code`"},
      {"[[language]]\nstatus = \"beta\"\ncode = \"en\"", "language entry without `native_name`"},
      {"[[language]]\nstatus = \"beta\"\ncode = 7\nnative_name = \"x\"", "language entry without `code`"},
      {"[[language]]\nstatus = \"Shipped\"\ncode = \"en\"\nnative_name = \"English\"",
       "unknown status `Shipped` (use shipped or beta)"},
  };
  for (const auto& c : cases) {
    const auto list = parse_language_list(c.toml);
    ASSERT_FALSE(list.ok()) << c.toml;
    EXPECT_EQ(list.error(), c.error) << c.toml;
  }
  // The rest of the message comes from the TOML library, so only the position prefix that the
  // parser adds is fixed here.
  const auto syntax = parse_language_list("[[language]\n");
  ASSERT_FALSE(syntax.ok());
  EXPECT_TRUE(syntax.error().starts_with("line 1, column ")) << syntax.error();
}

// The escaped bytes around "ko" are U+2003 (em space) and U+00A0 (no-break space), so trimming
// must know Unicode white space and not just ASCII. "pt" alone gives none, because the list holds
// only its two regional forms and this match does not choose between them.
TEST(FindLocale, AcceptsListedCodesAndPseudoLocales) {
  const struct {
    const char* code;
    std::optional<std::string> expected;
  } cases[] = {
      {"de", "de"},         {" de\t", "de"},         {"PT_br", "pt-BR"},    {"pt-pt", "pt-PT"},
      {"XX-KEYS", "xx-keys"}, {"xx_keys", "xx-keys"}, {"Xx", "xx"},          {"\xE2\x80\x83ko\xC2\xA0", "ko"},
      {"de-AT", std::nullopt}, {"de_DE", std::nullopt}, {"pt", std::nullopt}, {"", std::nullopt},
      {"xx-other", std::nullopt}, {"english", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_locale(c.code), c.expected) << c.code;
}

// The same "pt" and "de-AT" that the exact match refuses are accepted here. In "pt-419" the region
// has three characters, so it is passed over and the default pt-BR stands. "C" becomes the
// language "c", which the list does not hold.
TEST(DetectSystemLocale, ByLanguageAndPortugueseByRegion) {
  const struct {
    const char* tag;
    std::optional<std::string> expected;
  } cases[] = {
      {"de-DE", "de"},          {"de-AT", "de"},         {"fr-CA", "fr"},          {"fr_FR.UTF-8", "fr"},
      {"nl_BE@euro", "nl"},     {"JA-jp", "ja"},         {"zh-CN", std::nullopt},  {"zh-Hans-CN", std::nullopt},
      {"pt", "pt-BR"},          {"pt-BR", "pt-BR"},      {"pt-PT", "pt-PT"},       {"pt-AO", "pt-PT"},
      {"pt_MZ.UTF-8", "pt-PT"}, {"pt-Latn-MZ", "pt-PT"}, {"pt-x-PT", "pt-BR"},     {"pt-419", "pt-BR"},
      {"-en", "en"},            {"", std::nullopt},      {"C", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_system_locale(c.tag), c.expected) << c.tag;
}

// Each case holds a lower-ranked source that would give another answer, or leaves the higher ones
// empty, to show which one decides. A warning is expected only for a readable, non-blank variable
// that names no supported language; an unsupported saved value passes in silence.
TEST(ReadLanguageOverride, EnvironmentThenSavedThenSystemThenEnglish) {
  const struct {
    const char* name;
    std::optional<std::string> env;
    std::optional<std::string> saved;
    std::vector<std::string> system;
    std::string expected;
    std::string warning;
  } cases[] = {
      {"variable with spaces", " de ", "nl", {"fr-FR"}, "de", ""},
      {"variable with underscore", "pt_br", std::nullopt, {}, "pt-BR", ""},
      {"variable in capitals", "XX-KEYS", std::nullopt, {}, "xx-keys", ""},
      {"unsupported variable warns", "de-AT", "nl", {"fr"}, "nl",
       "quarnel: QUARNEL_LANG=de-AT is not a supported language; ignoring it\n"},
      {"unsupported variable, no saved", "de-AT", std::nullopt, {"fr-CA"}, "fr",
       "quarnel: QUARNEL_LANG=de-AT is not a supported language; ignoring it\n"},
      {"blank variable is silent", "  ", std::nullopt, {}, "en", ""},
      {"invalid UTF-8 is silent", "d\xFF", std::nullopt, {"ko-KR"}, "ko", ""},
      {"saved wins over the system", std::nullopt, "nl", {"ja-JP"}, "nl", ""},
      {"unsupported saved is silent", std::nullopt, "klingon", {"ja-JP"}, "ja", ""},
      {"first detected system language", std::nullopt, std::nullopt, {"zh-Hans-CN", "fr-CA"}, "fr", ""},
      {"nothing supported", std::nullopt, std::nullopt, {"zh-CN"}, "en", ""},
      {"nothing at all", std::nullopt, std::nullopt, {}, "en", ""},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so an expected empty warning also proves that nothing was written. The
    // callback holds a reference to it, so it must outlive `sources`.
    std::string warned;
    LanguageSources sources{c.env, c.system, [&](std::string_view line) { warned += line; }};
    EXPECT_EQ(read_language_override(c.saved, sources), c.expected) << c.name;
    EXPECT_EQ(warned, c.warning) << c.name;
  }
}

// With no code, zh-CN is passed over as unsupported and pt-AO gives pt-PT. For "klingon" the
// applied locale falls back to "en", yet the saved value stays "klingon".
TEST(ChooseLanguage, EntryOrSystemLanguage) {
  const std::vector<std::string> system = {"zh-CN", "pt-AO"};
  EXPECT_EQ(choose_language("nl", system), (LanguageChoice{"nl", "nl"}));
  EXPECT_EQ(choose_language(std::nullopt, system), (LanguageChoice{"pt-PT", std::nullopt}));
  EXPECT_EQ(choose_language(std::nullopt, {"zh-CN"}), (LanguageChoice{"en", std::nullopt}));
  EXPECT_EQ(choose_language("klingon", {}), (LanguageChoice{"en", "klingon"}));
}

}  // namespace
}  // namespace quarnel::app
