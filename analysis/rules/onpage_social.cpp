// Social tags, the mobile viewport, and accessibility: page language, page
// title, timed refresh and the accessibility engine's results.
#include <algorithm>
#include <array>
#include <charconv>

#include "analysis/finding.h"
#include "analysis/hreflang_codes.h"
#include "analysis/rules/onpage_pass.h"
#include "analysis/text_functions.h"
#include "core/records/page_cut.h"
#include "core/text/ascii.h"
#include "fetch/header_text.h"

namespace quarnel::analysis {
namespace {

using core::text::ascii_lower;

// A decimal number as a whole text ("5", "1.5", "+2"); none for anything else.
std::optional<double> read_decimal(std::string_view text) {
  // from_chars does not accept a leading plus, so one is dropped: "+2" is read as 2. The check on
  // the second character stops "+-2" from being read as -2.
  if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Reading has to end exactly at the end of the text. "5px" stops at the "p" and gives none, and
  // an empty text fails with an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A tag that is present with nothing but white space is treated like one that is not there.
bool blank_or_absent(const core::TextMap& map, std::string_view key) {
  const std::string* value = map.find(key);
  return value == nullptr || is_blank(*value);
}

// Kept in lower case, because the card value is lowered before it is looked up here.
constexpr std::array<std::string_view, 4> kTwitterCards = {"summary", "summary_large_image", "app",
                                                           "player"};

// The rules for single Open Graph tags require at least one such tag, so a page without any gets
// social.no_open_graph alone and not four more findings. Rules about something absent also check
// cut_short, since the tag may have stood after the point where the page was cut.
constexpr Rule<core::PageData> kSocialRules[] = {
    {"social.no_open_graph", [](const core::PageData& d) { return raise_if(d.og.empty() && !core::cut_short(d)); }},
    {"social.og_missing_title",
     [](const core::PageData& d) { return raise_if(!d.og.empty() && blank_or_absent(d.og, "og:title") && !core::cut_short(d)); }},
    {"social.og_missing_description",
     [](const core::PageData& d) {
       return raise_if(!d.og.empty() && blank_or_absent(d.og, "og:description") && !core::cut_short(d));
     }},
    {"social.og_missing_image",
     [](const core::PageData& d) { return raise_if(!d.og.empty() && blank_or_absent(d.og, "og:image") && !core::cut_short(d)); }},
    {"social.og_missing_url",
     [](const core::PageData& d) { return raise_if(!d.og.empty() && blank_or_absent(d.og, "og:url") && !core::cut_short(d)); }},
    {"social.no_twitter_card",
     [](const core::PageData& d) { return raise_if(d.twitter.find("twitter:card") == nullptr && !core::cut_short(d)); }},
    {"social.twitter_invalid_card",
     [](const core::PageData& d) {
       // No cut_short check is needed, as this rule judges a card that was found. A missing card
       // belongs to social.no_twitter_card, while a present but blank one is not in the list and
       // is raised here.
       const std::string* card = d.twitter.find("twitter:card");
       if (card == nullptr) return pass();
       // " Summary " becomes "summary" and passes; "Summary_Large" is raised with the detail
       // "summary_large".
       std::string value = ascii_lower(trim(*card));
       if (std::find(kTwitterCards.begin(), kTwitterCards.end(), value) != kTwitterCards.end()) {
         return pass();
       }
       return raise(std::move(value));
     }},
};

// Prepared once by check_mobile_rules and shared by the viewport rules. It refers to the page data
// without owning it, so it must not outlive that data.
struct ViewportFacts {
  const core::PageData& data;
  std::optional<std::string> viewport;  // trimmed, lower case; none when absent or empty
  std::string squeezed;                 // without any white space
};

// Expects text already lowered and free of white space, because keys and values are compared
// exactly. In "width=device-width;maximum-scale=1.5" the second part has the scale 1.5, which is
// below 2, so the result is true.
bool zoom_disabled(std::string_view squeezed) {
  std::size_t pos = 0;
  // Both ";" and "," separate parts. After the last part pos is one past the size, which ends the
  // loop; an empty text gives a single empty part, skipped below for want of "=".
  while (pos <= squeezed.size()) {
    const std::size_t end = std::min(squeezed.find_first_of(";,", pos), squeezed.size());
    const std::string_view part = squeezed.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = part.substr(0, eq);
    const std::string_view value = part.substr(eq + 1);
    if (key == "user-scalable" && (value == "0" || value == "no" || value == "false")) return true;
    if (key == "maximum-scale") {
      // A value that is not a number, such as "abc", is ignored instead of counting as a limit. A
      // scale of exactly 2 still allows enough zoom.
      const auto scale = read_decimal(value);
      if (scale && *scale < 2.0) return true;
    }
  }
  return false;
}

constexpr Rule<ViewportFacts> kViewportRules[] = {
    {"mobile.missing_viewport", [](const ViewportFacts& f) { return raise_if(!f.viewport && !core::cut_short(f.data)); }},
    {"mobile.invalid_viewport",
     [](const ViewportFacts& f) {
       // The search uses the squeezed text so that "width = device-width" is accepted, while the
       // detail shows the viewport with its spaces. An absent viewport passes, being the business
       // of mobile.missing_viewport.
       if (!f.viewport || f.squeezed.find("width=device-width") != std::string::npos) return pass();
       return raise(*f.viewport);
     }},
    {"accessibility.zoom_disabled",
     [](const ViewportFacts& f) {
       if (!f.viewport || !zoom_disabled(f.squeezed)) return pass();
       return raise(*f.viewport);
     }},
    // A plain filter, raised so that the filter finds the page.
    {"mobile.alternate_link",
     [](const ViewportFacts& f) {
       return raise_if(std::any_of(f.data.links.begin(), f.data.links.end(), [](const core::Link& l) {
         return l.kind == core::LinkKind::mobile_alt;
       }));
     }},
};

bool is_letters(std::string_view s) {
  // True for an empty text, so callers have to test for that first. The ranges are written out to
  // accept ASCII letters only, whatever the locale.
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool is_alphanumeric(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// A language tag as accessibility checks accept it: a primary subtag of three
// letters, an ISO 639-1 code, or "i"/"x", then subtags of 1 to 8 letters and
// digits; no "_".
bool is_valid_language_tag(std::string_view tag) {
  if (tag.find('_') != std::string_view::npos) return false;
  std::size_t pos = 0;
  bool first = true;
  // Like zoom_disabled, this also visits an empty last piece. A trailing hyphen therefore gives an
  // empty subtag and fails: for "en-" the second round starts at 3, the size of the text. "en--gb"
  // fails on its empty middle piece.
  while (pos <= tag.size()) {
    const std::size_t end = std::min(tag.find('-', pos), tag.size());
    const std::string_view subtag = tag.substr(pos, end - pos);
    pos = end + 1;
    if (first) {
      first = false;
      if (subtag.empty() || !is_letters(subtag)) return false;
      const std::string lower = ascii_lower(subtag);
      // Three letters are accepted by length alone, as in "haw", but two letters must be a listed
      // code, so "zz" fails. Longer words such as "english" match no branch.
      const bool ok = lower.size() == 3 || (lower.size() == 2 && is_language_code(lower)) ||
                      (lower.size() == 1 && (lower == "i" || lower == "x"));
      if (!ok) return false;
    } else if (subtag.empty() || subtag.size() > 8 || !is_alphanumeric(subtag)) {
      return false;
    }
  }
  return true;
}

// The page data supplies language, titles and meta refresh; the context is needed for the response
// headers and the engine's violations, which are stored on the page record.
struct AccessibilityFacts {
  const RuleContext& context;
  const core::PageData& data;
};

// The violations whose impact, or one of whose tags, equals `wanted`
// (ASCII case ignored), listed by id.
Verdict violations_with_impact(const AccessibilityFacts& f, std::string_view wanted) {
  // These are views into ids held by the page record, which outlives the call. If nothing matches,
  // the empty list raises no finding.
  std::vector<std::string_view> ids;
  for (const core::AxeViolation& v : f.context.page.axe_violations) {
    if (core::text::ascii_iequals(v.impact, wanted)) ids.push_back(v.id);
  }
  return raise_list(ids);
}

Verdict violations_with_tag(const AccessibilityFacts& f, std::string_view wanted) {
  std::vector<std::string_view> ids;
  for (const core::AxeViolation& v : f.context.page.axe_violations) {
    // any_of adds a violation once however many of its tags match. A violation tagged both
    // "wcag2a" and "wcag21aa" is listed under both of those findings, because each rule filters
    // the full list anew.
    if (std::any_of(v.tags.begin(), v.tags.end(),
                    [&](const std::string& tag) { return core::text::ascii_iequals(tag, wanted); })) {
      ids.push_back(v.id);
    }
  }
  return raise_list(ids);
}

constexpr Rule<AccessibilityFacts> kAccessibilityRules[] = {
    {"accessibility.missing_lang",
     [](const AccessibilityFacts& f) { return raise_if(!f.data.lang || is_blank(*f.data.lang)); }},
    {"accessibility.invalid_lang",
     [](const AccessibilityFacts& f) {
       // A blank language is already raised as missing, so it passes here and one fault does not
       // yield two findings.
       if (!f.data.lang || is_blank(*f.data.lang)) return pass();
       const std::string_view lang = trim(*f.data.lang);
       return is_valid_language_tag(lang) ? pass() : raise(std::string(lang));
     }},
    {"accessibility.missing_page_title",
     [](const AccessibilityFacts& f) { return raise_if(count_non_blank(f.data.titles) == 0 && !core::cut_short(f.data)); }},
    // The delay is in the refresh's content; `meta_refresh` holds only its
    // target. A record stored without the content has no delay to judge.
    // Without a meta refresh a Refresh header times the page just the same.
    {"accessibility.meta_refresh_delay",
     [](const AccessibilityFacts& f) {
       std::optional<std::string> content;
       if (f.data.meta_refresh) {
         // This may leave the content empty, and the header is then not consulted: a meta refresh
         // takes precedence even when its delay is unknown.
         content = f.data.meta_refresh_content;
       } else {
         content = fetch::header_value(f.context.page.fetch.headers, "refresh");
       }
       if (!content) return pass();
       const std::string_view refresh = *content;
       // The delay is the text before the first separator, or the whole text if there is none. "5;
       // url=/next" gives 5 and is raised with its full content, "0; url=/next" gives 0 and
       // passes, and "abc" gives no number and passes.
       const auto delay = read_decimal(trim(refresh.substr(0, refresh.find_first_of(";,"))));
       return delay && *delay > 0 ? raise(std::string(trim(refresh))) : pass();
     }},
    // A plain filter, raised so that the filter finds the page.
    {"accessibility.axe_violations",
     [](const AccessibilityFacts& f) {
       std::vector<std::string_view> ids;
       for (const core::AxeViolation& v : f.context.page.axe_violations) ids.push_back(v.id);
       return raise_list(ids);
     }},
    {"accessibility.axe_critical", [](const AccessibilityFacts& f) { return violations_with_impact(f, "critical"); }},
    {"accessibility.axe_serious", [](const AccessibilityFacts& f) { return violations_with_impact(f, "serious"); }},
    {"accessibility.axe_moderate", [](const AccessibilityFacts& f) { return violations_with_impact(f, "moderate"); }},
    {"accessibility.axe_minor", [](const AccessibilityFacts& f) { return violations_with_impact(f, "minor"); }},
    {"accessibility.axe_wcag2a", [](const AccessibilityFacts& f) { return violations_with_tag(f, "wcag2a"); }},
    {"accessibility.axe_wcag2aa", [](const AccessibilityFacts& f) { return violations_with_tag(f, "wcag2aa"); }},
    {"accessibility.axe_wcag2aaa", [](const AccessibilityFacts& f) { return violations_with_tag(f, "wcag2aaa"); }},
    {"accessibility.axe_wcag21a", [](const AccessibilityFacts& f) { return violations_with_tag(f, "wcag21a"); }},
    {"accessibility.axe_wcag21aa", [](const AccessibilityFacts& f) { return violations_with_tag(f, "wcag21aa"); }},
    {"accessibility.axe_wcag22aa", [](const AccessibilityFacts& f) { return violations_with_tag(f, "wcag22aa"); }},
    {"accessibility.axe_best_practice",
     [](const AccessibilityFacts& f) { return violations_with_tag(f, "best-practice"); }},
};

}  // namespace

// These rules read the page data directly, so no facts have to be prepared first.
void check_social_rules(RuleContext& context, const core::PageData& data) {
  run_rules<core::PageData>(context, data, kSocialRules);
}

void check_mobile_rules(RuleContext& context, const core::PageData& data) {
  ViewportFacts facts{data, std::nullopt, {}};
  if (data.viewport) {
    // Lowering here is what lets the rules compare plain lower-case keys. It also shows in the
    // details: "user-scalable=NO" is reported as "user-scalable=no".
    std::string viewport = ascii_lower(trim(*data.viewport));
    // A blank viewport stays unset, so it is raised as missing and not as invalid.
    if (!viewport.empty()) facts.viewport = std::move(viewport);
  }
  if (facts.viewport) {
    // Joining the pieces between white space also removes the space around "=", which the searches
    // for keys and values rely on.
    for (const std::string_view part : split_white_space(*facts.viewport)) facts.squeezed += part;
  }
  run_rules<ViewportFacts>(context, facts, kViewportRules);
}

void check_accessibility_rules(RuleContext& context, const core::PageData& data) {
  // The temporary facts live until run_rules returns, which is as long as the rules need them.
  run_rules<AccessibilityFacts>(context, AccessibilityFacts{context, data}, kAccessibilityRules);
}

}  // namespace quarnel::analysis
