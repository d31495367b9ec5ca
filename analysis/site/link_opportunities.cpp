#include "analysis/site/link_opportunities.h"

#include <spdlog/spdlog.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <atomic>
#include <map>

#include "analysis/main_keyword.h"
#include "analysis/rules/url_rules.h"
#include "analysis/site/duplicates.h"
#include "core/encoding/utf8.h"
#include "core/text/sentence_break.h"
#include "core/text/unicode.h"
#include "core/text/word_break.h"

namespace quarnel::analysis {

namespace {

using namespace summary_flag;

constexpr std::size_t kCandidatesPerPage = 5;
constexpr std::size_t kCandidatesPerTarget = 50;
constexpr std::uint64_t kMaxKeptRows = 200000;
constexpr std::uint32_t kMaxMentions = 500;
constexpr std::uint64_t kShareRuleFrom = 200;
constexpr std::uint64_t kShareRuleMultiple = 20;
constexpr std::size_t kContextBudget = 200;
constexpr char kSentenceGap = '\x01';

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
bool is_numeric(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether a gap between two words separates them for the search.
bool gap_breaks(std::string_view gap) {
  for (std::size_t pos = 0; pos < gap.size();) {
    const char32_t c = core::next_code_point(gap, &pos);
    if (c == '\n' || c == '!' || c == '.' || c == '?' || core::text::is_wide_sentence_end(c)) return true;
    if (is_ascii_letter(c) || (c >= '0' && c <= '9') || is_alphabetic(c)) return true;
    if (c > 0xB1 && is_numeric(c)) return true;
  }
  return false;
}

bool is_sentence_end(char c) { return c == '\n' || c == '!' || c == '.' || c == '?'; }

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The length of the sentence end that begins at `at`, 0 when none (and
// inside a character).
std::size_t sentence_end_at(std::string_view text, std::size_t at) {
  if (is_sentence_end(text[at])) return 1;
  if (static_cast<unsigned char>(text[at]) < 0x80 || continues_character(text[at])) return 0;
  std::size_t pos = at;
  const char32_t c = core::next_code_point(text, &pos);
  return core::text::is_wide_sentence_end(c) ? pos - at : 0;
}

// The length of the sentence end that ends right before `at`, 0 when none.
std::size_t sentence_end_before(std::string_view text, std::size_t at) {
  if (at == 0) return 0;
  if (is_sentence_end(text[at - 1])) return 1;
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && continues_character(text[start])) --start;
  const std::size_t length = sentence_end_at(text, start);
  return start + length == at ? length : 0;
}

// Every run of Unicode white space as one space; nothing trimmed.
std::string single_spaced(std::string_view text) {
  std::string out;
  bool in_space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = core::next_code_point(text, &pos);
    if (core::text::is_white_space(c)) {
      if (!in_space) out += ' ';
      in_space = true;
    } else {
      out.append(text.substr(start, pos - start));
      in_space = false;
    }
  }
  return out;
}

std::vector<std::size_t> char_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size();) {
    starts.push_back(pos);
    core::next_code_point(text, &pos);
  }
  return starts;
}

std::string_view trim_leading_space(std::string_view s) {
  while (!s.empty()) {
    std::size_t pos = 0;
    const char32_t c = core::next_code_point(s, &pos);
    if (!core::text::is_white_space(c)) break;
    s.remove_prefix(pos);
  }
  return s;
}

std::string_view trim_trailing_space(std::string_view s) {
  while (!s.empty()) {
    const std::size_t end = s.size();
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    const char32_t c = core::next_code_point(s, &pos);
    if (!core::text::is_white_space(c)) break;
    s = s.substr(0, start);
  }
  return s;
}

// The words a page's keyword is searched by: its name ("canyon backpack
// 5") where the page gives the keyword a number, else the keyword.
const std::string& searched_name(const PageSummary& page) {
  return page.keyword_name ? *page.keyword_name : *page.main_keyword;
}

// The key that tells whether two pages target one name: the keyword's key,
// told apart by the number of the name. Pages of one key never propose
// links to each other.
std::uint64_t name_key(const PageSummary& page) {
  if (!page.keyword_name) return page.keyword_key;
  const std::uint64_t mixed = page.keyword_key ^ (std::hash<std::string>{}(*page.keyword_name) * 0x9E3779B97F4A7C15ull);
  return mixed == 0 ? 1 : mixed;
}

