/*
 * Prepares the translation tables for embedding. The key list says which texts exist and which of
 * them are counts; from it follows the set of keys that a given locale must have, since languages
 * differ in their plural forms. A locale's own texts are checked against that set and against the
 * English placeholders, gaps are filled from English, and the result is written as one
 * length-prefixed string. The readers stop at the first error, while the completeness check
 * gathers all it finds.
 */
#include "app/i18n/table_source.h"

#include <algorithm>
#include <toml++/toml.h>

namespace quarnel::app {

core::Result<KeyList, std::string> read_key_list(std::string_view text) {
  KeyList list;
  std::set<std::string, std::less<>> seen;
  std::size_t line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line break empties `text`, which ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Accepts CRLF files. Only the one "\r" at the end is dropped; another within the line is
    // refused below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.find_first_of("\t\r") != std::string_view::npos) {
      return core::fail("line " + std::to_string(line_no) + ": a key holds a tab or a line break");
    }
    if (!seen.emplace(line).second) {
      return core::fail("line " + std::to_string(line_no) + ": the key " + std::string(line) +
                        " is listed twice");
    }
  }
  // Taken from the set, so the keys come out sorted whatever their order in the input.
  list.keys.assign(seen.begin(), seen.end());
  // A base counts as plural only when both forms are listed: "n.one" with "n.other" gives the base
  // "n", while "n.one" alone stays an ordinary key.
  for (const std::string& key : list.keys) {
    constexpr std::string_view one = ".one";
    if (key.size() > one.size() && key.ends_with(one)) {
      std::string base = key.substr(0, key.size() - one.size());
      if (seen.contains(base + ".other")) list.plural_bases.insert(std::move(base));
    }
  }
  return list;
}

core::Result<LocaleTexts, std::string> read_locale_source(std::string_view toml_text,
                                                          std::string_view file_name) {
  toml::table table;
  try {
    table = toml::parse(toml_text, file_name);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return core::fail(std::string(file_name) + ":" + std::to_string(at.line) + ":" +
                      std::to_string(at.column) + ": " + std::string(e.description()));
  }
  LocaleTexts texts;
  // Only the top level is read, so a key with dots must be quoted in the TOML. An unquoted a.b =
  // "x" makes a table named a, which is refused as not a string.
  for (auto&& [key, node] : table) {
    const auto* text = node.as_string();
    if (text == nullptr) {
      const auto& at = node.source().begin;
      return core::fail(std::string(file_name) + ":" + std::to_string(at.line) + ": the value of " +
                        std::string(key.str()) + " is not a string");
    }
    texts.emplace(std::string(key.str()), text->get());
  }
  return texts;
}

std::vector<std::string_view> plural_suffixes(std::string_view locale) {
  if (locale == "ja" || locale == "ko") return {"other"};
  if (locale == "pl") return {"one", "few", "many", "other"};
  return {"one", "other"};
}

// With the keys "a", "n.one" and "n.other", ja gets "a" and "n.other", while pl gets "a", "n.few",
// "n.many", "n.one" and "n.other". The listed plural forms are dropped first and then rebuilt from
// the locale's suffixes, so no form appears twice.
std::vector<std::string> locale_keys(const KeyList& list, std::string_view locale) {
  const std::vector<std::string_view> suffixes = plural_suffixes(locale);
  std::vector<std::string> keys;
  // Enough for the largest case: the list already counts two forms per base, and four suffixes
  // need two more.
  keys.reserve(list.keys.size() + list.plural_bases.size() * 2);
  for (const std::string& key : list.keys) {
    const std::size_t dot = key.rfind('.');
    if (dot != std::string::npos && list.plural_bases.contains(std::string_view(key).substr(0, dot))) {
      continue;  // the plural forms are added per base below
    }
    keys.push_back(key);
  }
  for (const std::string& base : list.plural_bases) {
    for (std::string_view suffix : suffixes) keys.push_back(base + "." + std::string(suffix));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// As a set, the result ignores order and repetition, so a translation may move a placeholder or
// use it twice: "%{n} of %{total}" and "%{total}: %{n}" give the same names.
std::set<std::string, std::less<>> placeholder_names(std::string_view text) {
  std::set<std::string, std::less<>> names;
  std::size_t at = 0;
  while ((at = text.find("%{", at)) != std::string_view::npos) {
    const std::size_t close = text.find('}', at + 2);
    if (close == std::string_view::npos) break;  // copied as written: no placeholder
    names.emplace(text.substr(at + 2, close - at - 2));
    at = close + 1;
  }
  return names;
}

namespace {

// The English text a locale's key is held against: a plural form English
// has no text for takes English's ".other".
const std::string* english_for(const KeyList& list, const LocaleTexts& english, const std::string& key) {
  // The exact key goes first, so "n.one" is held against English's own "n.one", and only a form
  // such as Polish "n.few" falls through to "n.other".
  if (auto it = english.find(key); it != english.end()) return &it->second;
  const std::size_t dot = key.rfind('.');
  if (dot == std::string::npos || !list.plural_bases.contains(std::string_view(key).substr(0, dot))) {
    return nullptr;
  }
  auto other = english.find(key.substr(0, dot) + ".other");
  return other == english.end() ? nullptr : &other->second;
}

std::string joined(const std::set<std::string, std::less<>>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += "%{" + name + "}";
  }
  return out.empty() ? "none" : out;
}

}  // namespace

core::Result<LocaleTexts, std::vector<std::string>> complete_locale(const KeyList& list,
                                                                    const LocaleTexts& english,
                                                                    const LocaleTexts& own,
                                                                    std::string_view locale) {
  const std::vector<std::string> keys = locale_keys(list, locale);
  // Holds views into `keys`, which must not change while this set is in use.
  const std::set<std::string_view> allowed(keys.begin(), keys.end());
  std::vector<std::string> errors;
  for (const auto& [key, text] : own) {
    if (!allowed.contains(key)) {
      errors.push_back(std::string(locale) + ": " + key + " is not a key of this table");
      continue;
    }
    const std::string* reference = english_for(list, english, key);
    if (reference == nullptr) continue;  // reported by the English check
    const auto expected = placeholder_names(*reference);
    const auto found = placeholder_names(text);
    if (expected != found) {
      errors.push_back(std::string(locale) + ": " + key + " has the placeholders " + joined(found) +
                       ", English has " + joined(expected));
    }
  }
  LocaleTexts complete;
  for (const std::string& key : keys) {
    if (auto it = own.find(key); it != own.end()) {
      complete.emplace(key, it->second);
    } else if (const std::string* fallback = english_for(list, english, key)) {
      // A missing translation is no error: the English text takes its place, and the caller is not
      // told.
      complete.emplace(key, *fallback);
    } else {
      errors.push_back(std::string(locale) + ": " + key + " has no English text");
    }
  }
  // One error is enough to withhold the whole table, even where every key found a text.
  if (!errors.empty()) return core::fail(std::move(errors));
  return complete;
}

// Writes the entry count, then for each entry both lengths, the key and the text, with nothing
// between entries: a single key "a" with the text "xy" gives "1;1,2;axy". The lengths count bytes,
// not characters, so a text may hold ";" or "," without escaping.
std::string embed_table(const LocaleTexts& texts) {
  std::string out = std::to_string(texts.size()) + ";";
  for (const auto& [key, text] : texts) {
    out += std::to_string(key.size());
    out += ',';
    out += std::to_string(text.size());
    out += ';';
    out += key;
    out += text;
  }
  return out;
}

}  // namespace quarnel::app
