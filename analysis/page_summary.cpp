/*
 * Condenses a stored page into one PageSummary and appends it to the context's list.
 * summarize_page sets the redirect, status and flag fields first, because summarize_data reads
 * them to decide which of the costlier values to work out: keyword, pixel widths, readability and
 * spelling. The reason for a non-indexable page comes last, as it depends on flags from both
 * steps. The spelling check walks the text's tokens and its word segmentation side by side, and
 * keeps the dictionary's answers in the Speller's memo, which lasts from page to page.
 */
#include "analysis/page_summary.h"

#include <unordered_set>
#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <unordered_set>

#include "analysis/main_keyword.h"
#include "core/url_utils/url_utils.h"
#include "analysis/pixel_width.h"
#include "analysis/readability.h"
#include "analysis/redirect_chain.h"
#include "analysis/text_functions.h"
#include "core/indexability/canonical_reading.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/text/word_break.h"
#include "parse/visible_text.h"

namespace quarnel::analysis {
namespace {

constexpr std::uint64_t kProgressEvery = 2048;
// Summaries fill the first 25 percent of the progress scale.
constexpr float kSummaryProgressShare = 25.0f;
constexpr std::size_t kMisspellingLimit = 20;

// 0 means "no value" wherever these keys are kept.
std::uint64_t nonzero_hash(std::string_view bytes) {
  const std::uint64_t h = XXH3_64bits(bytes.data(), bytes.size());
  // A real hash of 0 becomes 1, so that a text which is there is not taken for a missing one.
  return h == 0 ? 1 : h;
}

// Clamps instead of wrapping: 70000 as a 16-bit number gives 65535, where a plain cast would give
// 4464.
template <class T>
T saturate(std::uint64_t value) {
  return value > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max()
                                               : static_cast<T>(value);
}

// The view points into `texts` and must not outlive it.
std::optional<std::string_view> first_non_blank(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    if (!is_blank(text)) return trim(text);
  }
  return std::nullopt;
}

std::uint64_t fingerprint_of_first(const std::vector<std::string>& texts) {
  const auto first = first_non_blank(texts);
  return first ? text_fingerprint(*first) : 0;
}

// English pages and pages that name no language are read and spell-checked.
bool passes_language_gate(const std::optional<std::string>& lang) {
  // "en", "EN-gb" and "en_US" pass; "eng" does not, since a separator must follow the two letters.
  if (!lang) return true;
  const std::string code = core::text::ascii_lower(trim(*lang));
  return code == "en" || code.starts_with("en-") || code.starts_with("en_");
}

// The first match wins, so the order is the ranking: a 404 page with noindex reads "4xx error".
// Redirects are told before the status is looked at. Flags and status must be complete when this
// is called.
std::string_view non_indexable_label(const PageSummary& s) {
  using namespace summary_flag;
  if (s.has(blocked_by_robots)) return "Disallowed in robots.txt";
  if (s.has(is_redirect)) return "Redirects";
  if (s.status == 0) return "Unreachable";
  if (s.status >= 400 && s.status <= 499) return "4xx error";
  if (s.status >= 500) return "5xx error";
  if (s.has(noindex)) return "noindex";
  if (s.has(canonicalised)) return "Canonical points elsewhere";
  return "Non-Indexable";
}

bool is_checkable_word(std::string_view word) {
  // Takes 3 to 40 bytes, starting with a lower-case ASCII letter. Capitalised words, and so most
  // names, drop out here, as do words with digits or accented letters.
  if (word.size() < 3 || word.size() > 40) return false;
  if (word[0] < 'a' || word[0] > 'z') return false;
  for (char c : word) {
    if (!((c >= 'a' && c <= 'z') || c == '\'')) return false;
  }
  return true;
}

// U+2019, the typographic apostrophe, read as "'".
std::string with_ascii_apostrophes(std::string_view word) {
  constexpr std::string_view kRightQuote = "\xE2\x80\x99";
  std::string out;
  out.reserve(word.size());
  for (std::size_t i = 0; i < word.size();) {
    // Near the end substr returns fewer bytes than the quote has, so the comparison fails without
    // reading past the word.
    if (word.substr(i, kRightQuote.size()) == kRightQuote) {
      out.push_back('\'');
      i += kRightQuote.size();
    } else {
      out.push_back(word[i++]);
    }
  }
  return out;
}

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Addresses, paths and identifiers, not prose: a call or signature
// ("read()", "print(*args,"), a starred parameter ("**kwargs)").
bool skipped_token(std::string_view token) {
  if (token.find("://") != std::string_view::npos) return true;
  if (token.size() > 3 && token.starts_with("www.")) return true;
  if (token.find_first_of("@/_\\") != std::string_view::npos) return true;
  if (token.find("()") != std::string_view::npos) return true;
  // Looks at each parenthesis, not just the first: "(see" stays prose, but "(f(x)" is skipped
  // because its second one follows a letter.
  for (std::size_t paren = token.find('('); paren != std::string_view::npos; paren = token.find('(', paren + 1)) {
    if (paren > 0 && ascii_alnum(token[paren - 1])) return true;
  }
  // A token of asterisks alone is not skipped here; a letter or digit must follow them.
  return token.size() > 1 && token.front() == '*' && token.find_first_not_of('*') != std::string_view::npos &&
         ascii_alnum(token[token.find_first_not_of('*')]);
}

// Prefixes English writes before a hyphen ("pre-release", "non-zero"),
// which are no words of their own in a dictionary.
bool is_hyphen_prefix(std::string_view word) {
  static constexpr std::string_view kPrefixes[] = {
      "anti", "auto", "counter", "cross", "extra", "hyper", "infra", "inter", "intra", "macro", "mega",
      "meta", "micro", "mid",  "mini",    "mis",   "multi", "neo",   "non",   "over",  "para",  "post",
      "pre",  "pro",  "proto", "pseudo",  "quasi", "semi",  "sub",   "super", "trans", "tri",   "ultra",
      "uni",  "under"};
  return std::find(std::begin(kPrefixes), std::end(kPrefixes), word) != std::end(kPrefixes);
}

// Relies on status and the is_html, is_internal, is_indexable and is_redirect flags being set
// already.
void summarize_data(SummaryContext& context, const core::PageRecord& page,
                    const core::PageData& data, PageSummary& s) {
  using namespace summary_flag;
  // The "none" directive stands for noindex and nofollow together, so it sets both flags.
  if (data.directives.noindex || data.directives.none) s.flags |= noindex;
  if (data.directives.nofollow || data.directives.none) s.flags |= nofollow;

  const bool html = s.has(is_html);
  // Kept in the flags so that word_language() can give the same answer later without the page's
  // data.
  const core::text::WordLanguage words = page_word_language(data);
  switch (words) {
    case core::text::WordLanguage::japanese: s.flags |= japanese_words; break;
    case core::text::WordLanguage::chinese: s.flags |= chinese_words; break;
    case core::text::WordLanguage::unknown: break;
  }
  if (html) {
    if (data.is_amp) s.flags |= is_amp;
    if (data.amp_html_url && !trim(*data.amp_html_url).empty()) {
      s.amp_url = std::string(trim(*data.amp_html_url));
    }
    core::CanonicalReading canonical = core::read_canonical(data.canonicals, page.url, page.fetch.final_url);
    // The target is kept for an invalid canonical too; the flags below tell the states apart.
    if (canonical.state != core::CanonicalState::none) s.canonical_url = std::move(canonical.target);
    if (canonical.state == core::CanonicalState::elsewhere) s.flags |= canonicalised;
    if (canonical.state == core::CanonicalState::invalid) s.flags |= canonical_invalid;
    s.hreflang.reserve(data.hreflang.size());
    for (const core::HreflangRef& ref : data.hreflang) s.hreflang.emplace_back(ref.lang, ref.url);
  }

  s.title_hash = fingerprint_of_first(data.titles);
  s.description_hash = fingerprint_of_first(data.meta_descriptions);
  s.keywords_hash = fingerprint_of_first(data.meta_keywords);
  s.h1_hash = fingerprint_of_first(data.h1);
  s.h2_hash = fingerprint_of_first(data.h2);

  if (html && page.is_internal) {
    const std::optional<std::string_view> title = first_non_blank(data.titles);
    const std::optional<std::string_view> h1 = first_non_blank(data.h1);
    // The mark is set only when the title or H1 depends on a segmenter. Left at 0, the summary
    // never counts as out of date.
    if ((title && core::text::holds_dictionary_text(*title)) || (h1 && core::text::holds_dictionary_text(*h1))) {
      s.segmenters = core::text::installed_segmenter_mark();
    }
    s.main_keyword = page_main_keyword(data, words);
    if (s.main_keyword) {
      s.keyword_key = keyword_key(*s.main_keyword, data.lang);
      s.keyword_name = page_keyword_name(data, *s.main_keyword, words);
    }
  }
  if (html) {
    if (const auto title = first_non_blank(data.titles)) s.title_px = pixel_width(*title, kTitleFontPx);
    if (const auto desc = first_non_blank(data.meta_descriptions)) {
      s.desc_px = pixel_width(*desc, kDescriptionFontPx);
    }
  }

  s.word_count = saturate<std::uint32_t>(data.word_count);
  if (!data.content_hash.empty()) s.content_key = nonzero_hash(data.content_hash);
  // The stored SimHash is preferred; it is worked out again only when it is 0 and there is text to
  // read.
  s.simhash = data.simhash != 0 ? data.simhash : data.text.empty() ? 0 : simhash(data.text);

  // Error pages, redirects, external pages and other languages are left out, so their readability
  // stays empty, which is not the same as a score of 0.
  if (s.status == 200 && !s.has(is_redirect) && page.is_internal && html &&
      passes_language_gate(data.lang) && !data.text.empty()) {
    // One segmentation serves both the readability score and the spelling check.
    const auto segments = data.text_segmentation.of(data.text);
    s.readability = flesch_reading_ease(*segments);
    if (Speller* speller = speller_for(context, data.lang)) {
      s.spelling_errors = find_misspellings(*speller, data.text, *segments, kMisspellingLimit, data.code_words);
    }
  }
  // Narrower than is_indexable: a PDF may be indexable, yet it does not get this flag.
  if (s.has(is_indexable) && page.is_internal && html && s.status == 200 && !s.has(is_redirect)) {
    s.flags |= is_indexable_page;
  }
}

}  // namespace

