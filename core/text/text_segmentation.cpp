#include "core/text/text_segmentation.h"

#include <xxhash.h>

#include "core/text/sentence_break.h"
#include "core/text/syllables.h"
#include "core/text/unicode.h"
#include "core/text/word_break.h"

namespace quarnel::core::text {
namespace {

std::uint64_t hash_of(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

// The full lower-case mapping; ASCII words, the common case, need no tables.
void append_lower_word(std::string& out, std::string_view word) {
  for (char c : word) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      out += to_lower(word);
      return;
    }
  }
  const std::size_t at = out.size();
  out.append(word);
  for (std::size_t i = at; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
}

// Line by line, so that the lines of plain ASCII take the fast path even in
// a text with other characters elsewhere.
std::uint64_t count_sentences_by_line(std::string_view text) {
  SentenceCounter counter;
  std::uint64_t total = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    total += counter.count(line);
    start = end + 1;
  }
  return total;
}

}  // namespace

bool TextSegmentation::describes(std::string_view text) const {
  return text.size() == text_size && hash_of(text) == text_hash;
}

TextSegmentation segment_text(std::string_view text) {
  TextSegmentation out;
  out.text_size = text.size();
  out.text_hash = hash_of(text);
  out.lowered.reserve(text.size());
  // A word and what parts it from the next take two bytes at least: room
  // for them all at once, not grown by doubling (a large page's lists took
  // twice their size and a copy at their peak).
  out.words.reserve(text.size() / 2 + 1);
  out.lowered_starts.reserve(text.size() / 2 + 1);
  for_each_unicode_word(text, [&](std::string_view word) {
    if (!out.lowered_starts.empty()) out.lowered.push_back(' ');
    out.lowered_starts.push_back(static_cast<std::uint32_t>(out.lowered.size()));
    append_lower_word(out.lowered, word);
    out.syllables += syllables_of_lowered_word(std::string_view(out.lowered).substr(out.lowered_starts.back()));
    out.words.push_back({static_cast<std::uint32_t>(word.data() - text.data()), static_cast<std::uint32_t>(word.size())});
  });
  out.sentences = count_sentences_by_line(text);
  return out;
}

}  // namespace quarnel::core::text
