/*
 * Checks the table pipeline at two levels. The plain tests feed small literals to the key-list
 * reader, the TOML reader, the completion step and the embedder, and compare whole results or
 * error strings; several share one five-key list and its English texts. The fixture at the end
 * starts the generator program on a temporary folder of locale files and looks at its exit code
 * and output. Its tests overwrite just the files whose fault they want, so they depend on SetUp
 * having written the others first.
 */
#include "app/i18n/table_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/i18n/translation_store.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::app {
namespace {

// The greeting stands last, behind a blank line, so that both the skipping and the sorting show:
// it has to come out as the first key.
constexpr std::string_view kKeys =
    "# a comment\n"
    "app.title\n"
    "common.items.one\n"
    "common.items.other\n"
    "ui.resource.other\n"
    "\n"
    "app.greeting\n";

// EXPECT_TRUE does not leave the function, so the result is dereferenced in either case and kKeys
// has to stay a valid list.
KeyList key_list() {
  auto list = read_key_list(kKeys);
  EXPECT_TRUE(list.ok());
  return *list;
}

// Has a text for each key of kKeys, as complete_locale requires. A key added there needs a text
// here too, or the completion tests report a missing English text.
LocaleTexts english() {
  return {{"app.title", "Quarnel"},
          {"app.greeting", "Hello %{name}"},
          {"common.items.one", "%{n} item"},
          {"common.items.other", "%{n} items"},
          {"ui.resource.other", "Other"}};
}

TEST(KeyList, ListsKeysInByteOrderAndFindsCountTexts) {
  const KeyList list = key_list();
  EXPECT_EQ(list.keys, (std::vector<std::string>{"app.greeting", "app.title", "common.items.one",
                                                 "common.items.other", "ui.resource.other"}));
  // "ui.resource.other" has no ".one": not a count text.
  EXPECT_EQ(list.plural_bases, (std::set<std::string, std::less<>>{"common.items"}));

  const struct {
    const char* text;
    const char* error;
  } faults[] = {
      {"a.b\na.c\na.b\n", "line 3: the key a.b is listed twice"},
      {"a.b\na\tc\n", "line 2: a key holds a tab or a line break"},
  };
  for (const auto& f : faults) {
    auto list = read_key_list(f.text);
    // ASSERT leaves the test here, so error() is not read from a result that holds a value.
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(), f.error);
  }
}

TEST(LocaleKeys, EachLocaleHasItsPluralForms) {
  const KeyList list = key_list();
  // German uses one and other, just the forms the list already has, so nothing is added or
  // dropped.
  EXPECT_EQ(locale_keys(list, "de"), list.keys);
  // Japanese loses common.items.one. ui.resource.other stays because its base is no count text,
  // which makes the suffix an ordinary part of the key.
  EXPECT_EQ(locale_keys(list, "ja"), (std::vector<std::string>{"app.greeting", "app.title", "common.items.other",
                                                               "ui.resource.other"}));
  // Polish gains few and many for the single plural base, sorted in among the rest: five listed
  // keys become seven.
  EXPECT_EQ(locale_keys(list, "pl"),
            (std::vector<std::string>{"app.greeting", "app.title", "common.items.few", "common.items.many",
                                      "common.items.one", "common.items.other", "ui.resource.other"}));
}

TEST(LocaleSource, ReadsQuotedKeysWithStrings) {
  // The quotes matter: unquoted, TOML would read app.title as a table app with an entry title. The
  // second key shows that spaces and capitals survive, its value that escaped quotes are resolved.
  auto texts = read_locale_source(
      "# comment\n\"app.title\" = \"Quarnel\"\n\"Input.Select All\" = \"Tout \\\"sélectionner\\\"\"\n", "x.toml");
  ASSERT_TRUE(texts.ok()) << texts.error();
  EXPECT_EQ(*texts, (LocaleTexts{{"app.title", "Quarnel"}, {"Input.Select All", "Tout \"sélectionner\""}}));

  const struct {
    const char* text;
    const char* error_start;
  } faults[] = {
      {"\"a\" = \"x\"\n\"a\" = \"y\"\n", "fr.toml:2:"},  // a key given twice
      {"\"a\" = 3\n", "fr.toml:1: the value of a is not a string"},
      {"\"a\" = \"unclosed\n", "fr.toml:1:"},
  };
  for (const auto& f : faults) {
    auto read = read_locale_source(f.text, "fr.toml");
    ASSERT_FALSE(read.ok()) << f.text;
    EXPECT_TRUE(read.error().starts_with(f.error_start)) << read.error();
  }
}

