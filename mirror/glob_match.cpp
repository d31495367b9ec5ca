/*
 * Decodes pattern and text into code points, lowercasing them first if asked, and walks both with
 * one index each. When the characters disagree, the walk goes back to the latest '*' and lets it
 * take one character more. Classes are parsed anew each time they are tried, so an unclosed '[' is
 * found during matching and not up front.
 */
#include "mirror/glob_match.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/encoding/utf8.h"
#include "core/text/unicode.h"

namespace quarnel::mirror {

namespace {

std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  // next_code_point moves `pos` itself, hence no step in the loop header.
  for (std::size_t pos = 0; pos < utf8.size();) out.push_back(core::next_code_point(utf8, &pos));
  return out;
}

// The class that opens at pattern[p] == '['. None when no ']' closes it (the
// '[' is then a literal); otherwise whether `c` is in it and where the
// pattern goes on after its ']'.
struct ClassMatch {
  bool matched = false;
  std::size_t next = 0;
};

std::optional<ClassMatch> match_class(const std::u32string& pattern, std::size_t p, char32_t c) {
  std::size_t q = p + 1;
  bool negated = false;
  if (q < pattern.size() && (pattern[q] == U'!' || pattern[q] == U'^')) {
    negated = true;
    ++q;
  }
  bool member = false;
  bool first = true;
  while (q < pattern.size()) {
    if (pattern[q] == U']' && !first) {
      return ClassMatch{member != negated, q + 1};
    }
    first = false;
    const char32_t low = pattern[q];
    // A '-' just before the closing ']' is an ordinary member: [a-] matches 'a' or '-'.
    if (q + 2 < pattern.size() && pattern[q + 1] == U'-' && pattern[q + 2] != U']') {
      if (low <= c && c <= pattern[q + 2]) member = true;
      q += 3;
    } else {
      if (low == c) member = true;
      ++q;
    }
  }
  return std::nullopt;
}

bool match(const std::u32string& pattern, const std::u32string& text, bool path_aware) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::optional<std::size_t> star;  // the latest '*' of the pattern
  std::size_t star_text = 0;        // where in the text that '*' began
  while (t < text.size()) {
    bool ok = false;
    if (p < pattern.size()) {
      const char32_t pc = pattern[p];
      const char32_t tc = text[t];
      if (pc == U'*') {
        star = p;
        star_text = t;
        ++p;
        continue;
      }
      if (pc == U'?') {
        ok = !(path_aware && tc == U'/');
        if (ok) ++p;
      } else if (pc == U'[') {
        if (auto cls = match_class(pattern, p, tc)) {
          // Without the slash check a negated class such as [!a] would match '/'.
          ok = cls->matched && !(path_aware && tc == U'/');
          if (ok) p = cls->next;
        } else {
          ok = tc == U'[';
          if (ok) ++p;
        }
      } else if (pc == U'\\' && p + 1 < pattern.size()) {
        // A backslash that ends the pattern has nothing to quote and is compared as itself in the
        // last branch.
        ok = pattern[p + 1] == tc;
        if (ok) p += 2;
      } else {
        ok = pc == tc;
        if (ok) ++p;
      }
      if (ok) {
        ++t;
        continue;
      }
    }
    // A mismatch: the latest '*' swallows one more character.
    if (!star) return false;
    // `star_text` is the character the '*' would take next. For "*ab" on "aab", 'b' fails against
    // the second 'a', so the '*' takes the first one and matching resumes at index 1.
    if (path_aware && text[star_text] == U'/') return false;
    ++star_text;
    t = star_text;
    p = *star + 1;
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text, bool ignore_case,
                bool path_aware) {
  if (ignore_case) {
    // Lowercasing the pattern also turns a range such as [A-Z] into [a-z].
    return match(code_points(core::text::to_lower(pattern)),
                 code_points(core::text::to_lower(text)), path_aware);
  }
  return match(code_points(pattern), code_points(text), path_aware);
}

}  // namespace quarnel::mirror
