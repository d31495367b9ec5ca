// PageData: everything extracted from one HTML page. The HTML parser fills
// it (custom searches and extractors included); page processing adds the
// custom script results. Stored only inside a PageRecord, whose link list it
// leaves empty there (the store keeps links in their own table).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/json/ordered_map.h"
#include "core/records/directives.h"
#include "core/records/form_info.h"
#include "core/records/hreflang_ref.h"
#include "core/records/image_ref.h"
#include "core/records/link.h"
#include "core/records/structured_data.h"
#include "core/text/carried_segmentation.h"

namespace quarnel::core {

// Text maps keep insertion order; a key set again keeps its first place.
using TextMap = json::OrderedMap<std::string>;

inline constexpr std::size_t kMaxCodeWords = 2000;

// Says in `custom_extraction` that values were cut: a value that ends with it
// was shortened, and a list whose last value is it alone lost the values
// after it (the page's extraction budget, parse/extraction_budget.h, the
// page's cut at its size, or the stored record's bound, store/page_blob.h,
// had no room for them). A `custom_js` value that the stored record's bound
// had no room for is it. A JSON-LD block that the page's cut broke off ends
// with it (and is not read as JSON).
inline constexpr std::string_view kExtractionCutMark = "\u2026[cut]";

struct PageData {
  std::vector<std::string> titles;
  std::vector<std::string> meta_descriptions;
  std::vector<std::string> meta_keywords;
  std::vector<std::string> h1;
  std::vector<std::string> h2;
  std::vector<std::string> canonicals;  // resolved, or the trimmed href when unresolvable
  bool canonical_relative = false;
  // The robots directives that stand for the page: for a rendered page,
  // those of the HTML as fetched where a script took one away (see
  // parse/standing_directives.h).
  Directives directives;
  std::optional<std::string> lang;
  std::optional<std::string> charset;
  std::optional<std::string> viewport;
  std::uint64_t word_count = 0;
  std::uint64_t sentence_count = 0;
  std::string text;
  std::uint64_t body_text_len = 0;  // in Unicode scalar values, not bytes
  std::uint64_t html_len = 0;       // bytes of the HTML that was parsed
  std::string content_hash;         // see content_hash(); empty for empty text
  std::uint64_t simhash = 0;
  std::vector<Link> links;
  std::vector<ImageRef> images;
  std::vector<HreflangRef> hreflang;
  TextMap og;
  TextMap twitter;
  StructuredData structured;
  // The first meta refresh tag's target; a Refresh header leaves it unset.
  std::optional<std::string> meta_refresh;
  std::optional<std::string> amp_html_url;
  bool is_amp = false;
  std::vector<FormInfo> forms;
  json::OrderedMap<bool> custom_search;
  json::OrderedMap<std::vector<std::string>> custom_extraction;
  TextMap custom_js;
  bool has_head = false;
  std::uint64_t head_count = 0;
  std::uint64_t body_count = 0;
  std::vector<std::string> elements_outside_head;  // "title", "meta[name=x]", ...
  std::uint64_t toc_links = 0;
  std::uint64_t tables = 0;
  std::uint64_t lists = 0;
  std::optional<std::string> article_modified;
  std::optional<std::string> article_published;
  std::optional<std::uint64_t> unnamed_links;
  // Where the HTML was cut because it nested too deep (a byte offset of the
  // HTML text); what lay behind it is missing from every field above. Written
  // only when set.
  std::optional<std::uint64_t> nesting_cut_at;
  // Where the HTML text was cut because the page is larger than the crawl
  // reads (core/config/page_read_limit.h): the bytes of text parsed. Set
  // too for a body the fetcher cut at that limit (all the text it kept).
  // What lay behind is missing from every field above. Written only when
  // set.
  std::optional<std::uint64_t> size_cut_at;
  // The first custom search or extractor that ran out of the work a page's
  // rules may do (parse/rule_work.h), and why: "extractor e: stopped at
  // the page's limit of {} operations". The searches after it have no
  // result, the extractors' lists end with the cut mark. Written only when
  // set.
  std::optional<std::string> custom_rules_stopped;
  // The distinct lower-case words inside code elements (pre, code, kbd,
  // samp, tt, var): identifiers, not prose, which the spelling check skips.
  // At most kMaxCodeWords; written only when there are some.
  std::vector<std::string> code_words;
  // The trimmed texts of the hyperlinks whose text is code
  // (<a><code>Continue</code></a>, or a link inside a code element): names
  // of keywords and identifiers, distinct, at most kMaxCodeWords; written
  // only when there are some.
  std::vector<std::string> code_anchors;
  // Where the texts of the page's links stand in `text`: [start, end) byte
  // ranges in text order, one per <a href> (in-page links too) whose text
  // is there. A mention of another page's name inside one is already a
  // link. Written only when there are some; older records have none.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> link_spans;
  // The trimmed content of the refresh that `meta_refresh` targets
  // ("5; url=/next", "3"): its delay, and whether it names a target at all,
  // which the target alone does not tell. Written only when set; older
  // records have none.
  std::optional<std::string> meta_refresh_content;
  // A rendered page whose rendered document says other robots directives
  // than those that stand: what it says, for comparing the two documents.
  // Written only when set; older records have none.
  std::optional<Directives> rendered_directives;
  // The segmentation of `text` the parse made, read by the rules and the
  // page's completion instead of segmenting the text again; not stored.
  text::CarriedSegmentation text_segmentation;

  friend bool operator==(const PageData&, const PageData&) = default;
};

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<PageData> {
  static RecordDesc<PageData> describe();
};

}  // namespace quarnel::core::json
