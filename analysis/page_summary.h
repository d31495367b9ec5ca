// PageSummary: the compact record of one stored page that every site
// analysis works on, built once per page when a crawl ends. Texts are kept
// as 64-bit fingerprints; only a few short texts and two short lists stay,
// so that a crawl of millions of pages fits in memory as summaries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/optional_text.h"
#include "analysis/stop_words.h"
#include "core/config/crawl_config.h"
#include "core/records/page_record.h"
#include "core/text/dictionary_words.h"
#include "core/text/text_segmentation.h"

namespace quarnel::analysis {

using PageIndex = std::uint32_t;
inline constexpr PageIndex kNoPage = 4294967295u;

// Bits of PageSummary::flags.
namespace summary_flag {
inline constexpr std::uint16_t is_internal = 0x1;
inline constexpr std::uint16_t is_html = 0x2;
inline constexpr std::uint16_t is_indexable = 0x4;
inline constexpr std::uint16_t blocked_by_robots = 0x8;
inline constexpr std::uint16_t noindex = 0x10;
inline constexpr std::uint16_t nofollow = 0x20;
inline constexpr std::uint16_t is_redirect = 0x40;
inline constexpr std::uint16_t redirect_loop = 0x80;
inline constexpr std::uint16_t is_indexable_page = 0x100;
inline constexpr std::uint16_t is_start_url = 0x200;
inline constexpr std::uint16_t canonicalised = 0x400;
inline constexpr std::uint16_t is_amp = 0x800;
// The canonical cannot be crawled (another scheme, not a URL): it names no page.
inline constexpr std::uint16_t canonical_invalid = 0x1000;
// The dictionary its Chinese and Japanese texts are read by
// (page_word_language); neither: by each text's own kana.
inline constexpr std::uint16_t japanese_words = 0x2000;
inline constexpr std::uint16_t chinese_words = 0x4000;
}  // namespace summary_flag

struct PageSummary {
  std::optional<double> readability;
  std::vector<std::string> spelling_errors;  // at most 20, first occurrence order
  std::vector<std::pair<std::string, std::string>> hreflang;  // language, URL
  std::optional<std::uint32_t> title_px;
  std::optional<std::uint32_t> desc_px;
  std::string url;
  std::uint64_t title_hash = 0;
  std::uint64_t description_hash = 0;
  std::uint64_t keywords_hash = 0;
  std::uint64_t h1_hash = 0;
  std::uint64_t h2_hash = 0;
  std::uint64_t content_key = 0;
  std::uint64_t keyword_key = 0;
  OptionalText main_keyword;
  // The main keyword as the page names itself, with the number that follows
  // it in its H1 or title ("canyon backpack 5"): the name link opportunities
  // search for. None when it is the main keyword.
  OptionalText keyword_name;
  std::uint64_t simhash = 0;
  OptionalText redirect_url;
  OptionalText canonical_url;
  OptionalText amp_url;
  OptionalText non_indexable_reason;
  std::optional<std::uint32_t> depth = 0;  // none: no link from the start reaches it
  PageIndex redirect_target = kNoPage;  // resolved by the post-crawl analysis
  PageIndex canonical_target = kNoPage;
  PageIndex amp_target = kNoPage;
  std::uint32_t word_count = 0;
  std::uint16_t status = 0;
  std::uint16_t flags = 0;
  std::uint16_t redirect_hops = 0;
  std::uint16_t final_status = 0;
  // The segmenters its keyword was cut by (core::text::segmenter_mark), 0
  // when its title and H1 hold no Chinese or Japanese text and any cut
  // gives the same keyword.
  std::uint8_t segmenters = 0;

