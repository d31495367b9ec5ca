/*
 * Reduces text to a common form, so that rules can compare titles and anchors that differ only in
 * spacing, entities, markup or outer punctuation. html_to_text and is_generic_anchor are chains of
 * the smaller functions, and the order of their steps decides the result; white space, case
 * mapping and word counting are left to core::text. The functions share only constant tables.
 * Trimming and splitting return views into the caller's text, which must outlive them.
 */
#include "analysis/text_functions.h"

#include <array>

#include "analysis/fixed_patterns.h"
#include "core/encoding/utf8.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/text/word_break.h"
#include "parse/visible_text.h"

namespace quarnel::analysis {
namespace {

// "&amp;" has to stay first: placed last, it would turn "&amp;lt;" into "&lt;" with no later step
// to decode that. Entries match by exact spelling, so "&AMP;" is left as it is.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kEntities = {{
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&#39;", "'"},
    {"&#x27;", "'"},
    {"&nbsp;", " "},
}};

// Copies the stretches between hits into a new string, so the rest of the text is not shifted at
// every hit and inserted text is not searched again. `from` must not be empty: the search would
// find the same position for ever.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = text.find(from);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  while (pos != std::string::npos) {
    out.append(text, done, pos - done);
    out += to;
    done = pos + from.size();
    pos = text.find(from, done);
  }
  out.append(text, done, std::string::npos);
  text = std::move(out);
}

// Entries must be lower case, single-spaced and free of outer punctuation, because they are
// compared with a phrase already reduced to that form. The array size must match the number of
// entries: a missing one would become an empty text and make an empty anchor generic.
constexpr std::array<std::string_view, 22> kGenericAnchors = {
    "click here", "click",      "here",     "read",      "more",
    "read more",  "learn more", "more info", "more information", "link",
    "this",       "this link",  "continue", "continue reading", "details",
    "view more",  "see more",   "download", "go",        "info",
    "page",       "website"};

// The parameter is unsigned so that bytes of multi-byte UTF-8 characters lie above '~' and are not
// taken for punctuation.
bool is_ascii_punctuation(unsigned char c) {
  return c >= '!' && c <= '~' && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                                   (c >= 'a' && c <= 'z'));
}

constexpr std::string_view kGuillemet = "\xC2\xBB";  // »
constexpr std::string_view kArrow = "\xE2\x86\x92";  // →

}  // namespace

std::string collapse_whitespace(std::string_view text) {
  return core::text::collapse_white_space(text);
}

bool same_text(std::string_view a, std::string_view b) {
  return collapse_whitespace(trim(a)) == collapse_whitespace(trim(b));
}

std::string decode_basic_entities(std::string_view text) {
  std::string out(text);
  if (out.find('&') == std::string::npos) return out;
  for (const auto& [from, to] : kEntities) replace_all(out, from, to);
  return out;
}

std::string html_to_text(std::string_view html) {
  std::string text(html);
  // Scripts, styles and comments go first, since removing tags alone would leave their content
  // behind as text. Entities are decoded after the tags, so "&lt;b&gt;" survives as a visible
  // "<b>". Replacing with a space keeps "<p>a</p><p>b</p>" from becoming "ab".
  re2::RE2::GlobalReplace(&text, patterns::script_style_comment(), " ");
  re2::RE2::GlobalReplace(&text, patterns::tag(), " ");
  return collapse_whitespace(decode_basic_entities(text));
}

std::uint64_t count_words(std::string_view text) { return core::text::count_unicode_words(text); }

// Each pass takes one sign off, so signs may be mixed in any order; the two multi-byte ones are
// compared whole, so no character is cut. White space stops the loop: "- details" becomes "
// details".
std::string_view trim_punctuation(std::string_view text) {
  for (;;) {
    if (!text.empty() && is_ascii_punctuation(static_cast<unsigned char>(text.front()))) {
      text.remove_prefix(1);
    } else if (text.starts_with(kGuillemet)) {
      text.remove_prefix(kGuillemet.size());
    } else if (text.starts_with(kArrow)) {
      text.remove_prefix(kArrow.size());
    } else {
      break;
    }
  }
  for (;;) {
    if (!text.empty() && is_ascii_punctuation(static_cast<unsigned char>(text.back()))) {
      text.remove_suffix(1);
    } else if (text.ends_with(kGuillemet)) {
      text.remove_suffix(kGuillemet.size());
    } else if (text.ends_with(kArrow)) {
      text.remove_suffix(kArrow.size());
    } else {
      break;
    }
  }
  return text;
}

namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// An identifier rather than words: a call ("read()") or a command-line
// option ("--details", "-v"). Its punctuation is part of the name, so it
// names its target as well as any other identifier does.
bool is_code_shaped(std::string_view text) {
  // The size check keeps the index valid and rules out a bare "()". In "read()" the character
  // tested is 'd'; in "more ()" it is a space, so that is ordinary text.
  if (text.size() > 2 && text.ends_with("()") && is_ascii_alnum(text[text.size() - 3])) return true;
  // The position of the first other character equals the number of leading dashes: 2 for
  // "--details". An empty or all-dash text gives npos, which fails the range test before the index
  // is used.
  const std::size_t dashes = text.find_first_not_of('-');
  return dashes >= 1 && dashes <= 2 && dashes != std::string_view::npos && is_ascii_alnum(text[dashes]);
}

}  // namespace

bool is_generic_anchor(std::string_view anchor) {
  const std::string collapsed = collapse_whitespace(trim(anchor));
  // Must run before the punctuation is trimmed, which would reduce "read()" to the listed phrase
  // "read".
  if (is_code_shaped(collapsed)) return false;
  const std::string lowered = core::text::to_lower(collapsed);
  // The second trim removes spaces that the punctuation had shielded: "read more »" becomes "read
  // more " and then "read more".
  const std::string_view phrase = trim(trim_punctuation(lowered));
  for (std::string_view generic : kGenericAnchors) {
    if (phrase == generic) return true;
  }
  return false;
}

bool lacks_opener_protection(const core::Link& link) {
  if (!link.rel) return true;
  // Kept in a named string because the tokens are views into it. Whole tokens are compared, so
  // "noopenerx" does not count.
  const std::string rel = core::text::ascii_lower(*link.rel);
  for (std::string_view token : split_white_space(rel)) {
    if (token == "noopener" || token == "noreferrer") return false;
  }
  return true;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    // Decoding moves `pos` past the character, so its start is kept: a word must end before the
    // first byte of the space that follows it.
    const std::size_t here = pos;
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    // ASCII needs no decoding; only ASCII and the Unicode spaces split.
    const bool space = byte < 0x80 ? core::text::is_white_space(byte)
                                   : core::text::is_white_space(core::next_code_point(text, &pos));
    if (byte < 0x80) ++pos;
    if (space) {
      if (start != std::string_view::npos) out.push_back(text.substr(start, here - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = here;
    }
  }
  // A word that runs to the end of the text has no space after it to close it.
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

std::string_view trim(std::string_view text) { return core::text::trim_white_space(text); }

std::string_view trim_start(std::string_view text) {
  const std::string_view trimmed = trim(text);
  // Returns before the pointer subtraction below, which needs a trimmed view that lies inside
  // `text`: for "  a " the offset is 2 and the result "a ".
  if (trimmed.empty()) return trimmed;
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::uint64_t char_count(std::string_view utf8) { return parse::count_chars(utf8); }

}  // namespace quarnel::analysis
