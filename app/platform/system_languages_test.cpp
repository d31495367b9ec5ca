/*
 * Runs preferred_ui_languages over a table of made-up environments, so the variables of the
 * process running the tests have no influence. Each case is a map of variables and the exact list
 * expected, order included.
 */
#include "app/platform/system_languages.h"

#include <gtest/gtest.h>

#include <map>

namespace quarnel::app {
namespace {

TEST(PreferredUiLanguages, FromTheLocaleVariables) {
  using Env = std::map<std::string, std::string, std::less<>>;
  const struct {
    const char* name;
    Env env;
    std::vector<std::string> expected;
  } cases[] = {
      {"LANG alone", {{"LANG", "de_DE.UTF-8"}}, {"de_DE.UTF-8"}},
      {"LC_ALL first", {{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "nl_NL"}, {"LANG", "de_DE"}}, {"fr_FR.UTF-8"}},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "nl_NL"}, {"LANG", "de_DE"}}, {"nl_NL"}},
      {"LANGUAGE list first", {{"LANGUAGE", "pt_PT::ja"}, {"LANG", "de_DE.UTF-8"}}, {"pt_PT", "ja", "de_DE.UTF-8"}},
      {"LANGUAGE ignored under C", {{"LANGUAGE", "pt_PT"}, {"LANG", "C.UTF-8"}}, {}},
      {"LANGUAGE ignored without a locale", {{"LANGUAGE", "pt_PT"}}, {}},
      {"POSIX", {{"LC_ALL", "POSIX"}}, {}},
      {"empty values skipped", {{"LC_ALL", ""}, {"LANG", "ko_KR"}}, {"ko_KR"}},
      {"nothing set", {}, {}},
  };
  for (const auto& c : cases) {
    // Captures the current case by reference, which is enough because the lookup is used only
    // within this iteration.
    auto env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      // A missing variable gives none while an empty one gives an empty string, so the "empty
      // values skipped" case tests something other than an unset variable.
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(preferred_ui_languages(env), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quarnel::app