bool stands_for_itself(const OpportunitySearch& state, PageIndex page) {
  return state.stand_in.empty() || state.stand_in[page] == page;
}

// The pages a source links to, ascending, each read as the page that stands
// for it: a link to a copy or to a canonicalised address links the page
// behind it.
class LinkedPages {
 public:
  LinkedPages(const OpportunitySearch& state, const LinkGraph& graph, PageIndex source)
      : pages_(graph.hyperlinks_from(source)) {
    // Most pages link only pages that stand for themselves: no copy then.
    if (state.stand_in.empty() ||
        std::all_of(pages_.begin(), pages_.end(), [&](PageIndex page) { return state.stand_in[page] == page; })) {
      return;
    }
    mapped_.reserve(pages_.size());
    for (PageIndex page : pages_) {
      if (state.stand_in[page] != kNoPage) mapped_.push_back(state.stand_in[page]);
    }
    std::sort(mapped_.begin(), mapped_.end());
    mapped_.erase(std::unique(mapped_.begin(), mapped_.end()), mapped_.end());
    pages_ = mapped_;
  }
  LinkedPages(const LinkedPages&) = delete;
  LinkedPages& operator=(const LinkedPages&) = delete;

  bool contains(PageIndex target) const { return std::binary_search(pages_.begin(), pages_.end(), target); }
  std::span<const PageIndex> pages() const { return pages_; }

 private:
  std::span<const PageIndex> pages_;
  std::vector<PageIndex> mapped_;
};

std::uint64_t candidate_score(const std::optional<double>& link_score) {
  if (!link_score || !(*link_score > 0)) return 0;
  return static_cast<std::uint64_t>(*link_score * 1000.0);
}

}  // namespace

NormalisedText normalise_for_keywords(std::string_view page_text, core::text::WordLanguage language) {
  NormalisedText out;
  std::size_t gap_start = 0;
  // The words the main keyword is made of (tokenize_words' rule), so that
  // 登山用品 is found as the keyword "登山 用品".
  core::text::for_each_dictionary_word(page_text, language, [&](std::string_view segment) {
    if (!is_name_word(segment)) return;
    const std::size_t start = static_cast<std::size_t>(segment.data() - page_text.data());
    if (!out.words.empty()) {
      out.text += gap_breaks(page_text.substr(gap_start, start - gap_start)) ? kSentenceGap : ' ';
    }
    out.words.push_back({out.text.size(), start, start + segment.size()});
    out.text += core::text::to_lower(segment);
    gap_start = start + segment.size();
  });
  return out;
}

std::string mention_context(std::string_view text, std::size_t start, std::size_t end) {
  std::size_t before_start = start;
  while (before_start > 0 && sentence_end_before(text, before_start) == 0) --before_start;
  std::size_t after_end = end;
  while (after_end < text.size() && sentence_end_at(text, after_end) == 0) ++after_end;
  if (after_end < text.size()) after_end += sentence_end_at(text, after_end);  // the sentence end itself

  std::string before = single_spaced(text.substr(before_start, start - before_start));
  const std::string mention = single_spaced(text.substr(start, end - start));
  std::string after = single_spaced(text.substr(end, after_end - end));
  const std::size_t m = char_starts(mention).size();
  const std::size_t budget = m > kContextBudget ? 0 : (kContextBudget - m) / 2;
  if (const auto chars = char_starts(before); chars.size() > budget) {
    const std::size_t from = budget == 0 ? before.size() : chars[chars.size() - budget];
    before = "\xE2\x80\xA6" + std::string(trim_leading_space(std::string_view(before).substr(from)));
  }
  if (const auto chars = char_starts(after); chars.size() > budget) {
    const std::size_t to = chars[budget];
    after = std::string(trim_trailing_space(std::string_view(after).substr(0, to))) + "\xE2\x80\xA6";
  }
  return std::string(core::text::trim_white_space(before + mention + after));
}

namespace {

// Whether the crawl would flag the address for tracking parameters, or strip
// some of its parameters: either way not the address to link.
class TrackingTest {
 public:
  explicit TrackingTest(const core::UrlRewrite& rewrite) {
    strip_.remove_all_parameters = rewrite.remove_all_parameters;
    strip_.remove_parameters = rewrite.remove_parameters;
  }

