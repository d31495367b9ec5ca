#include "analysis/soft_404.h"

#include <array>
#include <string>

#include "core/encoding/utf8.h"
#include "core/text/unicode.h"

namespace quarnel::analysis {
namespace {

constexpr std::array<std::string_view, 21> kSoft404Phrases = {
    "page not found",
    "404 not found",
    "404 error",
    "error 404",
    "not found",
    "page does not exist",
    "page doesn't exist",
    "page isn't available",
    "page is no longer available",
    "no longer available",
    "can't find the page",
    "cannot find the page",
    "couldn't find",
    "could not be found",
    "this page can't be found",
    "nothing found",
    "oops! that page",
    "no results found",
    "pagina non trovata",
    "seite nicht gefunden",
    "page introuvable",
};

constexpr std::array<std::string_view, 3> kPlaceholderPhrases = {
    "lorem ipsum", "dolor sit amet, consectetur", "dolor sit amet consectetur"};

constexpr std::size_t kBodyChars = 600;
constexpr std::uint64_t kHeadingWordLimit = 1000;
constexpr std::uint64_t kBodyWordLimit = 250;

std::string_view first_chars(std::string_view text, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < chars && pos < text.size(); ++i) core::next_code_point(text, &pos);
  return text.substr(0, pos);
}

template <std::size_t N>
bool holds_any(std::string_view text, const std::array<std::string_view, N>& phrases) {
  for (std::string_view phrase : phrases) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the lower-case `phrase` occurs in `text`, ASCII letters of the text
// compared without case.
bool ascii_ifind(std::string_view text, std::string_view phrase) {
  if (phrase.size() > text.size()) return false;
  const std::size_t last = text.size() - phrase.size();
  for (std::size_t i = 0; i <= last; ++i) {
    if (fold(text[i]) != phrase[0]) continue;
    std::size_t k = 1;
    while (k < phrase.size() && fold(text[i + k]) == phrase[k]) ++k;
    if (k == phrase.size()) return true;
  }
  return false;
}

}  // namespace

bool looks_like_soft_404(std::string_view title, std::string_view h1, std::string_view text,
                         std::uint64_t word_count) {
  const std::string lower_title = core::text::to_lower(title);
  const std::string lower_h1 = core::text::to_lower(h1);
  for (std::string_view phrase : kSoft404Phrases) {
    if (lower_title.find(phrase) != std::string::npos ||
        lower_h1.find(phrase) != std::string::npos) {
      return word_count < kHeadingWordLimit;
    }
  }
  if (word_count >= kBodyWordLimit) return false;
  return holds_any(core::text::to_lower(first_chars(text, kBodyChars)), kSoft404Phrases);
}

// Whole page texts are long, so the placeholder search compares ASCII letters
// without case instead of lower-casing the text first. For these phrases the
// answer is the same: the only other characters whose lower case holds an
// ASCII letter are U+0130 (an "i" followed by a combining dot, which breaks
// any match) and U+212A (a "k", which no phrase holds).
bool has_placeholder_text(std::string_view text) {
  // One pass over the text for all phrases: a phrase is tried only where its
  // first letter stands.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char first = fold(text[i]);
    for (std::string_view phrase : kPlaceholderPhrases) {
      if (phrase[0] == first && text.size() - i >= phrase.size() &&
          ascii_ifind(text.substr(i, phrase.size()), phrase)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace quarnel::analysis
