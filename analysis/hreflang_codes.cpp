/*
 * Decides whether an hreflang value is malformed, using fixed lists of two-letter language and
 * region codes. The value is trimmed, split at its dashes and read from left to right as a
 * language, an optional script and an optional region; whatever is left over makes it invalid. The
 * list lookups are case sensitive, so the check brings each subtag to its list's case first.
 */
#include "analysis/hreflang_codes.h"

#include <vector>

#include "analysis/text_functions.h"
#include "core/text/ascii.h"

namespace quarnel::analysis {
namespace {

// clang-format off
constexpr std::string_view kLanguages =
    "aa ab ae af ak am an ar as av ay az ba be bg bh bi bm bn bo br bs ca ce ch co cr cs cu cv "
    "cy da de dv dz ee el en eo es et eu fa ff fi fj fo fr fy ga gd gl gn gu gv ha he hi ho hr "
    "ht hu hy hz ia id ie ig ii ik io is it iu ja jv ka kg ki kj kk kl km kn ko kr ks ku kv kw "
    "ky la lb lg li ln lo lt lu lv mg mh mi mk ml mn mr ms mt my na nb nd ne ng nl nn no nr nv "
    "ny oc oj om or os pa pi pl ps pt qu rm rn ro ru rw sa sc sd se sg si sk sl sm sn so sq sr "
    "ss st su sv sw ta te tg th ti tk tl tn to tr ts tt tw ty ug uk ur uz ve vi vo wa wo xh yi "
    "yo za zh zu";

// Upper case, unlike the languages. The lookup relies on two-letter codes with exactly one space
// between them, so each literal but the last must end in a space.
constexpr std::string_view kRegions =
    "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ "
    "BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM "
    "DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS "
    "GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN "
    "KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ "
    "MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM "
    "PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV "
    "SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI "
    "VN VU WF WS YE YT ZA ZM ZW";
// clang-format on

// A whole-token search in a list of two-letter codes joined by spaces.
bool in_list(std::string_view list, std::string_view code) {
  if (code.size() != 2) return false;
  // Steps from code to code, three bytes at a time, so a match never straddles two codes: in "aa
  // ab" it compares at 0 and 3, and "a " is not found.
  for (std::size_t pos = 0; pos + 2 <= list.size(); pos += 3) {
    if (list.substr(pos, 2) == code) return true;
  }
  return false;
}

bool all_letters(std::string_view s) {
  // True for an empty text, so callers check the length as well.
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!core::text::is_ascii_digit(c)) return false;
  }
  return true;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

bool is_language_code(std::string_view code) { return in_list(kLanguages, code); }
bool is_region_code(std::string_view code) { return in_list(kRegions, code); }
std::string_view language_code_list() { return kLanguages; }
std::string_view region_code_list() { return kRegions; }

bool is_invalid_hreflang_code(std::string_view lang) {
  const std::string_view value = trim(lang);
  if (core::text::ascii_iequals(value, "x-default")) return false;
  std::vector<std::string_view> subtags;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t dash = value.find('-', pos);
    // Without a further dash the count is npos, which takes the rest. An empty value still yields
    // one empty subtag, so `subtags[0]` exists and then fails the length test.
    subtags.push_back(value.substr(pos, dash == std::string_view::npos ? dash : dash - pos));
    if (dash == std::string_view::npos) break;
    pos = dash + 1;
  }
  if (subtags.size() > 3) return true;
  const std::string_view language = subtags[0];
  if (language.size() != 2 || !all_letters(language) ||
      !is_language_code(core::text::ascii_lower(language))) {
    return true;
  }
  std::size_t i = 1;
  // `i` counts the subtags accepted so far. For "zh-Hant-TW" the script moves it from 1 to 2 and
  // the region to 3.
  if (i < subtags.size() && subtags[i].size() == 4 && all_letters(subtags[i])) ++i;  // a script
  if (i < subtags.size()) {
    const std::string_view region = subtags[i];
    // Any three digits pass, as in "es-419"; they are not looked up in a list.
    const bool numeric = region.size() == 3 && all_digits(region);
    const bool alpha = region.size() == 2 && all_letters(region) && is_region_code(upper(region));
    if (numeric || alpha) ++i;
  }
  // A subtag that was not accepted leaves `i` short: "en-UK" stops at 1 of 2 because UK is not
  // listed, "en-US-Latn" at 2 of 3 because the script comes too late, and "en-" at 1 of 2 because
  // of its empty end.
  return i != subtags.size();
}

}  // namespace quarnel::analysis