  bool operator()(std::string_view url) const {
    const UrlParts parts = split_page_url(url);
    if (!parts.query) return false;
    for (const std::string& name : query_param_names(*parts.query)) {
      if (is_tracking_parameter(name)) return true;
    }
    if (!strip_.remove_all_parameters && strip_.remove_parameters.empty()) return false;
    auto parsed = core::Url::parse(url);
    if (!parsed) return false;
    auto stripped = core::apply_url_rewrite(*parsed, strip_);
    return stripped && *stripped && (*stripped)->href() != parsed->href();
  }

 private:
  core::UrlRewrite strip_;  // the parameter rules alone
};

}  // namespace

std::vector<PageIndex> opportunity_stand_ins(const std::vector<PageSummary>& summaries,
                                             const std::vector<PageIndex>& duplicate_of,
                                             const core::UrlRewrite& rewrite) {
  const std::size_t n = summaries.size();
  const TrackingTest tracked(rewrite);
  std::vector<PageIndex> stand_in(n);
  bool any = false;
  std::vector<bool> tracking(n, false);
  for (PageIndex i = 0; i < n; ++i) {
    stand_in[i] = i;
    if (summaries[i].has(is_indexable_page) && summaries[i].url.find('?') != std::string::npos) {
      tracking[i] = tracked(summaries[i].url);
    }
  }
  // Groups of identical pages, by representative: the best member without
  // tracking parameters stands for all of them.
  std::vector<std::pair<PageIndex, PageIndex>> copies;  // (representative, copy)
  for (PageIndex i = 0; i < duplicate_of.size() && i < n; ++i) {
    if (duplicate_of[i] != kNoPage) copies.emplace_back(duplicate_of[i], i);
  }
  std::sort(copies.begin(), copies.end());
  for (std::size_t begin = 0; begin < copies.size();) {
    const PageIndex representative = copies[begin].first;
    std::size_t end = begin;
    while (end < copies.size() && copies[end].first == representative) ++end;
    PageIndex best = tracking[representative] ? kNoPage : representative;
    for (std::size_t k = begin; k < end; ++k) {
      const PageIndex copy = copies[k].second;
      if (!tracking[copy] && (best == kNoPage || ranks_before(summaries, copy, best))) best = copy;
    }
    stand_in[representative] = best;
    for (std::size_t k = begin; k < end; ++k) stand_in[copies[k].second] = best;
    any = true;
    begin = end;
  }
  for (PageIndex i = 0; i < n; ++i) {
    if (tracking[i] && stand_in[i] == i) {
      stand_in[i] = kNoPage;
      any = true;
    }
  }
  // A canonicalised page is linked through the page its canonical names.
  const std::vector<PageIndex> grouped = any ? stand_in : std::vector<PageIndex>{};
  for (PageIndex i = 0; i < n; ++i) {
    const PageSummary& s = summaries[i];
    if (!s.has(canonicalised) || s.canonical_target == kNoPage || s.canonical_target == i) continue;
    stand_in[i] = grouped.empty() ? s.canonical_target : grouped[s.canonical_target];
    any = true;
  }
  if (!any) return {};
  return stand_in;
}

std::optional<OpportunitySearch> prepare_opportunity_search(const std::vector<PageSummary>& summaries,
                                                            std::vector<PageIndex> stand_in) {
  OpportunitySearch state;
  state.stand_in = std::move(stand_in);
  std::map<std::string, std::vector<PageIndex>> by_keyword;
  for (PageIndex i = 0; i < summaries.size(); ++i) {
    const PageSummary& p = summaries[i];
    if (!p.has(is_indexable_page)) continue;
    ++state.indexable_pages;
    if (p.main_keyword && stands_for_itself(state, i)) by_keyword[searched_name(p)].push_back(i);
  }
  if (by_keyword.empty()) return std::nullopt;
  for (auto& [keyword, pages] : by_keyword) {
    state.keywords.push_back(keyword);
    std::vector<std::uint64_t> keys;
    for (PageIndex p : pages) keys.push_back(name_key(summaries[p]));
    state.targets.push_back(std::move(pages));
    state.target_keys.push_back(std::move(keys));
  }
  auto search = KeywordSearch::build(state.keywords);
  if (!search) {
    spdlog::warn("link opportunities skipped: {}", search.error());
    return std::nullopt;
  }
  state.search = std::move(*search);
  // A redirect to a copy redirects to the page standing for it.
  auto redirected_to = [&](const PageSummary& s) {
    if (s.redirect_target == kNoPage || state.stand_in.empty()) return s.redirect_target;
    return state.stand_in[s.redirect_target];
  };
  state.redirected_start.assign(summaries.size() + 1, 0);
  for (const PageSummary& s : summaries) {
    if (const PageIndex to = redirected_to(s); to != kNoPage) ++state.redirected_start[to + 1];
  }
  for (std::size_t p = 0; p < summaries.size(); ++p) state.redirected_start[p + 1] += state.redirected_start[p];
  state.redirected_pages.resize(state.redirected_start.back());
  {
    std::vector<std::uint32_t> fill(state.redirected_start.begin(), state.redirected_start.end() - 1);
    for (PageIndex i = 0; i < summaries.size(); ++i) {
      if (const PageIndex to = redirected_to(summaries[i]); to != kNoPage) state.redirected_pages[fill[to]++] = i;
    }
  }
  state.mentions.assign(summaries.size(), 0);
  state.unlinked_mentions.assign(summaries.size(), 0);
  state.collections.resize(summaries.size());
  state.last_source.assign(summaries.size(), kNoPage);
  state.awaiting_prose.assign(summaries.size(), kNoPage);
  state.anchors_of.assign(summaries.size(), kNoGroup);
  return state;
}

