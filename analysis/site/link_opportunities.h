// Internal link opportunities: sentences on indexable pages that mention the
// main keyword of another indexable page without linking to it. A keyword is
// searched as the page names it, with its number ("canyon backpack 5"); where
// a longer name stands, the shorter one inside it is no mention, nor is a
// mention that a link's text covers, even in part. The keyword search is
// prepared from the summaries, every stored page's text is scanned once, and
// the most useful mentions per target become the crawl file's
// link-opportunity rows. Only the page a user would link takes part: a copy
// of another page, a canonicalised page and an address with tracking
// parameters are neither targets nor sources, and a link to one of them
// counts as a link to the page that stands for it. Counts are flat arrays
// over the page indexes; the kept candidates are bounded per page, per
// target and in total.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/site/finding_sink.h"
#include "analysis/finding.h"
#include "analysis/page_summary.h"
#include "analysis/site/keyword_search.h"
#include "analysis/site/link_graph.h"
#include "analysis/site/url_index.h"
#include "core/config/url_rewrite.h"
#include "core/records/page_record.h"
#include "store/link_opportunities.h"

namespace quarnel::analysis {

struct OpportunityCandidate {
  std::string anchor;
  std::string context;
  std::uint64_t score = 0;  // the source's link score * 1000
  PageIndex source = kNoPage;
  bool via_redirect = false;
};

using LinkOpportunity = store::LinkOpportunity;

struct OpportunitySearch {
  std::vector<std::string> keywords;               // the searched names, in byte order
  std::vector<std::vector<PageIndex>> targets;     // per keyword, in page order
  std::vector<std::vector<std::uint64_t>> target_keys;  // their keyword keys, beside them
  KeywordSearch search;
  // Per page: the page a link to it reaches (opportunity_stand_ins); empty
  // when every page stands for itself.
  std::vector<PageIndex> stand_in;
  // Per page p: the pages redirecting to p (or to a page p stands for), at
  // redirected_pages[redirected_start[p] .. redirected_start[p + 1]).
  std::vector<std::uint32_t> redirected_start;
  std::vector<PageIndex> redirected_pages;
  std::uint64_t indexable_pages = 0;
  std::vector<std::uint32_t> mentions;
  std::vector<std::uint32_t> unlinked_mentions;
  // Per page: its candidates once it is a target of one (empty but present
  // makes it eligible).
  std::vector<std::optional<std::vector<OpportunityCandidate>>> collections;
  std::uint64_t kept_rows = 0;
  std::vector<PageIndex> last_source;  // per target: the last page that mentioned it
  // Per target: the page whose first mention of it lay inside a link's text,
  // while a mention in its prose may still follow.
  std::vector<PageIndex> awaiting_prose;
  // Per page: the texts of its hyperlinks that hold a keyword
  // (add_link_anchor). A mention inside them is already a link, to the
  // target or to another page, and is never an opportunity.
  struct LinkText {
    std::string words;  // the normalised words, joined by spaces
    std::string text;   // lower case, white space collapsed, from its first word to its last
    std::string lead;   // what stands before the first word ("#"), and after the last ("5")
    std::string tail;
    friend bool operator==(const LinkText&, const LinkText&) = default;
  };
  // Per page: its list in anchor_lists, or kNoGroup (most pages have none).
  std::vector<std::uint32_t> anchors_of;
  std::vector<std::vector<LinkText>> anchor_lists;
  // What each distinct link text read as (none: it holds no keyword), so
  // that the texts of navigation links repeated on every page are read
  // once; at most kLinkTextMemo entries. One memo per WordLanguage: a text
  // of ideographs alone reads by its page's language.
  std::array<std::unordered_map<std::string, std::optional<LinkText>, WordHash, std::equal_to<>>, 3> link_text_memo;

