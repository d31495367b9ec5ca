// The fixed regular expressions of the rules. Each is compiled once per
// process on first use (a function-local static) and then shared read-only
// by every thread; RE2 matching on a compiled pattern needs no lock.
#pragma once

#include <re2/re2.h>

namespace quarnel::analysis::patterns {

// Every tag: (?s)<[^>]*>
const re2::RE2& tag();
// Script and style elements and comments, removed before the tags.
const re2::RE2& script_style_comment();
// Any percent escape; the URL capitals test removes them first.
const re2::RE2& percent_escape();
// A percent escape of a byte 0x80..0xFF, which counts as non-ASCII.
const re2::RE2& high_byte_escape();

// The raw-document patterns of the rendering rules.
const re2::RE2& raw_title();      // group 1: the title's inner HTML
const re2::RE2& raw_h1();         // group 1: the h1's inner HTML
const re2::RE2& meta_or_link();   // group 1: "meta" or "link"
const re2::RE2& tag_attribute();  // group 1 name; value in group 2, 3 or 4

}  // namespace quarnel::analysis::patterns
