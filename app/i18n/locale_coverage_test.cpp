#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/i18n/table_source.h"
#include "app/i18n/translate.h"

namespace quarnel::app {
namespace {

// The checked-in tables, held against the English the program carries: a
// locale marked in the language menu must give every text in its own words.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool has_letters(std::string_view text) {
  // A placeholder's name is not text to translate.
  std::string plain;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, 2, "%{") == 0) {
      const std::size_t close = text.find('}', at);
      if (close != std::string_view::npos) {
        at = close + 1;
        continue;
      }
    }
    plain += text[at++];
  }
  for (unsigned char c : plain) {
    if (std::isalpha(c) != 0) return true;
  }
  return false;
}

std::size_t words(std::string_view text) {
  std::istringstream in{std::string(text)};
  return static_cast<std::size_t>(std::distance(std::istream_iterator<std::string>(in), {}));
}

// The English of one of the locale's keys: a plural form English lacks is
// held against English's ".other".
std::string english_of(const KeyList& list, const std::string& key) {
  if (auto text = resolve_locale("en", key)) return std::string(*text);
  const std::size_t dot = key.rfind('.');
  if (dot != std::string::npos && list.plural_bases.contains(std::string_view(key).substr(0, dot))) {
    if (auto other = resolve_locale("en", key.substr(0, dot) + ".other")) return std::string(*other);
  }
  return {};
}

TEST(LocaleCoverage, EveryLocaleGivesEveryTextInItsOwnWords) {
  const auto list = read_key_list(read_file(std::string(QUARNEL_LOCALES_DIR) + "/keys.txt"));
  ASSERT_TRUE(list) << list.error();
  for (const char* locale : {"de", "es", "fr", "it", "ja", "ko", "nl", "pl", "pt-BR", "pt-PT", "tr"}) {
    SCOPED_TRACE(locale);
    const std::string file = std::string(QUARNEL_LOCALES_DIR) + "/" + locale + ".toml";
    const auto own = read_locale_source(read_file(file), file);
    ASSERT_TRUE(own) << own.error();
    std::size_t with_letters = 0;
    std::size_t same = 0;
    std::vector<std::string> missing;
    std::vector<std::string> english_sentences;
    for (const std::string& key : locale_keys(*list, locale)) {
      const std::string english = english_of(*list, key);
      if (english.empty()) continue;  // a finding text the catalogue leaves out
      const auto it = own->find(key);
      if (it == own->end()) {
        missing.push_back(key);
        continue;
      }
      if (!has_letters(english)) continue;
      ++with_letters;
      if (it->second != english) continue;
      ++same;
      // Names, codes and the trade's English terms are short; a sentence is not.
      if (words(english) > 5) english_sentences.push_back(key);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys without a text, the first " << missing.front();
    EXPECT_TRUE(english_sentences.empty()) << "left in English: " << english_sentences.front();
    ASSERT_GT(with_letters, 0U);
    EXPECT_GE(1.0 - static_cast<double>(same) / static_cast<double>(with_letters), 0.85)
        << same << " of " << with_letters << " texts read as in English";
  }
}

// "Missing" and "None" are different findings' words: a chip reading
// "Filter: None (66)" for pages without a title says the opposite. Polish
// says both with one word ("Brak"), rightly.
TEST(LocaleCoverage, AFilterNamedMissingNeverReadsAsNone) {
  const auto list = read_key_list(read_file(std::string(QUARNEL_LOCALES_DIR) + "/keys.txt"));
  ASSERT_TRUE(list) << list.error();
  std::vector<std::string> missing_filters;
  for (const std::string& key : list->keys) {
    if (key.ends_with(".filter") && english_of(*list, key) == "Missing") missing_filters.push_back(key);
  }
  ASSERT_GE(missing_filters.size(), 7U);
  for (const char* locale : {"de", "es", "fr", "it", "ja", "ko", "nl", "pt-BR", "pt-PT", "tr"}) {
    const auto none = resolve_locale(locale, "config.auth.method.none");
    ASSERT_TRUE(none) << locale;
    for (const std::string& key : missing_filters) {
      EXPECT_NE(resolve_locale(locale, key), none) << locale << " " << key;
    }
  }
}

// A screen has one name in every language: the sidebar's and the View and
// Crawl menus' entries that open it (and the snippet preview's heading). (The crawl screen's entry names the site
// crawl beside the list mode, in English too.)
TEST(LocaleCoverage, AScreenIsNamedOneWayInTheSidebarAndTheMenus) {
  const struct {
    const char* sidebar;
    std::vector<const char*> menus;
  } screens[] = {
      {"app.nav.list", {"menu.view.go_list", "menu.crawl.mode_list"}},
      // The snippet preview's heading too: its name, not a third one.
      {"app.nav.serp", {"menu.view.go_serp", "menu.crawl.mode_serp", "serp.title"}},
      {"app.nav.compare", {"menu.view.go_compare", "menu.crawl.mode_compare"}},
      {"app.nav.visualise", {"menu.view.go_visualise"}},
      {"app.nav.download", {"menu.view.go_download"}},
      {"app.nav.ai_pages", {"menu.view.go_ai_pages"}},
      {"app.nav.history", {"menu.view.go_history"}},
      {"app.nav.scheduler", {"menu.view.go_scheduler"}},
      {"app.nav.plugins", {"menu.view.go_plugins"}},
  };
  for (const char* locale : {"en", "de", "es", "fr", "it", "ja", "ko", "nl", "pl", "pt-BR", "pt-PT", "tr"}) {
    for (const auto& screen : screens) {
      const auto name = resolve_locale(locale, screen.sidebar);
      ASSERT_TRUE(name) << locale << " " << screen.sidebar;
      for (const char* menu : screen.menus) EXPECT_EQ(resolve_locale(locale, menu), name) << locale << " " << menu;
    }
  }
}

}  // namespace
}  // namespace quarnel::app
