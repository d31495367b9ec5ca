/*
 * Finds the text of a key in the current locale and makes it ready to show. The current locale is
 * an atomic pointer to one of a fixed set of slots, each with its fall-back chain worked out in
 * advance. A translation loads that pointer once, walks the chain through the tables and passes
 * the hit on to be pseudo-localised and have its placeholders filled. A separate path resolves a
 * key for any locale code, without regard to the current one, and returns the plain table text.
 */
#include "app/i18n/translate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "app/i18n/translation_store.h"
#include "core/text/ascii.h"

#ifndef QUARNEL_DOCS_URL
// The base must not end in a slash, since docs_url() adds one itself.
#define QUARNEL_DOCS_URL "https://quarnel.app"
#endif

namespace quarnel::app {
namespace {

// One possible current locale, with the tables its lookups try in order.
struct LocaleSlot {
  std::string_view code;
  bool pseudo = false;     // "xx" and "xx-keys": English, transformed
  bool keys_only = false;  // "xx-keys": the key itself
  std::vector<std::size_t> chain;  // indices into kEmbeddedTables
};

std::optional<std::size_t> table_index(std::string_view locale) {
  for (std::size_t i = 0; i < kEmbeddedTables.size(); ++i) {
    if (kEmbeddedTables[i].locale == locale) return i;
  }
  return std::nullopt;
}

bool is_pseudo(std::string_view locale) { return locale.size() >= 2 && locale.starts_with("xx"); }

// The fall-back order of resolve_locale for one locale.
std::vector<std::size_t> fallback_chain(std::string_view locale) {
  std::vector<std::size_t> chain;
  auto add = [&](std::string_view code) {
    // A code without a table is passed over, and a table already in the chain is not added again,
    // so English asked for directly gives a chain of one.
    if (auto i = table_index(code); i && std::find(chain.begin(), chain.end(), *i) == chain.end()) {
      chain.push_back(*i);
    }
  };
  if (is_pseudo(locale)) locale = "en";
  add(locale);
  std::string current(locale);
  // Cuts off one subtag a round: pt-BR tries pt-BR, then pt, and English follows after the loop.
  for (std::size_t dash; (dash = current.rfind('-')) != std::string::npos;) {
    current.resize(dash);
    // A single x only introduces private subtags and names no locale, so it goes with them:
    // de-x-foo is cut to de-x and at once to de.
    while (current.size() >= 2 && current[current.size() - 2] == '-' && current.back() == 'x') {
      current.resize(current.size() - 2);
    }
    add(current);
  }
  add("en");
  return chain;
}

// Built on first use and not changed afterwards. The current locale is a pointer into this vector,
// so its elements must not move.
const std::vector<LocaleSlot>& locale_slots() {
  static const std::vector<LocaleSlot> slots = [] {
    std::vector<LocaleSlot> built;
    for (const EmbeddedTable& table : kEmbeddedTables) {
      built.push_back({table.locale, false, false, fallback_chain(table.locale)});
    }
    built.push_back({"xx", true, false, fallback_chain("xx")});
    built.push_back({"xx-keys", true, true, fallback_chain("xx-keys")});
    return built;
  }();
  return slots;
}

// Codes are compared exactly: pt_br finds nothing, and a caller has to bring the spelling pt-BR.
const LocaleSlot* slot_of(std::string_view code) {
  for (const LocaleSlot& slot : locale_slots()) {
    if (slot.code == code) return &slot;
  }
  return nullptr;
}

// Readers dereference this without a null check. That holds because English has a slot to start
// from and set_current_locale() stores only slots it has found.
std::atomic<const LocaleSlot*>& current_slot() {
  static std::atomic<const LocaleSlot*> slot{slot_of("en")};
  return slot;
}

// The text of `key` in the slot's tables, in order.
std::optional<std::string_view> lookup(const LocaleSlot& slot, std::string_view key) {
  const TranslationStore& store = register_translations();
  for (std::size_t index : slot.chain) {
    // The chain was built from positions in kEmbeddedTables, so the store must keep its tables in
    // the same order.
    const KeyTable& table = store.tables[index];
    // An empty text counts as found; only an absent key leads on to the next table.
    if (auto it = table.find(key); it != table.end()) return it->second;
  }
  return std::nullopt;
}

// The text once found: pseudo-localised, then with its placeholders filled.
Text finish(const LocaleSlot& slot, std::string_view text, bool compiled_in, TextArgs args) {
  // Pseudo-localising comes first so that the values filled in afterwards stay readable.
  if (slot.pseudo) return Text::owned(interpolate_placeholders(pseudo_localise(text), args));
  if (args.empty() || text.find("%{") == std::string_view::npos) {
    // A table text outlives the call and can be borrowed. A fallback belongs to the caller and may
    // be gone soon, so it is copied.
    return compiled_in ? Text::borrowed(text) : Text::owned(std::string(text));
  }
  return Text::owned(interpolate_placeholders(text, args));
}

// The UTF-8 sequence starting at `at`, clipped to the text.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // Read from the lead byte alone: 0xC3 gives 2, 0xE1 gives 3. A stray continuation byte counts as
  // 1, so a caller stepping through damaged text still moves on. `at` must lie inside the text.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(length, text.size() - at);
}

// The look-alikes of a to z and A to Z, one UTF-8 sequence each.
std::array<std::string_view, 26> split_letters(std::string_view letters) {
  // The argument must hold at least 26 sequences and outlive the result, whose views point into
  // it.
  std::array<std::string_view, 26> out;
  std::size_t at = 0;
  for (auto& letter : out) {
    const std::size_t length = sequence_length(letters, at);
    letter = letters.substr(at, length);
    at += length;
  }
  return out;
}

}  // namespace

