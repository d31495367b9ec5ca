// The wildcard matcher of the mirror's accept, reject and directory lists:
// '*' any run, '?' one character, '[...]' a class ('!' or '^' negates, x-y
// ranges, a first ']' is a member), '\' quotes the next character. It works
// on characters, not bytes, and is anchored at both ends. Only the latest
// '*' is kept as a backtracking point, so matching is linear in practice
// and never recursive.
#pragma once

#include <string_view>

namespace quarnel::mirror {

// With `ignore_case` both texts are Unicode-lowercased first. With
// `path_aware` no wildcard or class ever matches '/': a '/' in the text must
// meet a '/' in the pattern.
bool glob_match(std::string_view pattern, std::string_view text, bool ignore_case, bool path_aware);

}  // namespace quarnel::mirror
