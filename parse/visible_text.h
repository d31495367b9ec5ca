// The visible text of a page and the figures the parse draws from its
// segmentation: the word count, the content hash and the 64-bit SimHash.
#pragma once

#include <gumbo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/text_segmentation.h"
#include "parse/content_selector.h"

namespace quarnel::parse {

using ContentSelectors = std::vector<std::unique_ptr<ContentSelector>>;

// The valid selectors in order; each invalid one logs
// "invalid content selector {}: {}".
ContentSelectors parse_content_selectors(const std::vector<std::string>& texts);

struct VisibleText {
  std::string content;  // restricted by the content selectors
  std::string full;     // everything a reader sees in the body
  std::string code;     // the part of `full` inside code elements (pre, code, kbd, samp, tt, var)
  // The [start, end) ranges of `content` that the texts of <a href>
  // elements fill, white space at their ends left out, in text order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> link_spans;
};

// The distinct words of `code` that the spelling check would look up
// (lower-case ASCII letters and apostrophes, 3 to 40 characters), in first
// occurrence order, at most `limit`.
std::vector<std::string> code_words(std::string_view code, std::size_t limit);
// `html_bytes`, the size of the text the document was parsed from, bounds
// the visible texts: they are given that room at once instead of growing
// by doubling, which took several times a large page's text at its peak.
VisibleText visible_text(const GumboNode* document, const ContentSelectors& include,
                         const ContentSelectors& exclude, std::size_t html_bytes = 0);

// The figures the page parse takes from its text's segmentation. The hash
// definitions are stored with pages, so they must never change: the content
// hash is content_hash() of the lowered words joined by single spaces, the
// SimHash is over shingles of three of those words.
struct TextFigures {
  std::uint64_t word_count = 0;
  std::string content_hash;
  std::uint64_t simhash = 0;
};
TextFigures text_figures(const core::text::TextSegmentation& text);
std::uint64_t simhash_of(const core::text::TextSegmentation& text);
std::uint64_t simhash_of(std::string_view text);

// Number of Unicode scalar values of UTF-8 text.
std::uint64_t count_chars(std::string_view utf8);

}  // namespace quarnel::parse
