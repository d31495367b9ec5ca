// The translation tables and the language list compiled into the program.
// The build generates their definitions from app/locales (the locale tables
// generator), so their form is guaranteed and they are never read from disk.
#pragma once

#include <array>
#include <string_view>

namespace quarnel::app {

struct EmbeddedTable {
  std::string_view locale;
  std::string_view table;  // the embedded form of parse_translation_table
};

inline constexpr std::size_t kLocaleCount = 12;

// Ascending by locale code: de, en, es, fr, it, ja, ko, nl, pl, pt-BR, pt-PT, tr.
extern const std::array<EmbeddedTable, kLocaleCount> kEmbeddedTables;

// The text of locales/status.toml.
extern const std::string_view kEmbeddedLanguageList;

}  // namespace quarnel::app
