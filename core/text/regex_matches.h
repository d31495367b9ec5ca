// Iteration over the non-overlapping matches of an RE2 pattern, left to
// right. An empty match right where the previous match ended is skipped, and
// the search never restarts inside a UTF-8 character, so "a*" over "baaa"
// yields "", "aaa" and "" (at the end), as users of such tools expect.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

namespace re2 {
class RE2;
}

namespace quarnel::core::text {

// The engine behind for_each_match.
using MatchVisitor = bool (*)(void* context, std::span<const std::string_view> groups);
void visit_matches(std::string_view text, const re2::RE2& pattern, std::size_t group_count,
                   MatchVisitor visitor, void* context);

// Calls `visit(groups)` per match with the whole match and the first
// `group_count - 1` capture groups (a group that took no part has a null
// data()); `visit` returns false to stop.
template <class Visit>
void for_each_match(std::string_view text, const re2::RE2& pattern, std::size_t group_count,
                    Visit&& visit) {
  visit_matches(
      text, pattern, group_count,
      [](void* context, std::span<const std::string_view> groups) {
        return (*static_cast<std::remove_reference_t<Visit>*>(context))(groups);
      },
      &visit);
}

}  // namespace quarnel::core::text
