/*
 * Repeats an unanchored RE2 search from a moving position and hands each accepted match to the
 * visitor, until the visitor returns false or no match is left. RE2 is given the whole text with a
 * start offset, not a suffix, so "^" does not match anew at each restart.
 */
#include "core/text/regex_matches.h"

#include <re2/re2.h>

#include <vector>

namespace quarnel::core::text {
namespace {

// Just past the code point that starts at `pos` (or one stray byte).
std::size_t next_boundary(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

}  // namespace

void visit_matches(std::string_view text, const re2::RE2& pattern, std::size_t group_count,
                   MatchVisitor visitor, void* context) {
  if (!pattern.ok() || group_count == 0) return;
  std::vector<re2::StringPiece> pieces(group_count);
  // Refilled for each match, so the span a visitor receives is valid only during its call.
  std::vector<std::string_view> groups(group_count);
  const re2::StringPiece whole(text.data(), text.size());
  std::size_t pos = 0;
  bool have_last = false;
  std::size_t last_end = 0;
  // The end itself is searched too, so an empty pattern over "ab" also matches at 2.
  while (pos <= text.size()) {
    if (!pattern.Match(whole, pos, text.size(), re2::RE2::UNANCHORED, pieces.data(),
                       static_cast<int>(group_count))) {
      return;
    }
    const auto start = static_cast<std::size_t>(pieces[0].data() - text.data());
    const std::size_t end = start + pieces[0].size();
    // After an empty match pos has not moved, so the same match would come back forever; step one
    // character on instead. "a*" over "baaa" visits "" at 0, skips it on the second search, then
    // visits "aaa" from 1 to 4; the empty match at 4 touches it and is dropped.
    if (start == end && have_last && end == last_end) {
      if (pos >= text.size()) return;
      pos = next_boundary(text, pos);
      continue;
    }
    for (std::size_t i = 0; i < group_count; ++i) {
      groups[i] = pieces[i].data() ? std::string_view(pieces[i].data(), pieces[i].size())
                                   : std::string_view();
    }
    if (!visitor(context, groups)) return;
    have_last = true;
    last_end = end;
    pos = end;
  }
}

}  // namespace quarnel::core::text