  // For pages counted on several threads (prepare_mention_tally): each
  // keyword's targets in groups of one keyword key, a group's pages by
  // (inlinks, page), so that a page's mentions count once per group.
  struct TargetGroup {
    std::uint64_t key = 0;
    std::vector<PageIndex> by_inlinks;
    std::uint32_t keyword = 0;
  };
  std::vector<TargetGroup> groups;
  std::vector<std::uint32_t> keyword_groups;   // per keyword: its first group; the end last
  std::vector<std::uint32_t> group_of;         // per page: its group, or kNoGroup
  std::vector<std::uint32_t> group_mentions;   // per group: the pages mentioning its keyword
  std::vector<std::uint32_t> linked_mentions;  // per page: those of them linking to it
  // Per group: the pages mentioning its keyword only inside link texts; per
  // page: those of them linking to it.
  std::vector<std::uint32_t> group_anchor_only;
  std::vector<std::uint32_t> linked_anchor_only;
};
inline constexpr std::uint32_t kNoGroup = 0xFFFFFFFF;
inline constexpr std::size_t kLinkTextMemo = 100000;

// Per page, the page that a link to it reaches for the search: itself; for
// a copy in a group of identical pages (`duplicate_of`), the group's best
// page (by depth, then page order) whose address carries no tracking
// parameters; for a canonicalised page, the page its canonical names (or
// the one standing for that). kNoPage where no page stands in: an address
// with tracking parameters that copies nothing, or a group of such
// addresses. Tracking parameters are those the URL rules flag and those the
// crawl's `rewrite` strips. Only a page that stands for itself is a target
// or a source. Empty when every page stands for itself.
std::vector<PageIndex> opportunity_stand_ins(const std::vector<PageSummary>& summaries,
                                             const std::vector<PageIndex>& duplicate_of,
                                             const core::UrlRewrite& rewrite);

// None when no indexable page has a main keyword, or when the search cannot
// be built (logged as "link opportunities skipped: {}"). `stand_in` is
// opportunity_stand_ins' answer.
std::optional<OpportunitySearch> prepare_opportunity_search(const std::vector<PageSummary>& summaries,
                                                            std::vector<PageIndex> stand_in = {});

// Records the text of one hyperlink of `source` when it holds a keyword,
// read in the source page's word language (PageSummary::word_language).
void add_link_anchor(OpportunitySearch& state, PageIndex source, std::string_view anchor,
                     core::text::WordLanguage language);

// One streamed page record; always asks for the next one.
bool scan_page_for_opportunities(const core::PageRecord& page, OpportunitySearch& state,
                                 const std::vector<PageSummary>& summaries, const UrlIndex& index,
                                 const LinkGraph& graph);

// The same in two steps, so that pages are searched on several threads and
// counted one by one in storage order: the search of one page, which changes
// nothing, then its counting.
struct PageMentions {
  PageIndex source = kNoPage;  // none: the page takes no part
  struct Mention {
    std::size_t start, end;  // in the page text
    PageIndex target;
    bool linked;     // the page links the target, under any address that stands for it
    bool in_anchor;  // the mention lies inside the text of one of its links
  };
  std::vector<Mention> mentions;  // in the order of the page's matches
  std::string text;               // the page text, when there are mentions
};
PageMentions find_page_mentions(const core::PageRecord& page, const OpportunitySearch& state,
                                const std::vector<PageSummary>& summaries, const UrlIndex& index,
                                const LinkGraph& graph);
void count_page_mentions(const PageMentions& page, OpportunitySearch& state, const LinkGraph& graph);

// The same for pages searched on several threads at once when no two pages
// are one source (a crawl file's): prepare_mention_tally once, then the
// search and the counting of each page, which may run on any thread (the
// counts are added atomically), and the keeping of its best mentions, in
// storage order on one thread; finish_mention_tally sets the counts the
// selection reads. `scratch` belongs to the calling thread.
struct PageCandidates {
  PageIndex source = kNoPage;
  struct Candidate {
    std::size_t start, end;
    PageIndex target;
    std::uint32_t inlinks;
  };
  std::vector<Candidate> candidates;  // the page's best, at most five
  std::string text;                   // the page text, when there are candidates
};
struct KeywordHit {
  std::uint32_t keyword;
  std::size_t start, end;  // in the page text
  bool in_anchor = false;  // inside the text of one of the page's links
};
struct MentionScratch {
  std::vector<std::uint32_t> stamp;        // per keyword: mentioned on the page
  std::vector<std::uint32_t> prose_stamp;  // per keyword: mentioned outside link texts
  std::uint32_t page = 0;
  std::vector<KeywordHit> hits;
  std::vector<std::uint32_t> keywords;  // the page's keywords, as first mentioned
};
void prepare_mention_tally(OpportunitySearch& state, const LinkGraph& graph);
PageCandidates tally_page_mentions(const core::PageRecord& page, OpportunitySearch& state,
                                   const std::vector<PageSummary>& summaries, const UrlIndex& index,
                                   const LinkGraph& graph, MentionScratch& scratch);
void keep_page_candidates(const PageCandidates& page, OpportunitySearch& state, const LinkGraph& graph);
void finish_mention_tally(OpportunitySearch& state);

// Appends "links.internal_link_opportunities" findings and gives the rows.
std::vector<LinkOpportunity> select_link_opportunities(const OpportunitySearch& state,
                                                       const std::vector<PageSummary>& summaries,
                                                       FindingSink findings);

// The normalised text of a page text: its words (the words of
// tokenize_words' rule, Chinese and Japanese by the dictionary of
// `language`, that begin with a letter or a digit, is_name_word)
// lower-cased, joined by a space, or by 0x01 where a sentence end (a CJK
// full stop too), line break or another letter or digit lies between them;
// with each word's place in both texts.
struct NormalisedText {
  std::string text;
  struct Word {
    std::size_t normalised_start;
    std::size_t start, end;  // in the page text
  };
  std::vector<Word> words;
};
NormalisedText normalise_for_keywords(std::string_view page_text,
                                      core::text::WordLanguage language);

// The sentence around [start, end) of `text`, at most about 200 characters;
// a sentence ends at a line feed, '!', '.', '?' or a CJK full stop ("。",
// "！", "？", "．", "｡").
std::string mention_context(std::string_view text, std::size_t start, std::size_t end);

}  // namespace quarnel::analysis