namespace {

bool is_gap(char c) { return c == ' ' || c == kSentenceGap; }

bool at_word_bounds(std::string_view n, std::size_t start, std::size_t end) {
  return (start == 0 || is_gap(n[start - 1])) && (end == n.size() || is_gap(n[end]));
}

// The keyword matches of a normalised text that begin and end at word
// boundaries, leftmost-longest among those: where a longer known name
// ("canyon backpack 5") stands, a shorter one inside it ("canyon backpack")
// is not matched.
template <class Visit>
void counted_matches(const KeywordSearch& search, const std::string& n, Visit&& visit) {
  for (const KeywordMatch& match : search.find(n, at_word_bounds)) visit(match);
}

// A normalised text with every separator a space: link texts and page texts
// then compare alike whatever lies between their words.
std::string single_separators(std::string text) {
  std::replace(text.begin(), text.end(), kSentenceGap, ' ');
  return text;
}

}  // namespace

namespace {

std::optional<OpportunitySearch::LinkText> read_link_text(const OpportunitySearch& state, std::string_view written,
                                                          core::text::WordLanguage language) {
  // A line break inside a link's text is no sentence end.
  const std::string collapsed = core::text::collapse_white_space(written);
  const std::string_view anchor = collapsed;
  const NormalisedText normalised = normalise_for_keywords(anchor, language);
  if (normalised.words.empty()) return std::nullopt;
  bool holds_keyword = false;
  counted_matches(state.search, normalised.text, [&](const KeywordMatch&) { holds_keyword = true; });
  if (!holds_keyword) return std::nullopt;
  const std::size_t first = normalised.words.front().start;
  const std::size_t last = normalised.words.back().end;
  return OpportunitySearch::LinkText{
      single_separators(normalised.text),
      core::text::to_lower(core::text::collapse_white_space(anchor.substr(first, last - first))),
      core::text::to_lower(core::text::collapse_white_space(anchor.substr(0, first))),
      core::text::to_lower(core::text::collapse_white_space(anchor.substr(last)))};
}

}  // namespace

void add_link_anchor(OpportunitySearch& state, PageIndex source, std::string_view written,
                     core::text::WordLanguage language) {
  if (source >= state.anchors_of.size() || written.empty()) return;
  std::optional<OpportunitySearch::LinkText> read;
  auto& memo = state.link_text_memo[static_cast<std::size_t>(language)];
  if (auto known = memo.find(written); known != memo.end()) {
    read = known->second;
  } else {
    read = read_link_text(state, written, language);
    if (memo.size() < kLinkTextMemo) memo.emplace(written, read);
  }
  if (!read) return;
  std::uint32_t& at = state.anchors_of[source];
  if (at == kNoGroup) {
    at = static_cast<std::uint32_t>(state.anchor_lists.size());
    state.anchor_lists.emplace_back();
  }
  auto& list = state.anchor_lists[at];
  if (std::find(list.begin(), list.end(), *read) == list.end()) list.push_back(std::move(*read));
}

