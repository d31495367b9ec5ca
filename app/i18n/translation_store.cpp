/*
 * Turns the embedded, length-prefixed tables into hash maps and owns the one store that holds
 * them. The first call of register_translations parses every table, then sets the current locale
 * again; later calls just return the store. Parsed keys and texts are views, so the bytes of a
 * table must outlive its map. A malformed table ends the process through corrupt instead of
 * returning an error.
 */
#include "app/i18n/translation_store.h"

#include <cstdio>
#include <cstdlib>

#include "app/i18n/translate.h"

namespace quarnel::app {
namespace {

[[noreturn]] void corrupt(const char* what) {
  std::fprintf(stderr, "quarnel: internal error: translation table %s\n", what);
  std::abort();
}

// Lengths are written by the build, so digits are not checked.
std::size_t read_length(std::string_view table, std::size_t& at, char separator) {
  std::size_t value = 0;
  while (at < table.size() && table[at] != separator) {
    value = value * 10 + static_cast<std::size_t>(table[at] - '0');
    ++at;
  }
  if (at >= table.size()) corrupt("ends inside a length");
  ++at;  // the separator
  return value;
}

// Bytes of the form 10xxxxxx continue a character, so a cut in front of one would split it. The
// end of the table is a valid boundary.
bool inside_utf8_sequence(std::string_view table, std::size_t at) {
  return at < table.size() && (static_cast<unsigned char>(table[at]) & 0xC0) == 0x80;
}

}  // namespace

KeyTable parse_translation_table(std::string_view table) {
  std::size_t at = 0;
  const std::size_t count = read_length(table, at, ';');
  KeyTable keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t key_length = read_length(table, at, ',');
    const std::size_t text_length = read_length(table, at, ';');
    // Subtracting from what is left, not adding lengths, avoids overflow; the first test keeps the
    // second subtraction from wrapping. In "1;1,5;abc" three bytes are left: the key takes 1, and
    // 5 > 2 fails.
    if (key_length > table.size() - at || text_length > table.size() - at - key_length) {
      corrupt("has a record that runs past its end");
    }
    const std::size_t text_at = at + key_length;
    const std::size_t end = text_at + text_length;
    if (inside_utf8_sequence(table, at) || inside_utf8_sequence(table, text_at) ||
        inside_utf8_sequence(table, end)) {
      corrupt("cuts a UTF-8 sequence");
    }
    keys.insert_or_assign(table.substr(at, key_length), table.substr(text_at, text_length));
    at = end;
  }
  return keys;
}

const KeyTable* TranslationStore::find(std::string_view locale) const {
  const auto index = index_of(locale);
  return index ? &tables[*index] : nullptr;
}

std::optional<std::size_t> TranslationStore::index_of(std::string_view locale) const {
  for (std::size_t i = 0; i < locales.size(); ++i) {
    if (locales[i] == locale) return i;
  }
  return std::nullopt;
}

const TranslationStore& register_translations() {
  static const TranslationStore store = [] {
    TranslationStore built;
    for (std::size_t i = 0; i < kEmbeddedTables.size(); ++i) {
      built.locales[i] = kEmbeddedTables[i].locale;
      built.tables[i] = parse_translation_table(kEmbeddedTables[i].table);
    }
    return built;
  }();
  // A second static, so it runs once and after the store is complete; concurrent callers wait for
  // it too.
  static const bool locale_settled = [] {
    // The locale chosen before the store existed is valid now; set it again.
    set_current_locale(current_locale());
    return true;
  }();
  (void)locale_settled;
  return store;
}

}  // namespace quarnel::app
