// Two judgements on a page's text: whether a page that answered 200 reads
// like an error page (soft 404), and whether it holds placeholder text.
// Phrases are lower case with ASCII apostrophes; texts are lower-cased with
// the full Unicode mapping before the search.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarnel::analysis {

// title and h1: the page's first non-empty title and H1 ("" when none);
// text and word_count: the page text and its word count.
bool looks_like_soft_404(std::string_view title, std::string_view h1, std::string_view text,
                         std::uint64_t word_count);

bool has_placeholder_text(std::string_view text);

}  // namespace quarnel::analysis