namespace {

// Whether the link text stands at words [first, last] of the page text:
// the same text between them, and what the link holds before and after its
// words beside them ("Canyon Backpack 5" is not "Canyon Backpack 25").
bool link_text_at(const OpportunitySearch::LinkText& link, std::string_view page_text, std::size_t start,
                  std::size_t end) {
  if (core::text::to_lower(core::text::collapse_white_space(page_text.substr(start, end - start))) != link.text) {
    return false;
  }
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  if (!link.tail.empty()) {
    std::size_t at = end;
    while (at < page_text.size() && std::isspace(static_cast<unsigned char>(page_text[at]))) ++at;
    const std::string after = core::text::to_lower(page_text.substr(at, link.tail.size()));
    if (after != link.tail) return false;
    const std::size_t next = at + link.tail.size();
    if (next < page_text.size() && alnum(link.tail.back()) && alnum(page_text[next])) return false;
  }
  if (!link.lead.empty()) {
    std::size_t at = start;
    while (at > 0 && std::isspace(static_cast<unsigned char>(page_text[at - 1]))) --at;
    if (at < link.lead.size()) return false;
    const std::size_t from = at - link.lead.size();
    if (core::text::to_lower(page_text.substr(from, link.lead.size())) != link.lead) return false;
    if (from > 0 && alnum(link.lead.front()) && alnum(page_text[from - 1])) return false;
  }
  return true;
}

}  // namespace

namespace {

// The page as a source of mentions and its whole-word keyword matches in
// match order; none when the page takes no part.
PageIndex keyword_hits(const core::PageRecord& page, const OpportunitySearch& state,
                       const std::vector<PageSummary>& summaries, const UrlIndex& index,
                       std::vector<KeywordHit>& hits) {
  hits.clear();
  if (!page.data || page.data->text.empty()) return kNoPage;
  const PageIndex source = index.resolve(page.url);
  if (source == kNoPage || !summaries[source].has(is_indexable_page) || !stands_for_itself(state, source)) {
    return kNoPage;
  }
  const NormalisedText normalised = normalise_for_keywords(page.data->text, summaries[source].word_language());
  if (normalised.words.size() < 2) return kNoPage;
  const std::string& n = normalised.text;
  auto word_at = [&](std::size_t offset) {
    auto it = std::upper_bound(normalised.words.begin(), normalised.words.end(), offset,
                               [](std::size_t o, const NormalisedText::Word& w) { return o < w.normalised_start; });
    return *(it - 1);
  };
  // Where the page's links stand in its text. The parse keeps the spans of
  // every link's text, in-page links too; for records parsed before it did,
  // the texts of its links that hold a keyword are looked for in its text
  // (ranges of the normalised text). A mention that a link's text covers in
  // part ("coroutine objects", "coroutine" a link) is already a link.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans = page.data->link_spans;
  auto in_span = [&](std::size_t start, std::size_t end) {
    auto after = std::upper_bound(spans.begin(), spans.end(), start,
                                  [](std::size_t at, const auto& span) { return at < span.second; });
    return after != spans.end() && after->first < end;
  };
  std::vector<std::pair<std::size_t, std::size_t>> link_texts;
  if (spans.empty() && source < state.anchors_of.size() && state.anchors_of[source] != kNoGroup) {
    const std::string spaced = single_separators(n);
    const std::string_view text = page.data->text;
    for (const OpportunitySearch::LinkText& link : state.anchor_lists[state.anchors_of[source]]) {
      const std::string& words = link.words;
      for (std::size_t at = spaced.find(words); at != std::string::npos; at = spaced.find(words, at + 1)) {
        const std::size_t end = at + words.size();
        if ((at > 0 && spaced[at - 1] != ' ') || (end < spaced.size() && spaced[end] != ' ')) continue;
        if (link_text_at(link, text, word_at(at).start, word_at(end - 1).end)) link_texts.emplace_back(at, end);
      }
    }
  }
  counted_matches(state.search, n, [&](const KeywordMatch& match) {
    const std::size_t start = word_at(match.start).start;
    const std::size_t end = word_at(match.end - 1).end;
    const bool in_anchor = spans.empty() ? std::any_of(link_texts.begin(), link_texts.end(),
                                                       [&](const auto& range) {
                                                         return range.first < match.end && match.start < range.second;
                                                       })
                                         : in_span(start, end);
    hits.push_back({static_cast<std::uint32_t>(match.pattern), start, end, in_anchor});
  });
  return source;
}

}  // namespace