// A mark of 0 means that the cut does not matter, so such a summary is kept whatever segmenters
// are installed.
bool summary_words_out_of_date(const PageSummary& summary) {
  return summary.segmenters != 0 && summary.segmenters != core::text::installed_segmenter_mark();
}

std::string start_url_key(std::string_view url) {
  std::string_view key = strip_fragment(url);
  while (!key.empty() && key.back() == '/') key.remove_suffix(1);
  return std::string(key);
}

std::shared_ptr<const StartUrlKeys> start_url_keys(const core::CrawlConfig& config) {
  auto keys = std::make_shared<StartUrlKeys>();
  keys->reserve(config.start_urls.size());
  for (const std::string& start : config.start_urls) {
    // A configured URL is normalised before its key is taken; matches_start_url skips that step
    // and expects a URL in the form the crawl stores.
    keys->insert(start_url_key(core::url_utils::url_key(start, config)));
  }
  return keys;
}

bool matches_start_url(const SummaryContext& context, std::string_view url) {
  // Without a key set no page counts as a start page.
  return context.start_urls && context.start_urls->contains(start_url_key(url));
}

bool summarize_page(SummaryContext& context, const core::PageRecord& page) {
  using namespace summary_flag;
  PageSummary s;
  s.status = effective_status(page.fetch);
  if (const auto chain = walk_redirect_chain(page)) {
    s.flags |= is_redirect;
    if (chain->is_loop) s.flags |= redirect_loop;
    s.redirect_hops = saturate<std::uint16_t>(chain->hops.size());
    // 0 stands for a chain whose final status is not known.
    s.final_status = chain->final_status.value_or(0);
    if (!chain->final_url.empty()) s.redirect_url = chain->final_url;
  }

  if (page.is_internal) s.flags |= is_internal;
  if (page.data && page.resource_type == core::ResourceType::html) s.flags |= is_html;
  if (page.indexability == core::Indexability::indexable) s.flags |= is_indexable;
  if (page.blocked_by_robots) s.flags |= blocked_by_robots;
  if (matches_start_url(context, page.url)) s.flags |= is_start_url;
  s.url = page.url;
  s.depth = page.depth;

  // A page without data keeps the defaults: hashes of 0, no keyword, no canonical.
  if (page.data) summarize_data(context, page, *page.data, s);

  // Filled in only when the record gives no reason of its own or a blank one. It must follow
  // summarize_data, which sets the noindex and canonicalised flags that the label reads.
  if (!s.has(is_indexable) && (!page.indexability_reason || is_blank(*page.indexability_reason))) {
    s.non_indexable_reason = std::string(non_indexable_label(s));
  }

  add_summary(context, std::move(s));
  return true;
}

