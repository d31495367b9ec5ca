/*
 * Reads the language list from TOML text in two stages: the library checks the syntax, then each
 * [[language]] table is checked and copied into an entry. The first problem ends the reading with
 * a message, so a caller gets the full list or none of it.
 */
#include "app/i18n/status_file.h"

#include <toml++/toml.h>

namespace quarnel::app {

core::Result<std::vector<LanguageEntry>, std::string> parse_language_list(std::string_view toml_text) {
  toml::table root;
  try {
    root = toml::parse(toml_text, std::string_view("locales/status.toml"));
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return core::fail("line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": " +
                      std::string(e.description()));
  }
  const toml::array* tables = root["language"].as_array();
  // This check is what allows `as_table()` to be dereferenced below without a null test.
  if (tables == nullptr || !tables->is_array_of_tables()) return core::fail(std::string("missing [[language]] tables"));

  std::vector<LanguageEntry> entries;
  for (const toml::node& node : *tables) {
    const toml::table& table = *node.as_table();
    // Read in this order, so that the first missing key of an entry is the one named.
    std::string fields[3];
    constexpr std::string_view names[3] = {"status", "code", "native_name"};
    for (int i = 0; i < 3; ++i) {
      // Null both for an absent key and for a value that is not a string, so `code = 7` is
      // reported as an entry without `code`.
      const auto* value = table[names[i]].as_string();
      if (value == nullptr) return core::fail("language entry without `" + std::string(names[i]) + "`");
      fields[i] = value->get();
    }
    if (fields[0] != "beta" && fields[0] != "shipped") {
      return core::fail("unknown status `" + fields[0] + "` (use shipped or beta)");
    }
    // Only the code and the name are moved out; the status in fields[0] is still whole when it is
    // compared here.
    entries.push_back({std::move(fields[1]), std::move(fields[2]), fields[0] == "beta"});
  }
  return entries;
}

}  // namespace quarnel::app