PageMentions find_page_mentions(const core::PageRecord& page, const OpportunitySearch& state,
                                const std::vector<PageSummary>& summaries, const UrlIndex& index,
                                const LinkGraph& graph) {
  PageMentions out;
  std::vector<KeywordHit> hits;
  out.source = keyword_hits(page, state, summaries, index, hits);
  if (out.source == kNoPage) return out;
  const PageIndex source = out.source;
  const std::uint64_t own_key = name_key(summaries[source]);
  // The page's own hyperlinks, looked up once: every target test is then a
  // search among a few targets.
  const LinkedPages outgoing(state, graph, source);
  for (const KeywordHit& hit : hits) {
    const auto& targets = state.targets[hit.keyword];
    const auto& keys = state.target_keys[hit.keyword];
    for (std::size_t t = 0; t < targets.size(); ++t) {
      const PageIndex target = targets[t];
      if (target == source || keys[t] == own_key) continue;
      out.mentions.push_back({hit.start, hit.end, target, outgoing.contains(target), hit.in_anchor});
    }
  }
  if (!out.mentions.empty()) out.text = page.data->text;
  return out;
}

namespace {

// The kept candidates of the targets a page mentions without linking: at
// most kCandidatesPerPage of the page's, best first, each a target once.
void keep_candidates(PageIndex source, std::string_view text, const std::vector<PageCandidates::Candidate>& candidates,
                     OpportunitySearch& state, const LinkGraph& graph) {
  const LinkedPages outgoing(state, graph, source);
  auto links_to = [&](PageIndex target) { return outgoing.contains(target); };
  const std::uint64_t score = candidate_score(graph.stats[source].link_score);
  for (const PageCandidates::Candidate& m : candidates) {
    auto& slot = state.collections[m.target];
    if (!slot) slot.emplace();
    std::vector<OpportunityCandidate>& kept = *slot;
    std::size_t place = kept.size();
    if (kept.size() < kCandidatesPerTarget && state.kept_rows < kMaxKeptRows) {
      ++state.kept_rows;
    } else if (kept.empty()) {
      continue;
    } else {
      // The weakest: the lowest score, and of equal scores the highest source.
      auto weakest = std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a.score != b.score ? a.score < b.score : a.source > b.source;
      });
      const bool wins = score > weakest->score || (score == weakest->score && source < weakest->source);
      if (!wins) continue;
      place = static_cast<std::size_t>(weakest - kept.begin());
    }
    OpportunityCandidate candidate;
    candidate.score = score;
    candidate.source = source;
    for (std::uint32_t k = state.redirected_start[m.target]; k < state.redirected_start[m.target + 1]; ++k) {
      if (links_to(state.redirected_pages[k])) {
        candidate.via_redirect = true;
        break;
      }
    }
    candidate.anchor = core::text::collapse_white_space(text.substr(m.start, m.end - m.start));
    candidate.context = mention_context(text, m.start, m.end);
    if (place == kept.size()) {
      kept.push_back(std::move(candidate));
    } else {
      kept[place] = std::move(candidate);
    }
  }
}

// Each target comes once per page, so (inlinks, target) orders them fully.
void best_candidates(std::vector<PageCandidates::Candidate>& candidates) {
  const std::size_t processed = std::min(candidates.size(), kCandidatesPerPage);
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(processed),
                    candidates.end(), [](const auto& a, const auto& b) {
                      return std::pair(a.inlinks, a.target) < std::pair(b.inlinks, b.target);
                    });
  candidates.resize(processed);
}

}  // namespace

void count_page_mentions(const PageMentions& page, OpportunitySearch& state, const LinkGraph& graph) {
  if (page.source == kNoPage) return;
  const PageIndex source = page.source;
  std::vector<PageCandidates::Candidate> candidates;
  for (const PageMentions::Mention& m : page.mentions) {
    // Only the first mention of a target on a page counts; its candidate is
    // the first mention outside the page's link texts.
    if (state.last_source[m.target] != source) {
      state.last_source[m.target] = source;
      ++state.mentions[m.target];
      if (m.linked) continue;
      if (m.in_anchor) {
        state.awaiting_prose[m.target] = source;
        continue;
      }
    } else if (state.awaiting_prose[m.target] != source || m.in_anchor) {
      continue;
    }
    state.awaiting_prose[m.target] = kNoPage;
    ++state.unlinked_mentions[m.target];
    candidates.push_back({m.start, m.end, m.target, graph.stats[m.target].inlinks});
  }
  best_candidates(candidates);
  keep_candidates(source, page.text, candidates, state, graph);
}

