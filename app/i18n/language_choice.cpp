/*
 * Maps language codes and system tags onto the locales the program has, with two kinds of match.
 * Codes that a person or the settings gave must match a whole listed code, while the system's tags
 * match by language alone, with a region rule for Portuguese. Both go through one list, parsed on
 * first use. The functions that pick a language try their candidates in turn and end at "en", so
 * an unsupported value costs a step and never leaves the caller without a locale.
 */
#include "app/i18n/language_choice.h"

#include <cstdio>
#include <cstdlib>

#include "app/i18n/embedded_tables.h"
#include "app/platform/system_languages.h"
#include "core/encoding/utf8.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::app {
namespace {

std::string dashed(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

// The Portuguese of a tag by its region; one-letter segments (private use,
// extensions) end the search.
std::string portuguese_of(const std::vector<std::string_view>& segments) {
  static constexpr std::string_view portugal_regions[] = {"AO", "CV", "GQ", "GW", "MO",
                                                          "MZ", "PT", "ST", "TL"};
  for (std::size_t i = 1; i < segments.size(); ++i) {
    // Checked before the two-letter test, so pt-x-PT gives pt-BR. Longer segments are only
    // skipped: pt-Latn-MZ passes over Latn and reaches MZ, which gives pt-PT.
    if (segments[i].size() == 1) return "pt-BR";
    if (segments[i].size() != 2) continue;
    const std::string region = [&] {
      std::string upper(segments[i]);
      for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      return upper;
    }();
    for (std::string_view r : portugal_regions) {
      if (region == r) return "pt-PT";
    }
  }
  return "pt-BR";
}

}  // namespace

const std::vector<LanguageEntry>& language_list() {
  // Being a function-local static, the list is parsed once even if threads race for the first
  // call, and the returned reference stays valid until exit.
  static const std::vector<LanguageEntry> list = [] {
    auto parsed = parse_language_list(kEmbeddedLanguageList);
    if (!parsed) {
      std::fprintf(stderr, "locales/status.toml is invalid: %s\n", parsed.error().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return list;
}

std::optional<std::string> find_locale(std::string_view code) {
  const std::string wanted = dashed(core::text::trim_white_space(code));
  // The pseudo-locales are not in the offered list, so they are matched here, and returned in
  // lower case however they were typed.
  if (core::text::ascii_iequals(wanted, "xx-keys")) return "xx-keys";
  if (core::text::ascii_iequals(wanted, "xx")) return "xx";
  for (const LanguageEntry& entry : language_list()) {
    if (core::text::ascii_iequals(wanted, entry.code)) return entry.code;
  }
  return std::nullopt;
}

std::optional<std::string> detect_system_locale(std::string_view tag) {
  tag = tag.substr(0, tag.find_first_of(".@"));
  const std::string text = dashed(tag);
  // The segments are views into `text`, which must stay alive and unchanged while they are used.
  std::vector<std::string_view> segments;
  std::string_view rest = text;
  while (true) {
    const std::size_t dash = rest.find('-');
    segments.push_back(rest.substr(0, dash));
    if (dash == std::string_view::npos) break;
    rest = rest.substr(dash + 1);
  }
  // Leading empty segments are dropped: "-en" splits into "" and "en" and is read as en. An empty
  // tag gives a single empty segment, so nothing is left and the answer is none.
  std::size_t first = 0;
  while (first < segments.size() && segments[first].empty()) ++first;
  if (first == segments.size()) return std::nullopt;
  segments.erase(segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(first));
  const std::string language = core::text::ascii_lower(segments[0]);
  if (language == "pt") return find_locale(portuguese_of(segments));
  // `language` is the first segment only, so codes with a region, such as pt-BR, cannot match
  // here; that is why Portuguese branches off above.
  for (const LanguageEntry& entry : language_list()) {
    if (entry.code == language) return entry.code;
  }
  return std::nullopt;
}

LanguageSources process_language_sources() {
  return {process_environment("QUARNEL_LANG"), preferred_ui_languages(),
          [](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); }};
}

std::string read_language_override(const std::optional<std::string>& saved, const LanguageSources& sources) {
  // A blank or malformed variable counts as unset and gives no warning. The UTF-8 check comes
  // first, so only valid text reaches the trimming and the message.
  if (const auto& value = sources.quarnel_lang;
      value && core::is_valid_utf8(*value) && !core::text::trim_white_space(*value).empty()) {
    if (auto code = find_locale(*value)) return *code;
    if (sources.warn) {
      sources.warn("quarnel: QUARNEL_LANG=" + *value + " is not a supported language; ignoring it\n");
    }
  }
  if (saved) {
    if (auto code = find_locale(*saved)) return *code;
  }
  for (const std::string& tag : sources.system_languages) {
    if (auto code = detect_system_locale(tag)) return *code;
  }
  return "en";
}

std::string read_language_override(const std::optional<std::string>& saved) {
  return read_language_override(saved, process_language_sources());
}

LanguageChoice choose_language(const std::optional<std::string>& code,
                               const std::vector<std::string>& system_languages) {
  if (code) {
    // `saved` keeps the caller's spelling while `apply` takes the list's: "pt_br" gives {"pt-BR",
    // "pt_br"}. The returns below also keep an unsupported code in `saved`.
    if (auto found = find_locale(*code)) return {*found, code};
  }
  for (const std::string& tag : system_languages) {
    if (auto detected = detect_system_locale(tag)) return {*detected, code};
  }
  return {"en", code};
}

}  // namespace quarnel::app
