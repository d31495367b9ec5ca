// What the appearance section chooses from: the entries of the language
// selector with the current one, and the template theme file it writes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/i18n/status_file.h"

namespace quarnel::app::screens {

struct LanguageOption {
  std::optional<std::string> value;  // none: the system language
  std::string label;
  friend bool operator==(const LanguageOption&, const LanguageOption&) = default;
};

// The system entry first, then each language by its native name, a beta
// language with " (<beta text>)" after it.
std::vector<LanguageOption> language_options(const std::vector<LanguageEntry>& languages, std::string_view system_text,
                                             std::string_view beta_text);

// The entry of a saved language: trimmed, "_" read as "-", the first code
// equal ignoring ASCII case (its index + 1); 0 for none or no match.
std::size_t selected_language_index(const std::vector<LanguageEntry>& languages,
                                     const std::optional<std::string>& saved);

// The JSON text of "quarnel-theme.json": two-space indents, LF line ends.
std::string_view theme_template_text();

}  // namespace quarnel::app::screens
