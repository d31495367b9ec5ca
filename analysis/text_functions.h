// The small text functions the rules share, so that every rule normalises
// titles, headings, anchors and whole documents the same way. All are pure
// and never fail. White space is Unicode White_Space; a Unicode word is a
// UAX #29 word segment holding a letter or a digit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/link.h"

namespace quarnel::analysis {

// The words between runs of white space joined by single spaces.
std::string collapse_whitespace(std::string_view text);

// Equal after trimming and collapsing white space; letter case counts.
bool same_text(std::string_view a, std::string_view b);

// &amp; &lt; &gt; &quot; &#39; &#x27; &nbsp;, in this order, each step over
// the result of the one before (so "&amp;lt;" gives "<"). Nothing else.
std::string decode_basic_entities(std::string_view text);

// The visible text of an HTML fragment or document: scripts, styles and
// comments, then every tag, become a space; the basic entities are decoded
// and the white space collapsed. Input must be UTF-8.
std::string html_to_text(std::string_view html);

std::uint64_t count_words(std::string_view text);

// Without ASCII punctuation, "»" and "→" at either end.
std::string_view trim_punctuation(std::string_view text);

// "click here", "read more" and the other 20 phrases that say nothing about
// the target, after trimming, collapsing, lower-casing and punctuation. A
// code-shaped anchor (a call "read()", an option "--details") is a name, not
// one of the phrases.
bool is_generic_anchor(std::string_view anchor);

// True unless rel holds a token noopener or noreferrer (ASCII case ignored).
bool lacks_opener_protection(const core::Link& link);

// The parts of `text` between runs of white space, as views into it.
std::vector<std::string_view> split_white_space(std::string_view text);

// Shared spellings of the conventions of the rules: trimming white space,
// blank texts, length in characters (Unicode scalar values).
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);  // the leading side only
bool is_blank(std::string_view text);
std::uint64_t char_count(std::string_view utf8);

}  // namespace quarnel::analysis
