/*
 * Holds the crawl configuration form as one table of fields, where an entry joins its page, group
 * and text keys to a getter that turns a configuration member into a control value and a setter
 * that parses that value back. config_values runs the getters and read_config_form runs the
 * setters, both in table order, so a value is matched to its field by position alone. The custom
 * searches, extractors and scripts vary in number, so they travel beside the table in CustomLists.
 * Reading works on a copy of a base configuration and stops at the first refusal, which is
 * returned as translated text with its page.
 */
#include "app/screens/config/config_fields.h"

#include <re2/re2.h>

#include <array>
#include <cmath>
#include <limits>

#include "app/i18n/translate.h"
#include "app/screens/number_text.h"
#include "app/screens/split_strings.h"
#include "service/crawls/crawl_limits.h"

namespace quarnel::app::screens {
namespace {

using C = core::CrawlConfig;
using V = ConfigValue;
using F = ConfigField;
using E = std::optional<std::string>;
using K = ConfigFieldKind;

// Indexed by page number, so the order here must agree with the page numbers in the field table:
// entry 6 is speed, and the fields of page 6 are threads, rate, timeout and retries. A missing
// entry would still compile and leave an empty key at the end.
constexpr std::array<std::string_view, kConfigPageCount> kPageKeys = {
    "config.section.spider",       "config.section.limits",          "config.section.rendering",
    "config.section.robots",       "config.section.url_rewriting",   "config.section.include_exclude",
    "config.section.speed",        "config.section.user_agent",      "config.section.custom",
    "config.section.content",      "config.section.authentication", "config.section.preferences"};

// A choice field stores the position in its array, and its getter casts the enum straight to that
// position. The order must therefore follow the enumerator values of core::CookieMode; swapping
// two entries here would make the form show one mode and save another.
constexpr std::array<std::string_view, 3> kCookieChoices = {
    "config.spider.cookies.session", "config.spider.cookies.persistent", "config.spider.cookies.disabled"};
constexpr std::array<std::string_view, 2> kRenderChoices = {"config.rendering.mode.text_only",
                                                            "config.rendering.mode.javascript"};
constexpr std::array<std::string_view, 2> kProfileChoices = {"config.rendering.profile.desktop",
                                                             "config.rendering.profile.mobile"};
constexpr std::array<std::string_view, 3> kRobotsChoices = {
    "config.robots.behaviour.respect", "config.robots.behaviour.ignore", "config.robots.behaviour.report"};
// The order is the numbering of auth_method: 0 for none, 1 for HTTP, 2 for a form login. The
// setter of cfg-auth-method switches on the same numbers.
constexpr std::array<std::string_view, 3> kAuthChoices = {"config.auth.method.none", "config.auth.method.basic",
                                                          "config.auth.method.form"};

// Needs a value that holds a string; std::get throws std::bad_variant_access on a toggle's bool or
// a choice's index. The reference points into the value, so it lives no longer than the value
// does.
const std::string& text_of(const V& value) { return std::get<std::string>(value); }

// Gives the short name used inside a sentence. A field without its own name key, such as
// cfg-title-max-chars, falls back to its label.
std::string field_name(const F& field) {
  return translate(field.name_key.empty() ? field.label_key : field.name_key).str();
}

std::string label_of(const F& field) { return translate(field.label_key).str(); }

// The refusal of a number field in the current language: what was typed
// and, past its range, the range (the label carries the field's unit).
std::string refused_number(const F& field, std::string_view value, NumberRefusal why, std::string_view min,
                           std::string_view max) {
  // The two range-related refusals return from their cases with the full label. The remaining one
  // leaves the switch and is worded below with the field's short name, so min and max are read for
  // out_of_range alone and may be empty for the other reasons.
  switch (why) {
    case NumberRefusal::not_whole: {
      const TextArg args[] = {arg("label", label_of(field)), arg("value", value)};
      return translate("config.error.not_whole", std::nullopt, args).str();
    }
    case NumberRefusal::out_of_range: {
      const TextArg args[] = {arg("label", label_of(field)), arg("value", value), arg("min", min), arg("max", max)};
      return translate("config.error.out_of_range", std::nullopt, args).str();
    }
    case NumberRefusal::not_a_number: break;
  }
  const TextArg args[] = {arg("label", field_name(field)), arg("value", value)};
  return translate("config.error.invalid_number", std::nullopt, args).str();
}

// Parses the trimmed text against inclusive-looking bounds supplied by the caller and writes to
// out only on success, so a refused field leaves the old value in place. The bounds must fit T,
// because the result is narrowed with a plain cast.
template <class T>
E read_whole_in(const V& value, const F& field, std::uint64_t min, std::uint64_t max, T& out) {
  const std::string text = trim_text(text_of(value));
  const auto n = read_whole_field(text, min, max);
  if (!n) return refused_number(field, text, n.error(), std::to_string(min), std::to_string(max));
  out = static_cast<T>(*n);
  return std::nullopt;
}

// Takes the upper bound from the member's own type, so the cast in read_whole_in cannot lose
// digits. For a 32-bit unsigned member the largest accepted number is 4294967295, and 4294967296
// is refused instead of wrapping to 0.
template <class T>
E read_whole(const V& value, const F& field, T& out) {
  return read_whole_in(value, field, 0, std::numeric_limits<T>::max(), out);
}

// Blank text means no limit and clears the optional, which is different from typing 0: that stores
// the number 0.
template <class T>
E read_optional_whole(const V& value, const F& field, std::optional<T>& out) {
  const std::string text = trim_text(text_of(value));
  if (text.empty()) {
    out.reset();
    return std::nullopt;
  }
  // The number is parsed into a local first, so that a refusal leaves the optional as it was,
  // whether set or empty.
  T n{};
  if (E error = read_whole(V(text), field, n)) return error;
  out = n;
  return std::nullopt;
}

// The decimal counterpart of read_whole_in: out is written only on success, and the bounds are
// turned into text for the refusal message.
E read_decimal(const V& value, const F& field, const DecimalBounds& bounds, double& out) {
  const std::string text = trim_text(text_of(value));
  const auto n = read_decimal_field(text, bounds);
  if (!n) return refused_number(field, text, n.error(), decimal_text(bounds.min), decimal_text(bounds.max));
  out = *n;
  return std::nullopt;
}

// A size shown in units of `unit` bytes, read back to bytes: at most what
// 64 bits of bytes hold.
E read_units(const V& value, const F& field, std::uint64_t unit, std::uint64_t& out) {
  double units = 0;
  // The constant is 2 to the 64th less 2048, the largest double below 2 to the 64th, so the
  // product further down still fits 64 bits. With a unit of 1048576 the quotient is just under
  // 17592186044416, and floor gives 17592186044415 as the largest size that can be typed.
  const DecimalBounds bounds{0, std::floor(18446744073709549568.0 / static_cast<double>(unit))};
  if (E error = read_decimal(value, field, bounds, units)) return error;
  // Rounds to the nearest byte, since a decimal size seldom falls on one: 0.1 with a unit of
  // 1048576 is 104857.6 and is stored as 104858, while 1.5 is exactly 1572864. A bare cast would
  // cut the fraction off.
  out = static_cast<std::uint64_t>(std::round(units * static_cast<double>(unit)));
  return std::nullopt;
}

// The inverse of read_units for display, called with the same unit as the field's setter; a
// different unit on either side would rescale the size each time the form is read.
std::string units_text(std::uint64_t bytes, std::uint64_t unit) {
  // Exact multiples stay in integer arithmetic and show no decimal part: 2097152 bytes in units of
  // 1048576 give "2". Other sizes go through a double, so 1572864 gives "1.5".
  if (bytes % unit == 0) return std::to_string(bytes / unit);
  return decimal_text(static_cast<double>(bytes) / static_cast<double>(unit));
}

// Compiles each pattern only to learn whether it is valid and then drops it. The first bad one
// ends the check and is quoted in the message; an empty list passes. The syntax is that of RE2, so
// lookahead and backreferences are refused.
E check_patterns(const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    // Quiet keeps RE2 from logging a parse error, which is an ordinary typing mistake here and is
    // reported through the form instead.
    RE2 compiled(pattern, RE2::Quiet);
    if (!compiled.ok()) {
      const TextArg args[] = {arg("pattern", pattern)};
      return translate("config.error.invalid_regex", std::nullopt, args).str();
    }
  }
  return std::nullopt;
}


// Puts a newline between pairs but none after the last: (a, 1) and (b, 2) joined with "=" give two
// lines, "a=1" and "b=2". No pairs give an empty string. A pair with an empty value still gets its
// separator.
std::string join_pairs(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view between) {
  std::string out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += '\n';
    out += pairs[i].first;
    out += between;
    out += pairs[i].second;
  }
  return out;
}

