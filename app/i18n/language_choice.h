// Which UI locale the program uses and which languages it offers. A code is
// accepted only when it names a language of the compiled-in list or a
// pseudo-locale. The language in force comes from, in this order,
// QUARNEL_LANG, the language saved in the settings, the operating system's
// preferred UI languages, and English.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/i18n/status_file.h"

namespace quarnel::app {

// The embedded locales/status.toml, read once; a list that does not read
// stops the program ("locales/status.toml is invalid: ...").
const std::vector<LanguageEntry>& language_list();

// Trimmed, "_" read as "-", compared without regard to ASCII case: the
// code as the list writes it, or "xx" / "xx-keys", or none (de-AT is none).
std::optional<std::string> find_locale(std::string_view code);

// One language tag of the system (de-DE, pt_BR.UTF-8@euro, zh-Hans-CN): the
// supported code of its language (Portuguese by region), or none.
std::optional<std::string> detect_system_locale(std::string_view tag);

// Where the choice looks, so that tests can give their own.
struct LanguageSources {
  // QUARNEL_LANG as its bytes; none when unset.
  std::optional<std::string> quarnel_lang;
  // The system's preferred UI languages, most preferred first.
  std::vector<std::string> system_languages;
  // Where the warning about an unsupported QUARNEL_LANG goes (a line end included).
  std::function<void(std::string_view line)> warn;
};
LanguageSources process_language_sources();

// Never none: QUARNEL_LANG when supported (else a warning and on), the
// saved language when supported, the first system language detected, "en".
std::string read_language_override(const std::optional<std::string>& saved, const LanguageSources& sources);
std::string read_language_override(const std::optional<std::string>& saved);

// A choice in the settings screen's language selector: an entry's code, or
// none for the system language. `apply` is what to apply: the code when it
// is supported, else the first system language detected, else "en"
// (QUARNEL_LANG is not consulted); `saved` goes to the settings' language.
struct LanguageChoice {
  std::string apply;
  std::optional<std::string> saved;
  friend bool operator==(const LanguageChoice&, const LanguageChoice&) = default;
};
LanguageChoice choose_language(const std::optional<std::string>& code,
                               const std::vector<std::string>& system_languages);

}  // namespace quarnel::app