void prepare_mention_tally(OpportunitySearch& state, const LinkGraph& graph) {
  // The one-page-at-a-time counters are not used by the tally.
  std::vector<PageIndex>().swap(state.last_source);
  std::vector<PageIndex>().swap(state.awaiting_prose);
  state.groups.clear();
  state.keyword_groups.assign(1, 0);
  state.group_of.assign(state.mentions.size(), kNoGroup);
  auto fewer_inlinks = [&](PageIndex a, PageIndex b) {
    return std::pair(graph.stats[a].inlinks, a) < std::pair(graph.stats[b].inlinks, b);
  };
  for (std::size_t k = 0; k < state.targets.size(); ++k) {
    const std::size_t first = state.groups.size();
    for (std::size_t t = 0; t < state.targets[k].size(); ++t) {
      const std::uint64_t key = state.target_keys[k][t];
      std::size_t g = first;
      while (g < state.groups.size() && state.groups[g].key != key) ++g;
      if (g == state.groups.size()) state.groups.push_back({key, {}});
      state.groups[g].by_inlinks.push_back(state.targets[k][t]);
      state.group_of[state.targets[k][t]] = static_cast<std::uint32_t>(g);
    }
    for (std::size_t g = first; g < state.groups.size(); ++g) {
      auto& pages = state.groups[g].by_inlinks;
      std::sort(pages.begin(), pages.end(), fewer_inlinks);
      state.groups[g].keyword = static_cast<std::uint32_t>(k);
    }
    state.keyword_groups.push_back(static_cast<std::uint32_t>(state.groups.size()));
  }
  state.group_mentions.assign(state.groups.size(), 0);
  state.linked_mentions.assign(state.mentions.size(), 0);
  state.group_anchor_only.assign(state.groups.size(), 0);
  state.linked_anchor_only.assign(state.mentions.size(), 0);
}

PageCandidates tally_page_mentions(const core::PageRecord& page, OpportunitySearch& state,
                                   const std::vector<PageSummary>& summaries, const UrlIndex& index,
                                   const LinkGraph& graph, MentionScratch& scratch) {
  PageCandidates out;
  out.source = keyword_hits(page, state, summaries, index, scratch.hits);
  if (out.source == kNoPage || scratch.hits.empty()) return out;
  const PageIndex source = out.source;
  if (scratch.stamp.size() != state.keywords.size()) {
    scratch.stamp.assign(state.keywords.size(), 0);
    scratch.prose_stamp.assign(state.keywords.size(), 0);
  }
  // A stamp per page this thread searched: a keyword matched again on the
  // same page finds its stamp. Every target of a keyword is mentioned where
  // the keyword first matches, and proposed where it first matches outside
  // the page's link texts.
  if (++scratch.page == 0) {
    std::fill(scratch.stamp.begin(), scratch.stamp.end(), 0);
    std::fill(scratch.prose_stamp.begin(), scratch.prose_stamp.end(), 0);
    scratch.page = 1;
  }
  const std::uint64_t own_key = name_key(summaries[source]);
  const LinkedPages outgoing(state, graph, source);
  auto links_to = [&](PageIndex target) { return outgoing.contains(target); };
  auto count = [](std::uint32_t& counter) {
    std::atomic_ref<std::uint32_t>(counter).fetch_add(1, std::memory_order_relaxed);
  };
  scratch.keywords.clear();
  for (const KeywordHit& hit : scratch.hits) {
    if (scratch.stamp[hit.keyword] != scratch.page) {
      scratch.stamp[hit.keyword] = scratch.page;
      scratch.keywords.push_back(hit.keyword);
      // The page itself is in the group of its own key, which is left out.
      for (std::uint32_t g = state.keyword_groups[hit.keyword]; g < state.keyword_groups[hit.keyword + 1]; ++g) {
        if (state.groups[g].key != own_key) count(state.group_mentions[g]);
      }
    }
    if (hit.in_anchor || scratch.prose_stamp[hit.keyword] == scratch.page) continue;
    scratch.prose_stamp[hit.keyword] = scratch.page;
    for (std::uint32_t g = state.keyword_groups[hit.keyword]; g < state.keyword_groups[hit.keyword + 1]; ++g) {
      const OpportunitySearch::TargetGroup& group = state.groups[g];
      if (group.key == own_key) continue;
      // The page's best candidates are among the first unlinked targets of
      // each group.
      std::size_t taken = 0;
      for (PageIndex target : group.by_inlinks) {
        if (taken == kCandidatesPerPage) break;
        if (links_to(target)) continue;
        out.candidates.push_back({hit.start, hit.end, target, graph.stats[target].inlinks});
        ++taken;
      }
    }
  }
  // The keywords mentioned only inside link texts.
  for (std::uint32_t keyword : scratch.keywords) {
    if (scratch.prose_stamp[keyword] == scratch.page) continue;
    for (std::uint32_t g = state.keyword_groups[keyword]; g < state.keyword_groups[keyword + 1]; ++g) {
      if (state.groups[g].key != own_key) count(state.group_anchor_only[g]);
    }
  }
  // The mentions that link: a hyperlink to a target whose keyword the page
  // mentions.
  for (PageIndex target : outgoing.pages()) {
    const std::uint32_t g = state.group_of[target];
    if (g == kNoGroup || state.groups[g].key == own_key || target == source) continue;
    const std::uint32_t keyword = state.groups[g].keyword;
    if (scratch.stamp[keyword] != scratch.page) continue;
    count(state.linked_mentions[target]);
    if (scratch.prose_stamp[keyword] != scratch.page) count(state.linked_anchor_only[target]);
  }
  best_candidates(out.candidates);
  if (!out.candidates.empty()) out.text = page.data->text;
  return out;
}