TEST(CompleteLocale, FillsFromEnglishAndChecksKeysAndPlaceholders) {
  const KeyList list = key_list();
  // Polish gives two of its seven texts. The others come from the same key in English, apart from
  // many, which English does not have.
  auto pl = complete_locale(list, english(), {{"app.title", "Kwarnel"}, {"common.items.few", "%{n} elementy"}}, "pl");
  ASSERT_TRUE(pl.ok());
  EXPECT_EQ(*pl, (LocaleTexts{{"app.greeting", "Hello %{name}"},
                              {"app.title", "Kwarnel"},
                              {"common.items.few", "%{n} elementy"},
                              {"common.items.many", "%{n} items"},  // English's ".other"
                              {"common.items.one", "%{n} item"},
                              {"common.items.other", "%{n} items"},
                              {"ui.resource.other", "Other"}}));

  // Each row holds one fault and expects exactly one message. Whether a plural form is allowed
  // depends on the locale: one is refused for ja, few for de. Placeholders are compared in both
  // directions, so a renamed, an added and a dropped one are all refused; Polish many is measured
  // against English's other text.
  const struct {
    const char* locale;
    LocaleTexts own;
    std::vector<std::string> errors;
  } faults[] = {
      {"de", {{"app.titel", "Quarnel"}}, {"de: app.titel is not a key of this table"}},
      {"ja", {{"common.items.one", "%{n} 件"}}, {"ja: common.items.one is not a key of this table"}},
      {"de", {{"common.items.few", "%{n}"}}, {"de: common.items.few is not a key of this table"}},
      {"de",
       {{"app.greeting", "Hallo %{nam}"}},
       {"de: app.greeting has the placeholders %{nam}, English has %{name}"}},
      {"fr", {{"app.title", "Quarnel %{n}"}}, {"fr: app.title has the placeholders %{n}, English has none"}},
      {"pl", {{"common.items.many", "elementów"}}, {"pl: common.items.many has the placeholders none, English has %{n}"}},
  };
  for (const auto& f : faults) {
    auto table = complete_locale(list, english(), f.own, f.locale);
    ASSERT_FALSE(table.ok()) << f.locale;
    EXPECT_EQ(table.error(), f.errors);
  }
  // The same gap is in English and in the locale's own texts, so no source is left to fill
  // app.title from.
  LocaleTexts incomplete = english();
  incomplete.erase("app.title");
  auto missing = complete_locale(list, incomplete, incomplete, "en");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), std::vector<std::string>{"en: app.title has no English text"});
}

TEST(EmbedTable, TheStoreReadsWhatTheBuildWrites) {
  const LocaleTexts texts = {{"a", ""}, {"b.c", "caf\xC3\xA9 %{n}"}, {"d", "x"}};
  const std::string table = embed_table(texts);
  // Lengths count bytes, not characters: the text of b.c is 3 for "caf", 2 for the accented
  // letter, 1 for the space and 4 for "%{n}", 10 in all. The empty text of a adds no bytes, so the
  // lengths of the next entry follow its key directly.
  EXPECT_EQ(table, "3;1,0;a3,10;b.ccaf\xC3\xA9 %{n}1,1;dx");
  const KeyTable read = parse_translation_table(table);
  ASSERT_EQ(read.size(), texts.size());
  for (const auto& [key, text] : texts) EXPECT_EQ(read.at(key), text);
}