void add_summary(SummaryContext& context, PageSummary summary) {
  context.summaries.push_back(std::move(summary));
  ++context.pages_summarised;
  // Reports on each 2048th summary. With 10000 pages in total, the first call gives 2048 / 10000 *
  // 25 = 5.12 percent. An unknown total reports the full 25, and more pages than expected are
  // capped there.
  if (context.pages_summarised % kProgressEvery == 0 && context.progress) {
    const float done = context.total_pages == 0
                           ? 1.0f
                           : static_cast<float>(context.pages_summarised) /
                                 static_cast<float>(context.total_pages);
    context.progress("pages", std::min(done, 1.0f) * kSummaryProgressShare);
  }
}

std::uint64_t text_fingerprint(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (trimmed.empty()) return 0;
  // "  Sale   TODAY " and "sale today" get the same fingerprint.
  return nonzero_hash(core::text::to_lower(collapse_whitespace(trimmed)));
}

std::uint64_t keyword_key(std::string_view keyword, const std::optional<std::string>& lang) {
  std::vector<std::string> words;
  for (std::string_view word : split_white_space(keyword)) words.push_back(core::text::to_lower(word));
  // Sorting makes the word order irrelevant: under the "en" list, "Shoes Red" and "red shoes" both
  // hash "en|red shoes". A language without a list also falls under "en".
  std::sort(words.begin(), words.end());
  std::string text(stop_word_language(lang).value_or("en"));
  text += '|';
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return nonzero_hash(text);
}

