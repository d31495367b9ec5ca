// Translation lookup: every text of the interface by key, in the current UI
// locale, falling back from a regional locale to its language and then to
// English, with plural forms by the locale's rules and "%{name}"
// placeholders filled. Two pseudo-locales check the interface: "xx" shows
// English as accented look-alike text padded with "~", "xx-keys" shows the
// keys themselves. A key no table holds shows as the key, so a missing
// text is visible.
//
// Lookups take no lock: the store never changes once built and the current
// locale is one atomic snapshot, so a change of locale never disturbs a
// lookup already running.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::app {

// One argument of a text; numbers are written in plain decimal.
struct TextArg {
  std::string_view name;
  std::string value;
};
inline TextArg arg(std::string_view name, std::string_view value) { return {name, std::string(value)}; }
inline TextArg arg(std::string_view name, const char* value) { return {name, std::string(value)}; }
template <std::integral N>
TextArg arg(std::string_view name, N value) {
  return {name, std::to_string(value)};
}
using TextArgs = std::span<const TextArg>;

// A translated text: shared and immutable. A text taken unchanged from the
// tables points into them and costs no allocation.
class Text {
 public:
  Text() = default;
  static Text borrowed(std::string_view compiled_in) { return Text(compiled_in, nullptr); }
  static Text owned(std::string text);

  std::string_view view() const { return view_; }
  std::string str() const { return std::string(view_); }
  operator std::string_view() const { return view_; }
  friend bool operator==(const Text& a, std::string_view b) { return a.view_ == b; }

 private:
  Text(std::string_view view, std::shared_ptr<const std::string> owner)
      : view_(view), owner_(std::move(owner)) {}
  std::string_view view_;
  std::shared_ptr<const std::string> owner_;
};

// A copy of the current UI locale: one of the twelve locales, "xx" or "xx-keys".
std::string current_locale();
// Replaces it as a whole; `code` must be a code find_locale returns (anything
// else is refused and nothing changes).
bool set_current_locale(std::string_view code);

Text translate(std::string_view key, std::optional<std::string_view> fallback = std::nullopt,
               TextArgs args = {});
// For a text that depends on a count: `key` without its plural suffix; the
// count joins the arguments as "n" (after the caller's, which win).
Text translate_plural(std::string_view key, std::uint64_t count, TextArgs args = {});

// The stored text of `key` for `locale` after fall-back ("pt-BR", "pt",
// "en"; a pseudo-locale reads English), or none.
std::optional<std::string_view> resolve_locale(std::string_view locale, std::string_view key);

enum class PluralCategory : std::uint8_t { zero, one, two, few, many, other };
std::string_view plural_suffix(PluralCategory category);
PluralCategory plural_category(std::string_view locale, std::uint64_t n);

// "%{name}" becomes the value of the first argument of that name; a
// placeholder with no such argument, a "%" not followed by "{" and a "%{"
// with no later "}" are copied as they stand.
std::string interpolate_placeholders(std::string_view text, TextArgs args);

// "[!" + the text with ASCII letters replaced by accented look-alikes,
// placeholders kept, + one "~" per 2.5 characters (rounded up) + "!]".
std::string pseudo_localise(std::string_view text);

// The documentation page in the current language: base, "/docs", path for
// English and the pseudo-locales; base, "/", the lower-case locale, "/docs",
// path for the others.
std::string docs_url(std::string_view path);

}  // namespace quarnel::app
