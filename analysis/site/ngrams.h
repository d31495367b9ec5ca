// N-gram analysis: the most frequent phrases of one to four words of a set
// of crawled pages, in their text, their H1 and H2 headings or the anchors
// of their outgoing links, with how often each occurs and on how many pages.
// Computed on demand; nothing is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json/json.h"
#include "core/records/page_record.h"
#include "core/text/dictionary_words.h"
#include "store/crawl_reader.h"

namespace quarnel::analysis {

enum class NgramSource : std::uint8_t { text, headings, anchors };

struct NgramOptions {
  NgramSource source = NgramSource::text;
  std::uint32_t min_n = 1;
  std::uint32_t max_n = 1;
  std::uint64_t min_count = 1;  // 0 counts as 1
  bool skip_stopwords = false;  // phrases that begin or end with an English stop word
  std::optional<std::uint64_t> limit;
};

struct NgramRow {
  std::string ngram;
  std::uint32_t n = 0;
  std::uint64_t count = 0;
  std::uint64_t pages = 0;
  friend bool operator==(const NgramRow&, const NgramRow&) = default;
};

struct NgramCounts {
  std::uint32_t n = 0;
  std::uint64_t count = 0;
  std::uint64_t pages = 0;
};
// Keyed by the phrase (its words joined by single spaces), which fixes n.
using NgramStats = std::unordered_map<std::string, NgramCounts>;

// Every page of `urls` in order (a URL listed twice counts twice), or with
// no URLs every stored page.
store::StoreResult<std::vector<NgramRow>> count_ngrams(store::CrawlReader& reader,
                                                       const std::vector<std::string>& urls,
                                                       const NgramOptions& options);

store::StoreResult<void> collect_page_ngrams(const NgramOptions& options, store::CrawlReader& reader,
                                             const std::string& url,
                                             const std::optional<core::PageRecord>& record,
                                             NgramStats& stats);

// The phrases of one text, counted as one page.
// `language`: the page's word language (page_word_language).
void count_text_ngrams(NgramStats& stats, std::string_view text, const NgramOptions& options,
                       core::text::WordLanguage language);

// Rows with at least min_count occurrences: by count, then longer phrases
// first, then by bytes; at most `limit`.
std::vector<NgramRow> ngram_rows(NgramStats stats, const NgramOptions& options);

}  // namespace quarnel::analysis

namespace quarnel::core::json {

template <>
struct JsonRecord<analysis::NgramRow> {
  static RecordDesc<analysis::NgramRow> describe();
};

}  // namespace quarnel::core::json