Text Text::owned(std::string text) {
  auto owner = std::make_shared<const std::string>(std::move(text));
  // The view is taken from the string in its final place. Short strings keep their bytes inside
  // the object, so a view of the parameter would be left dangling by the move.
  const std::string_view view = *owner;
  return Text(view, std::move(owner));
}

std::string current_locale() { return std::string(current_slot().load(std::memory_order_acquire)->code); }

bool set_current_locale(std::string_view code) {
  const LocaleSlot* slot = slot_of(code);
  if (slot == nullptr) return false;
  current_slot().store(slot, std::memory_order_release);
  return true;
}

Text translate(std::string_view key, std::optional<std::string_view> fallback, TextArgs args) {
  // Loaded once, so the lookup and the finishing use the same locale even if another thread
  // changes it in between.
  const LocaleSlot& slot = *current_slot().load(std::memory_order_acquire);
  if (slot.keys_only) return Text::owned(std::string(key));
  if (auto text = lookup(slot, key)) return finish(slot, *text, true, args);
  // Reached only when English lacks the key as well. Without a fallback the key itself is shown,
  // which makes the gap visible.
  if (fallback) return finish(slot, *fallback, false, args);
  return Text::owned(std::string(key));
}

Text translate_plural(std::string_view key, std::uint64_t count, TextArgs args) {
  const LocaleSlot& slot = *current_slot().load(std::memory_order_acquire);
  // The category follows the current locale even if the text then comes from English: 3 in Polish
  // asks for ".few", and ".other" is tried when no table of the chain has that.
  const std::string suffix(plural_suffix(plural_category(slot.code, count)));
  std::string form = std::string(key) + "." + suffix;
  if (slot.keys_only) return Text::owned(std::move(form));
  std::vector<TextArg> all(args.begin(), args.end());
  // Added last, and the first argument of a name wins, so a caller can pass its own "n", for
  // example a formatted number.
  all.push_back(arg("n", count));
  auto text = lookup(slot, form);
  if (!text) text = lookup(slot, std::string(key) + ".other");
  if (!text) return Text::owned(std::move(form));
  return finish(slot, *text, true, all);
}

std::optional<std::string_view> resolve_locale(std::string_view locale, std::string_view key) {
  const TranslationStore& store = register_translations();
  // Repeats the steps of fallback_chain() on the code itself, because a locale without a slot,
  // such as de-AT, can be asked for here.
  std::string current(is_pseudo(locale) ? std::string_view("en") : locale);
  auto in = [&](std::string_view code) -> std::optional<std::string_view> {
    const KeyTable* table = store.find(code);
    if (table == nullptr) return std::nullopt;
    if (auto it = table->find(key); it != table->end()) return it->second;
    return std::nullopt;
  };
  if (auto text = in(current)) return text;
  for (std::size_t dash; (dash = current.rfind('-')) != std::string::npos;) {
    current.resize(dash);
    while (current.size() >= 2 && current[current.size() - 2] == '-' && current.back() == 'x') {
      current.resize(current.size() - 2);
    }
    if (auto text = in(current)) return text;
  }
  return in("en");
}