// Each line at its first `separator`; a line without one is a name alone.
std::vector<std::pair<std::string, std::string>> split_pairs(const std::string& text, char separator, bool trim_value) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::string line : split_to_strings(text, '\n')) {
    // Only the first separator counts, so the value may contain more of them: "a=b=c" split at '='
    // gives the name "a" and the value "b=c".
    const std::size_t at = line.find(separator);
    if (at == std::string::npos) {
      out.emplace_back(std::move(line), std::string());
    } else {
      std::string value = line.substr(at + 1);
      // The name is trimmed in both modes, the value only on request. Headers ask for it, because
      // join_pairs writes them with ": " and the blank would otherwise become part of the value;
      // cookies do not, so blanks in a cookie value survive.
      out.emplace_back(trim_text(line.substr(0, at)), trim_value ? trim_text(value) : value);
    }
  }
  return out;
}

// Tab-separated replacements keep the replacement's own blanks.
std::vector<std::pair<std::string, std::string>> split_replacements(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t from = 0;
  // The comparison includes the end of the text so that a last line without a newline is still
  // read. When no newline is left, end becomes the text's size and from moves one past it, which
  // ends the loop.
  while (from <= text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    // A line from text with CRLF endings still carries its '\r' at this point. It has to go before
    // the split, or it would become the last character of the replacement.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    from = end + 1;
    // Trimming serves only to detect a blank line. The line that is split below is the untrimmed
    // one, since blanks in a pattern or a replacement have meaning.
    if (trim_text(line).empty()) continue;
    // Splits at the first tab, so later tabs belong to the replacement. Without a tab the whole
    // line is the pattern and the replacement is empty, which deletes what matches.
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) out.emplace_back(line, std::string());
    else out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

// Gives the position in kAuthChoices. Whatever is set but is not HTTP counts as 2, so a further
// authentication type would show up as a form login until it gets a number here.
std::size_t auth_method(const C& c) {
  if (!c.auth) return 0;
  return std::holds_alternative<core::AuthConfig::Http>(c.auth->method) ? 1 : 2;
}

// The user name and password belong to HTTP authentication, the cookies to
// a form login; the method field decides which the configuration keeps.
const core::AuthConfig::Http* http_auth(const C& c) {
  return c.auth ? std::get_if<core::AuthConfig::Http>(&c.auth->method) : nullptr;
}
// Unlike the const overload, this one changes the configuration: unless HTTP authentication is
// already set, it replaces whatever is there with empty credentials, cookies included. Setters
// that must not switch the method check auth_method first.
core::AuthConfig::Http& http_auth(C& c) {
  if (!c.auth || !std::holds_alternative<core::AuthConfig::Http>(c.auth->method)) {
    c.auth = core::AuthConfig{core::AuthConfig::Http{}};
  }
  return std::get<core::AuthConfig::Http>(c.auth->method);
}

// The member argument is pasted after "c.", so it may be a path such as url_rewrite.lowercase. The
// two lambdas capture nothing and receive the configuration as an argument, which lets one table
// serve every configuration.
#define Q_TOGGLE(id, page, group, member, label, hint)                                            \
  F {                                                                                             \
    id, page, group, K::toggle, label, hint, "", "", {}, [](const C& c) -> V { return c.member; }, \
        [](C& c, const V& v, const F&) -> E {                                                     \
          c.member = std::get<bool>(v);                                                           \
          return std::nullopt;                                                                    \
        }                                                                                         \
  }
// read_whole takes its range from the type of the member, so changing that type in CrawlConfig
// also changes what the field accepts.
#define Q_WHOLE(id, page, group, member, label, hint, name)                                                         \
  F {                                                                                                               \
    id, page, group, K::whole, label, hint, name, "", {}, [](const C& c) -> V { return std::to_string(c.member); }, \
        [](C& c, const V& v, const F& f) -> E { return read_whole(v, f, c.member); }                                \
  }
// An unset member is shown as an empty field, and read_optional_whole turns an empty field back
// into an unset member. The placeholder is what tells the user the meaning of the empty state.
#define Q_OPTIONAL_WHOLE(id, page, group, member, label, hint, name, placeholder)                                    \
  F {                                                                                                                \
    id, page, group, K::optional_whole, label, hint, name, placeholder, {},                                          \
        [](const C& c) -> V { return c.member ? std::to_string(*c.member) : std::string(); },                        \
        [](C& c, const V& v, const F& f) -> E { return read_optional_whole(v, f, c.member); }                        \
  }
// The whole list is replaced on every read, so clearing the text also clears the stored entries.
// The lines are taken without a syntax check; use the pattern variant for regular expressions.
#define Q_LINES(id, page, group, member, label, hint, placeholder)                                                \
  F {                                                                                                             \
    id, page, group, K::lines, label, hint, "", placeholder, {}, [](const C& c) -> V { return join_strings(c.member, "\n"); }, \
        [](C& c, const V& v, const F&) -> E {                                                                     \
          c.member = split_to_strings(text_of(v), '\n');                                                          \
          return std::nullopt;                                                                                    \
        }                                                                                                         \
  }
// The list is split and checked in a local and moved into the configuration only when every
// pattern compiles, so one bad line keeps the complete old list.
#define Q_PATTERN_LINES(id, page, group, member, label, hint, placeholder)                                        \
  F {                                                                                                             \
    id, page, group, K::lines, label, hint, "", placeholder, {}, [](const C& c) -> V { return join_strings(c.member, "\n"); }, \
        [](C& c, const V& v, const F&) -> E {                                                                     \
          std::vector<std::string> patterns = split_to_strings(text_of(v), '\n');                                 \
          if (E error = check_patterns(patterns)) return error;                                                   \
          c.member = std::move(patterns);                                                                         \
          return std::nullopt;                                                                                    \
        }                                                                                                         \
  }
// The label argument must be a string literal, because the key is formed by joining adjacent
// literals: "title_max_px" gives "config.preferences.title_max_px.label". It is separate from the
// member because they can differ, as with slow_response_ms and "slow_response".
#define Q_THRESHOLD(id, member, label, name)                                                        \
  Q_WHOLE(id, 11, "config.preferences.title", thresholds.member, "config.preferences." label ".label", "", name)

// Built once, on the first call, and shared from then on. The order of the entries is part of the
// contract: it is the order of the value lists, the order in which the setters run, and the order
// in which errors are found. A new field can go anywhere that respects this, as positions are not
// stored by number.
const std::vector<ConfigField>& field_table() {
  static const std::vector<ConfigField> fields = {
      // Page 0: crawl scope.
      Q_TOGGLE("cfg-crawl-subdomains", 0, "config.spider.scope.title", crawl_subdomains,
               "config.spider.subdomains.label", ""),
      Q_TOGGLE("cfg-crawl-outside-start-folder", 0, "config.spider.scope.title", crawl_outside_start_folder,
               "config.spider.outside_folder.label", ""),
      Q_TOGGLE("cfg-check-outside-start-folder", 0, "config.spider.scope.title", check_outside_start_folder,
               "config.spider.check_outside.label", ""),
      Q_TOGGLE("cfg-follow-internal-nofollow", 0, "config.spider.scope.title", follow_internal_nofollow,
               "config.spider.follow_internal_nofollow.label", ""),
      Q_TOGGLE("cfg-follow-external-nofollow", 0, "config.spider.scope.title", follow_external_nofollow,
               "config.spider.follow_external_nofollow.label", ""),
      Q_TOGGLE("cfg-crawl-images", 0, "config.spider.resources.title", crawl_images, "config.spider.images.label", ""),
      Q_TOGGLE("cfg-crawl-css", 0, "config.spider.resources.title", crawl_css, "config.spider.css.label", ""),
      Q_TOGGLE("cfg-crawl-js", 0, "config.spider.resources.title", crawl_js, "config.spider.javascript.label", ""),
      Q_TOGGLE("cfg-crawl-media", 0, "config.spider.resources.title", crawl_media, "config.spider.media.label", ""),
      Q_TOGGLE("cfg-crawl-canonicals", 0, "config.spider.links.title", crawl_canonicals,
               "config.spider.canonicals.label", ""),
      Q_TOGGLE("cfg-crawl-pagination", 0, "config.spider.links.title", crawl_pagination,
               "config.spider.pagination.label", ""),
      Q_TOGGLE("cfg-crawl-hreflang", 0, "config.spider.links.title", crawl_hreflang, "config.spider.hreflang.label",
               ""),
      Q_TOGGLE("cfg-crawl-amp", 0, "config.spider.links.title", crawl_amp, "config.spider.amp.label", ""),
      Q_TOGGLE("cfg-crawl-sitemaps", 0, "", crawl_sitemaps,
               "config.spider.sitemaps.label", "config.spider.sitemaps.help"),
      Q_TOGGLE("cfg-store-html", 0, "", store_html, "config.spider.store_html.label",
               "config.spider.store_html.help"),
      F{"cfg-cookies", 0, "config.spider.cookies.title", K::choice, "config.spider.cookies.label", "", "", "",
        kCookieChoices, [](const C& c) -> V { return static_cast<std::size_t>(c.cookies); },
        [](C& c, const V& v, const F&) -> E {
          // An index past the last choice is held at 2, so 7 would be stored as the third mode and
          // never as a value outside the enum. Adding a mode means raising this 2 along with
          // kCookieChoices.
          c.cookies = static_cast<core::CookieMode>(std::min<std::size_t>(std::get<std::size_t>(v), 2));
          return std::nullopt;
        }},
      // Page 1: limits.
      F{"cfg-max-urls", 1, "config.limits.title", K::optional_whole, "config.limits.max_urls.label",
        "config.limits.max_urls.help", "config.limits.max_urls.name", "config.limits.unlimited", {},
        [](const C& c) -> V { return c.max_urls ? std::to_string(*c.max_urls) : std::string(); },
        [](C& c, const V& v, const F& f) -> E {
          // The service's bound: a limit of 0 URLs is refused on every path.
          const std::string text = trim_text(text_of(v));
          // Blank text removes the limit and has to be handled before the number is read, as the
          // optional has no number to stand for unlimited.
          if (text.empty()) {
            c.max_urls.reset();
            return std::nullopt;
          }
          // This first read exists only to give the out-of-range case its own message, which names
          // the minimum. Its number is not used.
          const auto n = read_whole_field(text, service::kMinCrawlUrls, std::numeric_limits<std::uint64_t>::max());
          if (!n && n.error() == NumberRefusal::out_of_range) {
            const TextArg args[] = {arg("label", label_of(f)), arg("min", std::to_string(service::kMinCrawlUrls))};
            return translate("config.limits.max_urls.error_min", std::nullopt, args).str();
          }
          std::uint64_t limit = 0;
          // Same text and same bounds as the read above, so out_of_range can no longer occur; what
          // is left is the wording of the other refusals and storing the number.
          if (E error = read_whole_in(v, f, service::kMinCrawlUrls, std::numeric_limits<std::uint64_t>::max(), limit)) {
            return error;
          }
          c.max_urls = limit;
          return std::nullopt;
        }},
      Q_OPTIONAL_WHOLE("cfg-max-depth", 1, "config.limits.title", max_depth, "config.limits.max_depth.label", "",
                       "config.limits.max_depth.name", "config.limits.unlimited"),
      Q_WHOLE("cfg-max-redirects", 1, "config.limits.title", max_redirects, "config.limits.max_redirects.label", "",
              "config.limits.max_redirects.name"),
      Q_WHOLE("cfg-max-url-length", 1, "config.limits.title", max_url_length, "config.limits.max_url_length.label",
              "config.limits.max_url_length.help", "config.limits.max_url_length.name"),
      F{"cfg-max-page-size", 1, "config.limits.title", K::decimal, "config.limits.max_page_size.label", "",
        "config.limits.max_page_size.name", "", {},
        [](const C& c) -> V { return units_text(c.max_page_bytes, 1048576); },
        [](C& c, const V& v, const F& f) -> E { return read_units(v, f, 1048576, c.max_page_bytes); }},
      Q_WHOLE("cfg-max-links", 1, "config.limits.title", max_links_per_page, "config.limits.max_links.label", "",
              "config.limits.max_links.name"),
      Q_OPTIONAL_WHOLE("cfg-max-query-strings", 1, "config.limits.title", max_query_strings,
                       "config.limits.max_query_strings.label", "", "config.limits.max_query_strings.name",
                       "config.limits.unlimited"),
      // Page 2: rendering.
      F{"cfg-render", 2, "config.rendering.title", K::choice, "config.rendering.mode.label", "", "", "",
        kRenderChoices, [](const C& c) -> V { return static_cast<std::size_t>(c.render); },
        [](C& c, const V& v, const F&) -> E {
          // Any index other than 1 selects text_only, so an unexpected one falls back to the mode
          // without scripts. The getter casts the enum to an index, so java_script has to keep the
          // value 1.
          c.render = std::get<std::size_t>(v) == 1 ? core::RenderMode::java_script : core::RenderMode::text_only;
          return std::nullopt;
        }},
      F{"cfg-performance-profile", 2, "config.rendering.title", K::choice, "config.rendering.profile.label",
        "config.rendering.profile.help", "", "", kProfileChoices,
        [](const C& c) -> V { return static_cast<std::size_t>(c.performance_profile); },
        [](C& c, const V& v, const F&) -> E {
          c.performance_profile =
              std::get<std::size_t>(v) == 1 ? core::PerformanceProfile::mobile : core::PerformanceProfile::desktop;
          return std::nullopt;
        }},
      Q_TOGGLE("cfg-measure-performance", 2, "config.rendering.title", measure_performance,
               "config.rendering.performance.label", "config.rendering.performance.help"),
      Q_TOGGLE("cfg-accessibility-checks", 2, "config.rendering.title", accessibility_checks,
               "config.rendering.accessibility.label", "config.rendering.accessibility.help"),
      // Page 3: robots.txt.
      F{"cfg-robots", 3, "config.section.robots", K::choice, "config.robots.behaviour.label", "", "", "",
        kRobotsChoices, [](const C& c) -> V { return static_cast<std::size_t>(c.robots); },
        [](C& c, const V& v, const F&) -> E {
          // Held at the last index of kRobotsChoices, in the same way as the cookie mode. The
          // getter's cast also ties the order of those choices to core::RobotsMode.
          c.robots = static_cast<core::RobotsMode>(std::min<std::size_t>(std::get<std::size_t>(v), 2));
          return std::nullopt;
        }},
      F{"cfg-robots-user-agent", 3, "config.section.robots", K::text, "config.robots.token.label",
        "config.robots.token.help", "", "", {}, [](const C& c) -> V { return c.robots_user_agent; },
        [](C& c, const V& v, const F&) -> E {
          const std::string text = trim_text(text_of(v));
          // Blank text brings back the built-in name, taken from a default-constructed
          // configuration, so the robots.txt token never becomes empty through this field and the
          // default is written down in one place.
          c.robots_user_agent = text.empty() ? core::CrawlConfig{}.robots_user_agent : text;
          return std::nullopt;
        }},
      // Page 4: URL normalisation.
      Q_TOGGLE("cfg-remove-all-parameters", 4, "config.rewriting.title", url_rewrite.remove_all_parameters,
               "config.rewriting.remove_all.label", ""),
      F{"cfg-remove-parameters", 4, "config.rewriting.title", K::comma_list, "config.rewriting.remove_params.label",
        "config.rewriting.remove_params.help", "", "", {},
        [](const C& c) -> V { return join_strings(c.url_rewrite.remove_parameters, ", "); },
        [](C& c, const V& v, const F&) -> E {
          c.url_rewrite.remove_parameters = split_to_strings(text_of(v), ',');
          return std::nullopt;
        }},
      F{"cfg-regex-replace", 4, "config.rewriting.title", K::replace_lines, "config.rewriting.regex_replace.label",
        "config.rewriting.regex_replace.help", "", "config.rewriting.regex_replace.placeholder", {},
        [](const C& c) -> V { return join_pairs(c.url_rewrite.regex_replace, "\t"); },
        [](C& c, const V& v, const F&) -> E {
          // Reads the tab-separated form that the getter above writes. The comma and line
          // splitters are not used here because a replacement's leading and trailing blanks must
          // be kept.
          auto rules = split_replacements(text_of(v));
          std::vector<std::string> patterns;
          // Only the left side of a rule is a regular expression, so only that is compiled. The
          // patterns are copied, since the rules themselves are still needed if the check passes.
          for (const auto& rule : rules) patterns.push_back(rule.first);
          if (E error = check_patterns(patterns)) return error;
          c.url_rewrite.regex_replace = std::move(rules);
          return std::nullopt;
        }},
      Q_TOGGLE("cfg-lowercase", 4, "config.rewriting.title", url_rewrite.lowercase, "config.rewriting.lowercase.label",
               ""),
      // Page 5: include and exclude.
      Q_PATTERN_LINES("cfg-include", 5, "config.scope.title", include, "config.scope.include.label", "",
                      "config.scope.include.placeholder"),
      Q_PATTERN_LINES("cfg-exclude", 5, "config.scope.title", exclude, "config.scope.exclude.label", "",
                      "config.scope.exclude.placeholder"),
      Q_LINES("cfg-cdn-domains", 5, "config.scope.title", cdn_domains, "config.scope.cdn.label",
              "config.scope.cdn.help", ""),
      Q_PATTERN_LINES("cfg-issue-exclude", 5, "config.scope.title", issue_exclude_url_patterns,
                      "config.scope.issue_hide.label", "config.scope.issue_hide.help", ""),
      // Page 6: speed.
      F{"cfg-threads", 6, "config.section.speed", K::whole, "config.speed.threads.label", "config.speed.threads.help",
        "config.speed.threads.name", "", {}, [](const C& c) -> V { return std::to_string(c.threads); },
        [](C& c, const V& v, const F& f) -> E {
          // The service's bounds, so a profile the console or MCP may start
          // can be saved here again.
          std::uint64_t threads = 0;
          const std::string text = trim_text(text_of(v));
          // The range refusal has a message of its own for this field, with both limits in it, so
          // the number is first read only to find out why it might be refused. read_whole_in below
          // then words the other refusals and delivers the value.
          const auto n = read_whole_field(text, service::kMinCrawlThreads, service::kMaxCrawlThreads);
          if (!n && n.error() == NumberRefusal::out_of_range) {
            const TextArg args[] = {arg("min", std::to_string(service::kMinCrawlThreads)),
                                    arg("max", std::to_string(service::kMaxCrawlThreads))};
            return translate("config.speed.threads.error_range", std::nullopt, args).str();
          }
          if (E error = read_whole_in(v, f, service::kMinCrawlThreads, service::kMaxCrawlThreads, threads)) return error;
          c.threads = threads;
          return std::nullopt;
        }},
      F{"cfg-max-rps", 6, "config.section.speed", K::optional_decimal, "config.speed.max_rps.label",
        "config.speed.max_rps.help", "config.speed.max_rps.name", "", {},
        [](const C& c) -> V { return c.max_rps ? decimal_text(*c.max_rps) : std::string(); },
        [](C& c, const V& v, const F& f) -> E {
          // An empty field means no rate limit. It is tested before parsing so that blank text is
          // not refused as a number.
          if (trim_text(text_of(v)).empty()) {
            c.max_rps.reset();
            return std::nullopt;
          }
          const std::string text = trim_text(text_of(v));
          const auto rps = read_decimal_field(text, {0, service::kMaxCrawlRps, true});
          if (!rps && rps.error() == NumberRefusal::out_of_range) {
            const TextArg args[] = {arg("max", decimal_text(service::kMaxCrawlRps))};
            return translate("config.speed.max_rps.error_range", std::nullopt, args).str();
          }
          // The range case has already returned, and the wording of the other refusals does not
          // use min and max, so they are passed empty.
          if (!rps) return refused_number(f, text, rps.error(), {}, {});
          c.max_rps = *rps;
          return std::nullopt;
        }},
      Q_WHOLE("cfg-timeout", 6, "config.section.speed", timeout_secs, "config.speed.timeout.label",
              "config.speed.timeout.help", "config.speed.timeout.name"),
      Q_WHOLE("cfg-retries", 6, "config.section.speed", retries_5xx, "config.speed.retries.label", "",
              "config.speed.retries.name"),
      // Page 7: user agent and network.
      F{"cfg-user-agent", 7, "config.section.user_agent", K::text, "config.section.user_agent", "", "", "", {},
        [](const C& c) -> V { return c.user_agent; },
        [](C& c, const V& v, const F&) -> E {
          const std::string text = trim_text(text_of(v));
          // Clearing the field restores the default user agent, so a blank one is not saved. The
          // form then shows the default the next time it is filled from the configuration.
          c.user_agent = text.empty() ? core::default_user_agent() : text;
          return std::nullopt;
        }},
      F{"cfg-proxy", 7, "config.network.title", K::optional_text, "config.network.proxy.label", "", "", "", {},
        [](const C& c) -> V { return c.proxy.value_or(std::string()); },
        [](C& c, const V& v, const F&) -> E {
          const std::string text = trim_text(text_of(v));
          // An empty field is stored as no proxy at all and not as an empty address, matching the
          // getter, which shows an unset proxy as empty text.
          c.proxy = text.empty() ? std::nullopt : std::optional<std::string>(text);
          return std::nullopt;
        }},
      F{"cfg-headers", 7, "config.network.title", K::header_lines, "config.network.headers.label",
        "config.network.headers.help", "", "", {}, [](const C& c) -> V { return join_pairs(c.headers, ": "); },
        [](C& c, const V& v, const F&) -> E {
          // Only the first colon separates, so a value may hold more: "X-Origin: host:80" gives
          // the name "X-Origin" and the value "host:80".
          c.headers = split_pairs(text_of(v), ':', true);
          return std::nullopt;
        }},
      // Page 9: main content.
      Q_LINES("cfg-content-include", 9, "config.content.title", content_include_selectors,
              "config.content.include.label", "", "config.content.include.placeholder"),
      Q_LINES("cfg-content-exclude", 9, "config.content.title", content_exclude_selectors,
              "config.content.exclude.label", "", ""),
      // Page 10: authentication. The method comes first: it decides which
      // of the fields after it the configuration keeps.
      F{"cfg-auth-method", 10, "config.auth.title", K::choice, "config.auth.method.label", "", "", "", kAuthChoices,
        [](const C& c) -> V { return auth_method(c); },
        [](C& c, const V& v, const F&) -> E {
          switch (std::get<std::size_t>(v)) {
            case 0: c.auth.reset(); break;
            // Called for its effect, not its result. It puts empty credentials in place when
            // another method was set, and leaves existing ones alone when HTTP was already chosen.
            case 1: http_auth(c); break;
            default:
              // Cookies that are already there are kept; only a missing or different method is
              // replaced. The configuration holds one method at a time, so moving from HTTP to a
              // form login discards the user name and password in it.
              if (!c.auth || !std::holds_alternative<core::AuthConfig::Cookies>(c.auth->method)) {
                c.auth = core::AuthConfig{core::AuthConfig::Cookies{}};
              }
          }
          return std::nullopt;
        }},
      F{"cfg-auth-username", 10, "config.auth.title", K::text, "config.auth.username.label", "", "",
        "config.auth.username.placeholder", {},
        [](const C& c) -> V { return http_auth(c) ? http_auth(c)->username : std::string(); },
        [](C& c, const V& v, const F&) -> E {
          // The guard comes first because c is not const here, so http_auth(c) would turn a form
          // login or no authentication into HTTP. With another method chosen, text left in this
          // field is accepted and ignored.
          if (auth_method(c) == 1) http_auth(c).username = trim_text(text_of(v));
          return std::nullopt;
        }},
      F{"cfg-auth-password", 10, "config.auth.title", K::secret, "config.auth.password.label", "", "",
        "config.auth.password.placeholder", {},
        [](const C& c) -> V { return http_auth(c) ? http_auth(c)->password : std::string(); },
        [](C& c, const V& v, const F&) -> E {
          // The password is stored exactly as typed, unlike the user name, because a blank at
          // either end can be part of it.
          if (auth_method(c) == 1) http_auth(c).password = text_of(v);
          return std::nullopt;
        }},
      F{"cfg-auth-cookies", 10, "config.auth.title", K::cookie_lines, "config.spider.cookies.label",
        "config.auth.form_note", "", "", {},
        [](const C& c) -> V {
          // get_if gives null for HTTP credentials, so both that method and no authentication show
          // an empty field.
          const auto* cookies = c.auth ? std::get_if<core::AuthConfig::Cookies>(&c.auth->method) : nullptr;
          return cookies ? join_pairs(cookies->cookies, "=") : std::string();
        },
        [](C& c, const V& v, const F&) -> E {
          if (auth_method(c) == 2) {
            // std::get would throw on another method; the check for 2 above is enough because
            // cfg-auth-method has already put Cookies in place during the same read. Values keep
            // their blanks, and a line without '=' becomes a cookie with an empty value.
            std::get<core::AuthConfig::Cookies>(c.auth->method).cookies = split_pairs(text_of(v), '=', false);
          }
          return std::nullopt;
        }},
      // Page 11: thresholds.
      Q_THRESHOLD("cfg-title-max-chars", title_max_chars, "title_max_chars", ""),
      Q_THRESHOLD("cfg-title-min-chars", title_min_chars, "title_min_chars", ""),
      Q_THRESHOLD("cfg-title-max-px", title_max_px, "title_max_px", ""),
      Q_THRESHOLD("cfg-title-min-px", title_min_px, "title_min_px", ""),
      Q_THRESHOLD("cfg-desc-max-chars", desc_max_chars, "desc_max_chars", ""),
      Q_THRESHOLD("cfg-desc-min-chars", desc_min_chars, "desc_min_chars", ""),
      Q_THRESHOLD("cfg-desc-max-px", desc_max_px, "desc_max_px", ""),
      Q_THRESHOLD("cfg-desc-min-px", desc_min_px, "desc_min_px", ""),
      Q_THRESHOLD("cfg-h1-max-chars", h1_max_chars, "h1_max_chars", ""),
      Q_THRESHOLD("cfg-h2-max-chars", h2_max_chars, "h2_max_chars", ""),
      Q_THRESHOLD("cfg-url-max-chars", url_max_chars, "url_max_chars", ""),
      Q_THRESHOLD("cfg-alt-max-chars", alt_max_chars, "alt_max_chars", "config.preferences.alt_max_chars.name"),
      F{"cfg-image-max-kb", 11, "config.preferences.title", K::decimal, "config.preferences.image_max_kb.label", "",
        "config.preferences.image_max_kb.name", "", {},
        [](const C& c) -> V { return units_text(c.thresholds.image_max_bytes, 1024); },
        [](C& c, const V& v, const F& f) -> E { return read_units(v, f, 1024, c.thresholds.image_max_bytes); }},
      Q_THRESHOLD("cfg-low-content-words", low_content_words, "low_content_words", ""),
      Q_THRESHOLD("cfg-high-outlinks", high_outlinks, "high_outlinks", ""),
      Q_THRESHOLD("cfg-high-crawl-depth", high_crawl_depth, "high_crawl_depth", ""),
      Q_THRESHOLD("cfg-slow-response", slow_response_ms, "slow_response", "config.preferences.slow_response.name"),
      F{"cfg-near-duplicate", 11, "config.preferences.title", K::decimal, "config.preferences.near_duplicate.label",
        "", "", "", {}, [](const C& c) -> V { return decimal_text(c.thresholds.near_duplicate_similarity); },
        [](C& c, const V& v, const F& f) -> E {
          double ratio = 0;
          // Reads once to catch a ratio outside 0 to 1, such as 95 typed for 95 percent, and
          // answers with a message made for this field. The second read below handles text that is
          // not a number and yields the ratio.
          const auto read = read_decimal_field(trim_text(text_of(v)), {0, 1});
          if (!read && read.error() == NumberRefusal::out_of_range) {
            return translate("config.preferences.near_duplicate.error_range").str();
          }
          if (E error = read_decimal(v, f, {0, 1}, ratio)) return error;
          c.thresholds.near_duplicate_similarity = ratio;
          return std::nullopt;
        }},
      Q_THRESHOLD("cfg-page-weight", page_weight_kb, "page_weight", ""),
      Q_THRESHOLD("cfg-max-requests", max_requests, "max_requests", ""),
      Q_THRESHOLD("cfg-geo-min-h2", geo_min_h2, "geo_min_h2", ""),
      Q_THRESHOLD("cfg-geo-toc-min-words", geo_toc_min_words, "geo_toc_min_words", ""),
      Q_THRESHOLD("cfg-geo-stale-days", geo_stale_days, "geo_stale_days", ""),
  };
  return fields;
}

#undef Q_TOGGLE
#undef Q_WHOLE
#undef Q_OPTIONAL_WHOLE
#undef Q_LINES
#undef Q_PATTERN_LINES
#undef Q_THRESHOLD

// Keyed by the same group keys the table uses. A group without an entry simply has no hint, and
// the declared size of 9 has to grow with the list.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kGroupHints = {{
    {"config.spider.resources.title", "config.spider.resources.help"},
    {"config.spider.links.title", "config.spider.links.help"},
    {"config.limits.title", "config.limits.help"},
    {"config.rendering.title", "config.rendering.help"},
    {"config.rewriting.title", "config.rewriting.help"},
    {"config.scope.title", "config.scope.help"},
    {"config.content.title", "config.content.help"},
    {"config.auth.title", "config.auth.help"},
    {"config.preferences.title", "config.preferences.help"},
}};