std::uint64_t simhash(std::string_view text) { return parse::simhash_of(text); }

Speller* speller_for(SummaryContext& context, const std::optional<std::string>& lang) {
  // The main speller is the switch for all: without it no page is checked, even if another one is
  // set. The pointer returned leads into the context and is valid only as long as that speller
  // stays in place.
  if (!context.speller) return nullptr;
  auto fallback = [&](std::optional<Speller>& speller) { return speller ? &*speller : &*context.speller; };
  if (!lang) return fallback(context.any_english_speller);
  // The region is the first two-letter subtag after the language.
  const std::string code = core::text::ascii_lower(trim(*lang));
  // Skips the two letters of the language. For "en-latn-gb" the loop passes over "latn", which is
  // not two letters long, and finds "gb".
  std::string_view rest = std::string_view(code).substr(std::min<std::size_t>(code.size(), 2));
  while (!rest.empty()) {
    // Removes the separator, so each round shortens `rest` and the loop ends.
    rest.remove_prefix(1);
    const std::string_view subtag = rest.substr(0, rest.find_first_of("-_"));
    if (subtag.size() == 2 && std::isalpha(static_cast<unsigned char>(subtag[0]))) {
      if (subtag == "gb" || subtag == "uk") return fallback(context.british_speller);
      if (subtag == "us") return &*context.speller;
      // Another region, such as "au", settles the matter; later subtags are not read.
      break;
    }
    rest.remove_prefix(subtag.size());
  }
  return fallback(context.any_english_speller);
}

namespace {

// Checks one word segment of `token` (a view into it); false once `found`
// holds `limit` words.
class MisspellingCheck {
 public:
  // code_ holds views, so `code_words` must outlive this object, as must the speller.
  MisspellingCheck(Speller& speller, std::size_t limit, const std::vector<std::string>& code_words)
      : speller_(speller), limit_(limit), code_(code_words.begin(), code_words.end()) {}

