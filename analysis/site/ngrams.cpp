/*
 * Counts runs of one to four consecutive words and turns the totals into sorted rows. Each string
 * fed in (a text, a heading, an anchor) is a unit of its own that no phrase crosses. Units of one
 * page share a local table, which is merged into the running stats once per page; that single
 * merge is what makes the page count rise by one however often a phrase occurs. A store error ends
 * the run without rows.
 */
#include "analysis/site/ngrams.h"

#include <algorithm>

#include "analysis/main_keyword.h"
#include "analysis/text_functions.h"

namespace quarnel::analysis {

namespace {

constexpr std::uint32_t kLongestPhrase = 4;

// Forces both lengths into 1..4 and then lifts the upper one to the lower: (0, 0) gives 1..1, (5,
// 6) gives 4..4 and (3, 1) gives 3..3.
std::pair<std::uint32_t, std::uint32_t> phrase_lengths(const NgramOptions& o) {
  auto clamp = [](std::uint32_t v) { return v == 0 ? 1u : std::min(v, kLongestPhrase); };
  const std::uint32_t lo = clamp(o.min_n);
  return {lo, std::max(lo, clamp(o.max_n))};
}

// One unit's phrases into a page-local table.
void count_unit(std::unordered_map<std::string, std::uint64_t>& local, std::string_view unit,
                const NgramOptions& options, core::text::WordLanguage language) {
  const std::vector<std::string> words = tokenize_words(unit, language);
  const auto [lo, hi] = phrase_lengths(options);
  // The English list applies whatever the page's language; a null pointer switches the filter off.
  // Only the outer words are tested, so "cat and hat" stays while "and hat" goes.
  const StopWordList* english = options.skip_stopwords ? stop_words_for("en") : nullptr;
  for (std::uint32_t n = lo; n <= hi && n <= words.size(); ++n) {
    // Six words and n = 4 give the starts 0, 1 and 2. A unit shorter than n never gets here, as
    // the outer loop ends first.
    for (std::size_t start = 0; start + n <= words.size(); ++start) {
      if (english != nullptr &&
          (english->contains(words[start]) || english->contains(words[start + n - 1]))) {
        continue;
      }
      std::string phrase = words[start];
      for (std::size_t k = start + 1; k < start + n; ++k) {
        phrase += ' ';
        phrase += words[k];
      }
      ++local[phrase];
    }
  }
}

void merge(NgramStats& stats, const std::unordered_map<std::string, std::uint64_t>& local) {
  for (const auto& [phrase, count] : local) {
    NgramCounts& entry = stats[phrase];
    // One space means two words; this relies on the words themselves containing no space.
    entry.n = static_cast<std::uint32_t>(std::count(phrase.begin(), phrase.end(), ' ') + 1);
    entry.count += count;
    entry.pages += 1;
  }
}

}  // namespace

// Merges on its own, so a second call for the same page would count that page twice.
void count_text_ngrams(NgramStats& stats, std::string_view text, const NgramOptions& options,
                       core::text::WordLanguage language) {
  std::unordered_map<std::string, std::uint64_t> local;
  count_unit(local, text, options, language);
  merge(stats, local);
}

store::StoreResult<void> collect_page_ngrams(const NgramOptions& options, store::CrawlReader& reader,
                                             const std::string& url,
                                             const std::optional<core::PageRecord>& record,
                                             NgramStats& stats) {
  std::unordered_map<std::string, std::uint64_t> local;
  // A page's texts, and the texts of its links, by the page's word language.
  const core::text::WordLanguage language =
      record && record->data ? page_word_language(*record->data) : core::text::WordLanguage::unknown;
  switch (options.source) {
    case NgramSource::text:
      // Returns instead of breaking because the call has already merged its own table; the local
      // one is unused for this source.
      if (record && record->data) count_text_ngrams(stats, record->data->text, options, language);
      return {};
    case NgramSource::headings:
      if (!record || !record->data) return {};
      for (const std::string& h : record->data->h1) count_unit(local, h, options, language);
      for (const std::string& h : record->data->h2) count_unit(local, h, options, language);
      break;
    case NgramSource::anchors: {
      // Links are looked up by URL alone, so anchors are counted even when there is no page
      // record; the language is then unknown.
      auto links = reader.links_from(url);
      if (!links) return core::fail(std::move(links).error());
      for (const core::Link& link : *links) {
        if (link.kind == core::LinkKind::hyperlink && !is_blank(link.anchor)) {
          count_unit(local, link.anchor, options, language);
        }
      }
      break;
    }
  }
  merge(stats, local);
  return {};
}

std::vector<NgramRow> ngram_rows(NgramStats stats, const NgramOptions& options) {
  const std::uint64_t min_count = std::max<std::uint64_t>(options.min_count, 1);
  std::vector<NgramRow> rows;
  for (auto& [phrase, c] : stats) {
    if (c.count >= min_count) rows.push_back({phrase, c.n, c.count, c.pages});
  }
  // Phrases are unique map keys, so the last comparison settles every tie and the result does not
  // depend on hash order.
  std::sort(rows.begin(), rows.end(), [](const NgramRow& a, const NgramRow& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.n != b.n) return a.n > b.n;
    return a.ngram < b.ngram;
  });
  // Cutting after the sort keeps the top rows; a limit of 0 leaves none, while an unset one keeps
  // all.
  if (options.limit && rows.size() > *options.limit) rows.resize(static_cast<std::size_t>(*options.limit));
  return rows;
}

store::StoreResult<std::vector<NgramRow>> count_ngrams(store::CrawlReader& reader,
                                                       const std::vector<std::string>& urls,
                                                       const NgramOptions& options) {
  NgramStats stats;
  if (!urls.empty()) {
    for (const std::string& url : urls) {
      auto record = reader.page_record(url);
      if (!record) return core::fail(std::move(record).error());
      if (auto r = collect_page_ngrams(options, reader, url, *record, stats); !r) return core::fail(std::move(r).error());
    }
    return ngram_rows(std::move(stats), options);
  }
  // Records are copied out first, so the link lookups run after the scan has finished and not
  // inside its callback.
  std::vector<core::PageRecord> kept;
  if (auto r = reader.all_page_records([&](const core::PageRecord& page) {
        // A record without data has no text or headings to offer, but may still have outgoing
        // links.
        if (page.data || options.source == NgramSource::anchors) kept.push_back(page);
        return true;
      });
      !r) {
    return core::fail(std::move(r).error());
  }
  for (const core::PageRecord& page : kept) {
    if (auto r = collect_page_ngrams(options, reader, page.url, page, stats); !r) return core::fail(std::move(r).error());
  }
  return ngram_rows(std::move(stats), options);
}

}  // namespace quarnel::analysis

namespace quarnel::core::json {

RecordDesc<analysis::NgramRow> JsonRecord<analysis::NgramRow>::describe() {
  using R = analysis::NgramRow;
  // The quoted names are the JSON keys, independent of the member names they are bound to.
  return {"NgramRow",
          {field<&R::ngram>("ngram"), field<&R::n>("n"), field<&R::count>("count"), field<&R::pages>("pages")}};
}

}  // namespace quarnel::core::json