// ExtractorRow::kind is a position in this array, not the enum's value: custom_lists searches it
// to get the position and read_config_form indexes it to get the kind back. Reordering it changes
// the meaning of the positions held by the form's rows.
constexpr std::array<core::ExtractorKind, 3> kExtractorKinds = {core::ExtractorKind::css_path,
                                                                core::ExtractorKind::x_path, core::ExtractorKind::regex};

}  // namespace

// A page past the end gets the label of the last one, so page 40 is labelled as page 11.
std::string_view config_section_label(std::size_t page) { return kPageKeys[std::min(page, kConfigPageCount - 1)]; }

// True for the kinds whose text holds one entry per line. A comma list is not among them, as its
// entries share a single line. A new line-based kind has to be added here as well.
bool is_multi_line(ConfigFieldKind kind) {
  return kind == K::lines || kind == K::header_lines || kind == K::replace_lines || kind == K::cookie_lines;
}

// The span views the static table, so it stays valid after the call and the fields are not copied.
std::span<const ConfigField> config_fields() { return field_table(); }

// The match is on the exact key. Groups without a hint, such as the scope group of page 0, and
// fields with an empty group give no value.
std::optional<std::string_view> config_group_hint(std::string_view group_key) {
  for (const auto& [group, hint] : kGroupHints) {
    if (group == group_key) return hint;
  }
  return std::nullopt;
}