  bool has(std::uint16_t flag) const { return (flags & flag) != 0; }
  core::text::WordLanguage word_language() const {
    if (has(summary_flag::japanese_words)) return core::text::WordLanguage::japanese;
    if (has(summary_flag::chinese_words)) return core::text::WordLanguage::chinese;
    return core::text::WordLanguage::unknown;
  }
  friend bool operator==(const PageSummary&, const PageSummary&) = default;
};

// Whether the summary's keyword was cut by other segmenters than this
// machine's: the summary is then made again from its page's record.
bool summary_words_out_of_date(const PageSummary& summary);

// The spelling dictionary's plain word check. Called from one thread only.
class WordChecker {
 public:
  virtual ~WordChecker() = default;
  virtual bool accepts(std::string_view word) const = 0;
};

// The dictionary with a memo of its answers for one post-crawl run.
struct Speller {
  const WordChecker* dictionary = nullptr;
  std::unordered_map<std::string, bool, WordHash, std::equal_to<>> memo;
};
inline constexpr std::size_t kSpellMemoLimit = 300000;

using SummaryProgress = std::function<void(std::string_view label, float percent)>;

using StartUrlKeys = std::unordered_set<std::string>;

struct SummaryContext {
  std::vector<PageSummary> summaries;
  // The spellers by the page's English (none when the dictionaries did not
  // load): en_US for American pages, en_GB for British ones, and either for
  // "en", another region or no declared language.
  std::optional<Speller> speller;
  std::optional<Speller> british_speller;
  std::optional<Speller> any_english_speller;
  // Each through start_url_key; built once per crawl and shared by every
  // thread that completes its pages (a list crawl may start at a million).
  std::shared_ptr<const StartUrlKeys> start_urls;
  std::uint64_t pages_summarised = 0;
  SummaryProgress progress;
  std::uint64_t total_pages = 0;
};

// A URL cut at its first "#" and stripped of every trailing "/".
std::string start_url_key(std::string_view url);
// The keys of a crawl's start URLs, each as the crawl keys it
// (core::url_utils::url_key under its configuration): a start URL typed
// HTTP://Shop.test names the page the crawl stored as http://shop.test/.
std::shared_ptr<const StartUrlKeys> start_url_keys(const core::CrawlConfig& config);
bool matches_start_url(const SummaryContext& context, std::string_view url);

// Appends the page's summary, whatever the page; always answers go on.
bool summarize_page(SummaryContext& context, const core::PageRecord& page);
// Appends a summary made elsewhere, counted and reported as summarize_page
// does.
void add_summary(SummaryContext& context, PageSummary summary);

// Of the trimmed text, white space collapsed and lower-cased; 0 for blank
// text, and never 0 otherwise.
std::uint64_t text_fingerprint(std::string_view text);

// Equal for the same words in any order and case on pages whose languages
// map to the same stop-word list; never 0.
std::uint64_t keyword_key(std::string_view keyword, const std::optional<std::string>& lang);

// The page parser's SimHash of a text: the one definition the stored pages
// and the analyses share.
std::uint64_t simhash(std::string_view text);

// The speller for a page of the declared language `lang` (one that passed
// the English gate): by its region, en-GB British, en-US American, any other
// or none either; null when the context has none.
Speller* speller_for(SummaryContext& context, const std::optional<std::string>& lang);

// Unknown lower-case words of the text, each once, at most `limit`; the
// words of `code_words` (the page's code elements, not prose) are skipped,
// and so are code-shaped tokens ("os.read()", "print(*args,", "**kwargs")
// and an English prefix written before a hyphen ("pre-release"). The words
// are those of each token between white space, read from the text's
// segmentation (the same words, but where a white space character joins
// words, as U+202F does, the token is segmented on its own).
std::vector<std::string> find_misspellings(Speller& speller, std::string_view text,
                                           std::size_t limit,
                                           const std::vector<std::string>& code_words = {});
std::vector<std::string> find_misspellings(Speller& speller, std::string_view text,
                                           const core::text::TextSegmentation& segments, std::size_t limit,
                                           const std::vector<std::string>& code_words = {});

}  // namespace quarnel::analysis