  bool check(std::string_view token, std::string_view segment) {
    // Most words are plain ASCII: checked as views, copied only into the
    // memo or the result.
    std::string_view word = segment;
    // 0xE2 is the first byte of U+2019, so a segment without it needs no conversion. The converted
    // text lives in a member because `word` goes on pointing into it.
    if (segment.find('\xE2') != std::string_view::npos) {
      converted_ = with_ascii_apostrophes(segment);
      word = converted_;
    }
    const std::size_t first = word.find_first_not_of('\'');
    if (first == std::string_view::npos) return true;
    // Strips quotes around the word but keeps inner ones: "'don't'" becomes "don't".
    word = word.substr(first, word.find_last_not_of('\'') - first + 1);
    if (!is_checkable_word(word)) return true;
    if (code_.count(word)) return true;
    // Measured from `segment`, not `word`, which may point into converted_. In "pre-release" the
    // segment "pre" ends at offset 3, where the hyphen stands with a letter after it, so it is
    // passed over; in "pre-" nothing follows, and the word is checked.
    const std::size_t after = static_cast<std::size_t>(segment.data() - token.data()) + segment.size();
    if (after + 1 < token.size() && token[after] == '-' && ascii_alnum(token[after + 1]) && is_hyphen_prefix(word)) {
      return true;
    }
    bool accepted;
    if (auto known = speller_.memo.find(word); known != speller_.memo.end()) {
      accepted = known->second;
    } else {
      accepted = speller_.dictionary->accepts(word);
      // Once the memo is full, new words are still looked up, but their answers are not kept.
      if (speller_.memo.size() < kSpellMemoLimit) speller_.memo.emplace(std::string(word), accepted);
    }
    if (accepted || std::find(found_.begin(), found_.end(), word) != found_.end()) return true;
    found_.emplace_back(word);
    // False tells the caller to stop, as the word just added was the last one allowed.
    return found_.size() < limit_;
  }

  // Moves the result out, so it is called once, after the last check.
  std::vector<std::string> take() { return std::move(found_); }

 private:
  Speller& speller_;
  std::size_t limit_;
  std::unordered_set<std::string_view> code_;
  std::vector<std::string> found_;
  std::string converted_;
};

}  // namespace

std::vector<std::string> find_misspellings(Speller& speller, std::string_view text,
                                           const core::text::TextSegmentation& segments, std::size_t limit,
                                           const std::vector<std::string>& code_words) {
  // check() adds a word before it compares with the limit, so a limit of 0 has to be caught here.
  if (limit == 0 || speller.dictionary == nullptr) return {};
  MisspellingCheck check(speller, limit, code_words);
  const std::vector<core::text::TextSegmentation::Word>& words = segments.words;
  // Tokens and words both come in text order, so this index only moves forward and the text is
  // passed over once. `segments` must have been made from this very `text`, since its offsets are
  // compared with the token's.
  std::size_t next = 0;  // the first word not yet wholly before the token
  for (std::string_view token : split_white_space(text)) {
    const std::size_t begin = static_cast<std::size_t>(token.data() - text.data());
    const std::size_t end = begin + token.size();
    while (next < words.size() && words[next].offset + words[next].size <= begin) ++next;
    if (skipped_token(token)) continue;
    // A word of the text that runs over the token's edge (a white space
    // character that joins words, U+202F) is no word of the token: such a
    // token is segmented on its own.
    std::size_t last = next;
    bool whole = true;
    // Collects the words that begin before the token's end. `next` stays put, so a word reaching
    // into the following token is seen again there.
    while (last < words.size() && words[last].offset < end) {
      if (words[last].offset < begin || words[last].offset + words[last].size > end) whole = false;
      ++last;
    }
    bool more = true;
    if (whole) {
      for (std::size_t i = next; i < last && more; ++i) more = check.check(token, segments.word(text, i));
    } else {
      core::text::for_each_unicode_word(token, [&](std::string_view segment) {
        // The callback cannot end the walk, so once the limit is reached it ignores the remaining
        // segments.
        if (more) more = check.check(token, segment);
      });
    }
    if (!more) break;
  }
  return check.take();
}

std::vector<std::string> find_misspellings(Speller& speller, std::string_view text,
                                           std::size_t limit, const std::vector<std::string>& code_words) {
  // For callers without a segmentation at hand; the text is segmented here for this one check.
  return find_misspellings(speller, text, core::text::segment_text(text), limit, code_words);
}

}  // namespace quarnel::analysis