std::optional<std::string_view> config_page_note(std::size_t page) {
  if (page == 2) return "config.rendering.note";
  return std::nullopt;
}

// Yields exactly one value per table entry, in table order, which is the form read_config_form
// expects back. Leaving one out would shift every later value onto the wrong field.
std::vector<ConfigValue> config_values(const core::CrawlConfig& config) {
  std::vector<ConfigValue> values;
  for (const ConfigField& field : field_table()) values.push_back(field.get(config));
  return values;
}

// The reverse of the second half of read_config_form. Row order is kept, and an extractor without
// an attribute gets empty text, which is read back as no attribute.
CustomLists custom_lists(const core::CrawlConfig& config) {
  CustomLists lists;
  for (const core::CustomSearch& s : config.custom_searches) {
    lists.searches.push_back({s.name, s.pattern, s.is_regex, s.must_contain});
  }
  for (const core::CustomExtractor& e : config.custom_extractors) {
    // Zero is also the fallback: a kind that is not listed in kExtractorKinds would be shown as
    // the first one, css_path.
    std::size_t kind = 0;
    for (std::size_t i = 0; i < kExtractorKinds.size(); ++i) {
      if (kExtractorKinds[i] == e.kind) kind = i;
    }
    lists.extractors.push_back({e.name, kind, e.expr, e.attribute.value_or(std::string())});
  }
  for (const core::CustomScript& s : config.custom_scripts) lists.scripts.push_back({s.name, s.code, s.action});
  return lists;
}

