/*
 * Builds the entries of the language selector and finds which of them a saved language code stands
 * for. The two functions share an index rule: entry 0 is the system language and the language at i
 * stands at i + 1, so both must be given the same list in the same order. The theme template is a
 * fixed text that depends on neither.
 */
#include "app/screens/settings/appearance_choices.h"

#include <algorithm>

namespace quarnel::app::screens {
namespace {

// Compares with the ASCII blanks directly, so the result doesn't depend on the locale and is
// defined for bytes above 127, which std::isspace doesn't take as a negative char.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::vector<LanguageOption> language_options(const std::vector<LanguageEntry>& languages, std::string_view system_text,
                                             std::string_view beta_text) {
  std::vector<LanguageOption> options;
  options.push_back({std::nullopt, std::string(system_text)});
  for (const LanguageEntry& language : languages) {
    std::string label = language.native_name;
    if (language.beta) label += " (" + std::string(beta_text) + ")";
    options.push_back({language.code, std::move(label)});
  }
  return options;
}

std::size_t selected_language_index(const std::vector<LanguageEntry>& languages,
                                     const std::optional<std::string>& saved) {
  if (!saved) return 0;
  std::string code = trimmed(*saved);
  // A saved " pt_BR " becomes "pt-BR" here and matches a listed "pt-br". Only the saved side is
  // rewritten, so listed codes need "-" as their separator to match.
  std::replace(code.begin(), code.end(), '_', '-');
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (equal_ignoring_ascii_case(languages[i].code, code)) return i + 1;
  }
  return 0;
}

std::string_view theme_template_text() {
  return "{\n"
         "  \"name\": \"My Quarnel theme\",\n"
         "  \"author\": \"you\",\n"
         "  \"themes\": [\n"
         "    {\n"
         "      \"name\": \"My Dark\",\n"
         "      \"mode\": \"dark\",\n"
         "      \"colors\": {\n"
         "        \"background\": \"#0c1d21\",\n"
         "        \"foreground\": \"#e9f1ef\",\n"
         "        \"border\": \"#21434b\",\n"
         "        \"primary.background\": \"#ffc857\",\n"
         "        \"primary.foreground\": \"#0e3b43\",\n"
         "        \"muted.background\": \"#112a30\",\n"
         "        \"muted.foreground\": \"#a3bab9\",\n"
         "        \"accent.background\": \"#173640\",\n"
         "        \"accent.foreground\": \"#e9f1ef\",\n"
         "        \"sidebar.background\": \"#08161a\",\n"
         "        \"success.background\": \"#4ade9b\",\n"
         "        \"warning.background\": \"#ff9a52\",\n"
         "        \"danger.background\": \"#ff7385\"\n"
         "      }\n"
         "    }\n"
         "  ]\n"
         "}\n";
}

}  // namespace quarnel::app::screens
