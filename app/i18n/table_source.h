// The translation tables as they are written in the source tree, and their
// checks: the checked-in key list, one TOML file of texts per locale, and the
// compact embedded form the program carries. The build runs these through
// the locale tables generator; a locale may use only the keys of the list
// (with its own plural forms) and must keep English's placeholders, and a
// text it does not give is the English one.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quarnel::app {

// Key to text, in byte order of the keys.
using LocaleTexts = std::map<std::string, std::string, std::less<>>;

struct KeyList {
  std::vector<std::string> keys;  // byte order, unique
  // A base whose ".one" and ".other" are both listed is a count text.
  std::set<std::string, std::less<>> plural_bases;
};

// One key a line; blank lines and lines starting with "#" are skipped.
// Errors name the line: a repeated key, a key with a line break or a tab.
core::Result<KeyList, std::string> read_key_list(std::string_view text);

// A TOML file of quoted keys, each with a string: "menu.file.title" = "File".
// Errors are the reader's, with the file name and position, or name a value
// that is not a string.
core::Result<LocaleTexts, std::string> read_locale_source(std::string_view toml_text,
                                                          std::string_view file_name);

// The plural suffixes a locale's table carries: ja and ko only "other",
// pl "one", "few", "many", "other", every other locale "one", "other".
std::vector<std::string_view> plural_suffixes(std::string_view locale);

// The keys of a locale's table: the list with the locale's plural forms.
std::vector<std::string> locale_keys(const KeyList& list, std::string_view locale);

// The placeholder names of a text ("%{" name "}"), sorted, each once.
std::set<std::string, std::less<>> placeholder_names(std::string_view text);

// The locale's complete table: its own texts, then English for every key it
// does not give (a plural form English lacks takes English's ".other").
// Errors, one per fault: a key the locale's table has no place for, a text
// whose placeholders are not English's. `english` must hold every key.
core::Result<LocaleTexts, std::vector<std::string>> complete_locale(const KeyList& list,
                                                                    const LocaleTexts& english,
                                                                    const LocaleTexts& own,
                                                                    std::string_view locale);

// The embedded form: the count, ";", then per entry in key order the key's
// and the text's byte lengths ("k,t;") and the key and text bytes.
std::string embed_table(const LocaleTexts& texts);

}  // namespace quarnel::app
