// The nesting cut: hostile pages open tens of thousands of elements without
// closing them, and building such a tree costs time quadratic in its depth.
// Before the tree is built, a light model of the tree builder follows every
// start and end tag and cuts the text at the first start tag that would nest
// deeper than the limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::parse {

inline constexpr std::size_t MAX_NESTING_DEPTH = 3000;

// Counts the '<' bytes of `html`; with more than MAX_NESTING_DEPTH of them,
// follows the tags and, when an element would open deeper than
// MAX_NESTING_DEPTH, cuts `html` just before that tag's '<'. Returns whether
// it cut.
//
// The model counts every element the builder keeps open: void elements,
// self-closed foreign elements and the contents of raw-text elements and
// comments do not count; implied closes (p, li, dd/dt, options, table
// sections and cells) and the implied tbody/tr of tables are followed; an
// end tag closes only what the builder would close; formatting elements
// closed implicitly still count, as the builder reopens them. Where the model
// is unsure it counts too much, never too little.
bool cut_deep_nesting(std::string& html);

// The byte offset where cut_deep_nesting would cut, or npos.
std::size_t deep_nesting_cut_offset(std::string_view html);

}  // namespace quarnel::parse