// Takes the base by value, so the caller's configuration is untouched even when a later field
// fails after earlier ones were written. Members that no field covers keep what base holds. Fields
// are read before the custom lists, so an error in a field hides one in a list.
core::Result<core::CrawlConfig, ConfigFormError> read_config_form(const std::vector<ConfigValue>& values,
                                                                  const CustomLists& lists, core::CrawlConfig base) {
  const auto& fields = field_table();
  // Stops at the shorter of the two lists. Fields without a value keep what base holds, and
  // surplus values are ignored.
  for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    // The setter sees the results of the setters before it, because all of them write to the same
    // base; the authentication fields depend on that.
    if (E error = fields[i].set(base, values[i], fields[i])) {
      return core::fail(ConfigFormError{std::move(*error), fields[i].page});
    }
  }
  // The custom lists have no entry in the table to take a page from, so their errors are all sent
  // to the same fixed page.
  auto custom_error = [](std::string message) {
    return core::fail(ConfigFormError{std::move(message), kCustomListsPage});
  };
  // The rows are the complete list, so the entries that came with base are dropped first;
  // otherwise each read would append the rows to the old ones, and a removed row would come back.
  base.custom_searches.clear();
  for (const CustomSearchRow& row : lists.searches) {
    // Plain-text searches skip the check, so "price (" is a valid search text while the same
    // characters are refused as a regular expression. The pattern is stored untrimmed, and only
    // the name loses its outer blanks.
    if (row.regex) {
      if (E error = check_patterns({row.pattern})) return custom_error(std::move(*error));
    }
    base.custom_searches.push_back({trim_text(row.name), row.pattern, row.regex, row.contains});
  }
  base.custom_extractors.clear();
  for (const ExtractorRow& row : lists.extractors) {
    // The 2 is the last position in kExtractorKinds, so an index beyond it reads as regex and
    // cannot run past the array. The expression is then also checked as one.
    const core::ExtractorKind kind = kExtractorKinds[std::min<std::size_t>(row.kind, 2)];
    if (kind == core::ExtractorKind::regex) {
      if (E error = check_patterns({row.expression})) return custom_error(std::move(*error));
    }
    // Trimmed before the test so that a field holding only blanks counts as no attribute and is
    // stored as unset.
    const std::string attribute = trim_text(row.attribute);
    base.custom_extractors.push_back({trim_text(row.name), kind, row.expression,
                                      attribute.empty() ? std::nullopt : std::optional<std::string>(attribute)});
  }
  base.custom_scripts.clear();
  for (const ScriptRow& row : lists.scripts) {
    // Scripts are the one custom list where a name is required. A name of blanks alone is refused
    // too, because it would be empty once trimmed on the next line.
    if (trim_text(row.name).empty()) return custom_error(translate("config.custom.script.error_name").str());
    base.custom_scripts.push_back({trim_text(row.name), row.code, row.action});
  }
  return base;
}

}  // namespace quarnel::app::screens
