/*
 * Builds the result in one pass over the matches, copying the text between them and writing the
 * replacement in place of each. replace_all drives for_each_match; when the replacement holds a
 * "$", expand scans it again for each match and asks group_index which capture group a reference
 * means. The groups are views into the searched text, so pointer differences give positions in it.
 */
#include "core/text/regex_replace.h"

#include <re2/re2.h>

#include <charconv>
#include <map>

#include "core/text/regex_matches.h"

namespace quarnel::core::text {
namespace {

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The group a reference names, or -1 when the pattern has no such group.
int group_index(std::string_view name, const re2::RE2& pattern) {
  // Only a name that is a number to its last byte counts as an index. "1a" stops at the "a" and a
  // number too big for int fails, so both are looked up as names. "${-1}" yields -1, which the
  // caller takes as no group.
  int number = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (ec == std::errc() && end == name.data() + name.size()) {
    return number <= pattern.NumberOfCapturingGroups() ? number : -1;
  }
  const auto& names = pattern.NamedCapturingGroups();
  const auto it = names.find(std::string(name));
  return it == names.end() ? -1 : it->second;
}

// Appends `replacement` to `out` with its references filled in. `i` is the next byte not yet
// handled, and each round deals with one "$" and the plain text before it.
void expand(std::string& out, std::string_view replacement, const re2::RE2& pattern,
            std::span<const std::string_view> groups) {
  std::size_t i = 0;
  while (i < replacement.size()) {
    const std::size_t dollar = replacement.find('$', i);
    if (dollar == std::string_view::npos) {
      out.append(replacement.substr(i));
      return;
    }
    out.append(replacement.substr(i, dollar - i));
    i = dollar + 1;
    if (i < replacement.size() && replacement[i] == '$') {
      out += '$';
      ++i;
      continue;
    }
    // The reference: a braced name, else the longest run of name bytes.
    std::string_view name;
    // Stays at i when a "{" has no "}", which leaves the name empty and the "$" literal.
    std::size_t after = i;
    if (i < replacement.size() && replacement[i] == '{') {
      const std::size_t close = replacement.find('}', i + 1);
      if (close != std::string_view::npos) {
        name = replacement.substr(i + 1, close - i - 1);
        after = close + 1;
      }
    } else {
      while (after < replacement.size() && is_name_byte(replacement[after])) ++after;
      name = replacement.substr(i, after - i);
    }
    // Here i is just past the "$", so for "${}" this round writes "$" and the next one copies
    // "{}".
    if (name.empty()) {
      out += '$';  // no reference: the "$" is literal, the rest copied as it is
      continue;
    }
    i = after;
    const int index = group_index(name, pattern);
    if (index >= 0 && static_cast<std::size_t>(index) < groups.size()) out.append(groups[index]);
  }
}

}  // namespace

std::string replace_all(std::string_view text, const re2::RE2& pattern,
                        std::string_view replacement) {
  const bool literal = replacement.find('$') == std::string_view::npos;
  // Group 0 is the whole match, hence the + 1. A replacement without "$" needs no captures, so RE2
  // is asked for the match bounds alone.
  const std::size_t group_count =
      literal ? 1 : static_cast<std::size_t>(pattern.NumberOfCapturingGroups()) + 1;
  std::string out;
  std::size_t copied = 0;
  for_each_match(text, pattern, group_count, [&](std::span<const std::string_view> groups) {
    const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
    out.append(text.substr(copied, start - copied));
    if (literal) {
      out.append(replacement);
    } else {
      expand(out, replacement, pattern, groups);
    }
    // `copied` marks the end of the text already dealt with. An empty match leaves it at start, so
    // the character there is kept: an empty pattern over "ab" with "-" gives "-a-b-".
    copied = start + groups[0].size();
    return true;
  });
  // The rest after the last match, or the whole text when nothing matched.
  out.append(text.substr(copied));
  return out;
}

}  // namespace quarnel::core::text
