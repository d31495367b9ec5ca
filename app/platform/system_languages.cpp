/*
 * Builds the language preference list from locale variables read through a lookup function, which
 * lets callers supply their own environment. The first non-empty locale variable decides whether
 * LANGUAGE is read at all, and is itself added last as the fallback.
 */
#include "app/platform/system_languages.h"

#include <cstdlib>

namespace quarnel::app {
namespace {

bool is_plain_c(std::string_view locale) {
  // Without a dot, find gives npos and the whole name is kept; "C.UTF-8" is cut to "C".
  const std::string_view name = locale.substr(0, locale.find('.'));
  return name == "C" || name == "POSIX";
}

}  // namespace

std::optional<std::string> process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  // A std::string must not be built from a null pointer.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> preferred_ui_languages(const EnvironmentLookup& env) {
  std::optional<std::string> locale;
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = env(name); value && !value->empty()) {
      locale = std::move(value);
      break;
    }
  }
  std::vector<std::string> languages;
  if (locale && is_plain_c(*locale)) return languages;
  if (auto list = env("LANGUAGE"); list && locale) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view item = rest.substr(0, colon);
      if (!item.empty()) languages.emplace_back(item);
      // "pt_PT::ja" yields "pt_PT", an empty item that is skipped, then "ja"; the last item has no
      // colon and empties rest.
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
  }
  if (locale) languages.push_back(*locale);
  return languages;
}

std::vector<std::string> preferred_ui_languages() { return preferred_ui_languages(process_environment); }

}  // namespace quarnel::app
