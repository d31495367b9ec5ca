// locales/status.toml: the languages the program offers, in the order of the
// language selector, each with how it names itself and whether native
// speakers have reviewed it ("shipped") or not yet ("beta").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quarnel::app {

struct LanguageEntry {
  std::string code;         // as the list writes it, for example "pt-BR"
  std::string native_name;  // never translated
  bool beta = false;
  friend bool operator==(const LanguageEntry&, const LanguageEntry&) = default;
};

// The [[language]] tables in order. Errors: the TOML reader's, "missing
// [[language]] tables", "language entry without `code`" (or `native_name`,
// `status`), "unknown status `x` (use shipped or beta)".
core::Result<std::vector<LanguageEntry>, std::string> parse_language_list(std::string_view toml_text);

}  // namespace quarnel::app
