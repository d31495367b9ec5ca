// The translation store: locale code, then translation key, then text, built
// once per process from the tables compiled into the program and never
// changed afterwards, so every thread reads it without a lock. Keys and
// texts point into the embedded tables: nothing is copied.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "app/i18n/embedded_tables.h"

namespace quarnel::app {

using KeyTable = std::unordered_map<std::string_view, std::string_view>;

// One table in its embedded form: "<count>;" then count records
// "<key bytes>,<text bytes>;<key><text>". A later record of the same key
// replaces the earlier one. A record that runs past the end, or a boundary
// inside a UTF-8 sequence, is an internal error that stops the program.
KeyTable parse_translation_table(std::string_view table);

struct TranslationStore {
  // The locales in kEmbeddedTables' order, each with its table.
  std::array<std::string_view, kLocaleCount> locales{};
  std::array<KeyTable, kLocaleCount> tables;

  // The table of `locale` (exact code), or null.
  const KeyTable* find(std::string_view locale) const;
  std::optional<std::size_t> index_of(std::string_view locale) const;
};

// Builds the store on first use (concurrent callers wait, later ones read it)
// and then makes the current UI locale valid again.
const TranslationStore& register_translations();

}  // namespace quarnel::app