// The generator the build runs, on small locale folders.
class LocaleTablesGenerator : public ::testing::Test {
 protected:
  // Each locale gets an empty text file and a status entry, so that the only faults in a run are
  // those a test puts there or those that follow from the empty English.
  void SetUp() override {
    std::string status;
    for (const char* locale : kLocales) {
      status += std::string("[[language]]\ncode = \"") + locale + "\"\nnative_name = \"" + locale +
                "\"\nstatus = \"beta\"\n";
      dir_.write(std::string(locale) + ".toml", "");
    }
    dir_.write("status.toml", status);
    // The real key list: English's finding texts come from the catalogue.
    std::ifstream keys(std::string(QUARNEL_LOCALES_DIR) + "/keys.txt");
    // istreambuf_iterator does not skip white space, so the line breaks that separate the keys are
    // kept.
    keys_ = std::string(std::istreambuf_iterator<char>(keys), {});
    dir_.write("keys.txt", keys_);
  }

  // Passes the three named paths and then one locale=path pair for each locale. A test has to
  // write its files before this call. If the program cannot be started, the expectation fails and
  // an empty run is returned in place of a failed result's value.
  testing::ProgramRun run() {
    std::vector<std::string> argv = {QUARNEL_LOCALE_TABLES, "--keys", (dir_ / "keys.txt").string(), "--status",
                                     (dir_ / "status.toml").string(), "--output", (dir_ / "out.cpp").string()};
    for (const char* locale : kLocales) {
      argv.push_back(std::string(locale) + "=" + (dir_ / (std::string(locale) + ".toml")).string());
    }
    auto ran = testing::run_program(argv);
    EXPECT_TRUE(ran.ok());
    return ran.ok() ? *ran : testing::ProgramRun{};
  }

  // SetUp and run() both walk this list, which keeps the files, the status entries and the command
  // line in step.
  static constexpr const char* kLocales[] = {"de", "en", "es", "fr", "it", "ja",
                                             "ko", "nl", "pl", "pt-BR", "pt-PT", "tr"};
  quarnel::testing::TempDir dir_{"quarnel-locales"};
  std::string keys_;
};

TEST_F(LocaleTablesGenerator, RefusesUnknownKeysAndChangedPlaceholders) {
  // The checked-in English with one German text of each fault.
  std::ifstream en(std::string(QUARNEL_LOCALES_DIR) + "/en.toml");
  dir_.write("en.toml", std::string(std::istreambuf_iterator<char>(en), {}));
  // One renamed placeholder and one misspelt key in the same file: both messages are expected from
  // a single run, so the generator may not stop at the first fault.
  dir_.write("de.toml",
             "\"app.startup.demo_data\" = \"Datendienst startet nicht (%{fehler}).\"\n"
             "\"menu.file.titel\" = \"Datei\"\n");
  const auto ran = run();
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_NE(ran.output.find("de: menu.file.titel is not a key of this table"), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("de: app.startup.demo_data has the placeholders %{fehler}, English has %{err}"),
            std::string::npos)
      << ran.output;
  // A refused run must leave no output behind that a build could go on to compile.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.cpp"));
}

TEST_F(LocaleTablesGenerator, RefusesAMissingEnglishTextAndAFindingTextInEnglish) {
  // The one text given is a finding text, which English may not set here, and the other keys are
  // absent. menu.file.title stands for those that English has to give itself.
  dir_.write("en.toml", "\"issues.h1.missing.filter\" = \"Missing\"\n");
  const auto ran = run();
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_NE(ran.output.find("en: issues.h1.missing.filter is a finding text"), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("en: menu.file.title has no English text"), std::string::npos) << ran.output;
}

TEST_F(LocaleTablesGenerator, RefusesAnInvalidStatusFile) {
  // This parses as TOML; the fault is the status value, for which only shipped and beta are
  // accepted.
  dir_.write("status.toml", "[[language]]\ncode = \"en\"\nnative_name = \"English\"\nstatus = \"done\"\n");
  const auto ran = run();
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_NE(ran.output.find("locales/status.toml is invalid: unknown status `done` (use shipped or beta)"),
            std::string::npos)
      << ran.output;
}

}  // namespace
}  // namespace quarnel::app