void finish_mention_tally(OpportunitySearch& state) {
  for (PageIndex target = 0; target < state.group_of.size(); ++target) {
    const std::uint32_t g = state.group_of[target];
    if (g == kNoGroup) continue;
    state.mentions[target] = state.group_mentions[g];
    // Pages that link to the target, and pages that mention it only inside
    // the texts of links to other pages, are no unlinked mentions.
    const std::uint32_t only_in_other_links = state.group_anchor_only[g] - state.linked_anchor_only[target];
    state.unlinked_mentions[target] = state.group_mentions[g] - state.linked_mentions[target] - only_in_other_links;
  }
}

void keep_page_candidates(const PageCandidates& page, OpportunitySearch& state, const LinkGraph& graph) {
  if (page.source == kNoPage) return;
  keep_candidates(page.source, page.text, page.candidates, state, graph);
}

bool scan_page_for_opportunities(const core::PageRecord& page, OpportunitySearch& state,
                                 const std::vector<PageSummary>& summaries, const UrlIndex& index,
                                 const LinkGraph& graph) {
  count_page_mentions(find_page_mentions(page, state, summaries, index, graph), state, graph);
  return true;
}

std::vector<LinkOpportunity> select_link_opportunities(const OpportunitySearch& state,
                                                       const std::vector<PageSummary>& summaries,
                                                       FindingSink findings) {
  auto selected = [&](PageIndex target) {
    if (!state.collections[target]) return false;
    const std::uint32_t mentions = state.mentions[target];
    const bool share_ok = state.indexable_pages < kShareRuleFrom ||
                          state.indexable_pages >= kShareRuleMultiple * mentions;
    return mentions <= kMaxMentions && state.unlinked_mentions[target] != 0 && share_ok;
  };
  // Counted first: the rows are held until the end of the run, and a list
  // grown by doubling would copy them and keep up to twice their room.
  std::size_t count = 0;
  for (PageIndex target = 0; target < state.collections.size(); ++target) {
    if (selected(target)) count += state.collections[target]->size();
  }
  std::vector<LinkOpportunity> rows;
  rows.reserve(count);
  for (PageIndex target = 0; target < state.collections.size(); ++target) {
    if (!selected(target)) continue;
    std::vector<const OpportunityCandidate*> ordered;
    for (const auto& c : *state.collections[target]) ordered.push_back(&c);
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->source < b->source; });
    const std::string& keyword = searched_name(summaries[target]);
    for (const OpportunityCandidate* c : ordered) {
      rows.push_back({summaries[c->source].url, summaries[target].url, keyword, c->anchor, c->context,
                      c->via_redirect});
    }
    findings.push_back({"links.internal_link_opportunities", summaries[target].url,
                        std::to_string(state.unlinked_mentions[target]) + " page(s) mention \"" +
                            keyword + "\" without linking"});
  }
  return rows;
}

}  // namespace quarnel::analysis