std::string_view plural_suffix(PluralCategory category) {
  // Indexed by the enumerator's value, so the names must stay in the order of PluralCategory.
  static constexpr std::array<std::string_view, 6> names = {"zero", "one", "two", "few", "many", "other"};
  return names[static_cast<std::size_t>(category)];
}

PluralCategory plural_category(std::string_view locale, std::uint64_t n) {
  using enum PluralCategory;
  std::string_view language = locale.substr(0, locale.find_first_of("-_"));
  // Codes that are not two letters long get the plain rule of one and other.
  if (language.size() != 2) return n == 1 ? one : other;
  if (locale.starts_with("xx")) language = "en";
  // True for 1'000'000 and 3'000'000 but not for 1'500'000. The lower bound keeps out 0, which is
  // divisible as well.
  const bool millions = n >= 2 && n % 1'000'000 == 0;
  if (language == "it" || language == "es" || language == "pt") {
    // Zero is plural in these languages, while French below counts it with one.
    if (n == 0) return other;
    if (n == 1) return one;
    return millions ? many : other;
  }
  if (language == "fr") {
    if (n <= 1) return one;
    return millions ? many : other;
  }
  if (language == "pl") {
    if (n == 1) return one;
    const std::uint64_t units = n % 10, tens = n % 100;
    // 22 is few, but 12 and 112 are many, because their last two digits lie between 12 and 14. 5
    // and 0 are many too.
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) return few;
    return many;
  }
  if (language == "ja" || language == "ko") return other;
  return n == 1 ? one : other;
}

std::string interpolate_placeholders(std::string_view text, TextArgs args) {
  if (args.empty() || text.find("%{") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find("%{", at);
    // An opening without a closing brace ends the search, and the rest is copied as it stands
    // after the loop.
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    out.append(text, at, open - at);
    // In "Hello %{name}" open is 6 and close is 12, so the name is the 4 bytes from 8.
    const std::string_view name = text.substr(open + 2, close - open - 2);
    const TextArg* value = nullptr;
    for (const TextArg& a : args) {
      if (a.name == name) {
        value = &a;
        break;
      }
    }
    if (value != nullptr) {
      // The value is not searched again, so a "%{" inside it stays literal text.
      out += value->value;
    } else {
      // A name without an argument keeps its placeholder, braces included.
      out.append(text, open, close + 1 - open);
    }
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

std::string pseudo_localise(std::string_view text) {
  // Split only once, on the first call. The letters must stay in alphabetical order, as they are
  // picked by their distance from a or A.
  static const auto lower = split_letters("ȧƀċḋḗƒġħīĵķŀḿñȯƥƣřşŧūṽẇẋẏž");
  static const auto upper = split_letters("ȦƁĊḊḖƑĠĦĪĴĶĿḾÑȮƤƢŘŞŦŪṼẆẊẎŽ");
  std::string out = "[!";
  out.reserve(text.size() * 2 + 8);
  std::size_t counted = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Placeholders are copied unchanged so that interpolation still finds their names, and they do
    // not count towards the padding. An unclosed one takes the rest of the text with it.
    if (text.substr(at, 2) == "%{") {
      const std::size_t close = text.find('}', at + 2);
      const std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
      out.append(text, at, end - at);
      at = end;
      continue;
    }
    const char c = text[at];
    if (c >= 'a' && c <= 'z') {
      out += lower[static_cast<std::size_t>(c - 'a')];
      ++at;
    } else if (c >= 'A' && c <= 'Z') {
      out += upper[static_cast<std::size_t>(c - 'A')];
      ++at;
    } else {
      const std::size_t length = sequence_length(text, at);
      out.append(text, at, length);
      at += length;
    }
    ++counted;
  }
  // Pads by two fifths of the characters, rounded up, to imitate longer translations: "File"
  // counts 4, and (8 + 4) / 5 gives 2 tildes.
  out.append((2 * counted + 4) / 5, '~');
  out += "!]";
  return out;
}

std::string docs_url(std::string_view path) {
  const std::string locale = current_locale();
  std::string out = QUARNEL_DOCS_URL;
  // English and the pseudo locales use the address without a language part; pt-BR gives
  // "/pt-br/docs".
  if (locale != "en" && !is_pseudo(locale)) {
    out += '/';
    out += core::text::ascii_lower(locale);
  }
  out += "/docs";
  // Appended as given, so a path that is not empty has to bring its own leading slash.
  out += path;
  return out;
}

}  // namespace quarnel::app
