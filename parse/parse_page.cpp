#include "parse/parse_page.h"

#include <atomic>
#include <exception>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/config/page_read_limit.h"
#include "core/encoding/encoding.h"
#include "core/records/page_cut.h"
#include "core/text/ascii.h"
#include "parse/charset.h"
#include "parse/custom_extraction.h"
#include "parse/element_extraction.h"
#include "parse/html_document.h"
#include "parse/nesting_cut.h"
#include "parse/parse_log.h"
#include "parse/parse_page_testing.h"
#include "parse/standing_directives.h"
#include "parse/visible_text.h"

namespace quarnel::parse {
namespace {

std::atomic<void (*)()> g_fault_hook{nullptr};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ci(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() < at || text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_regex_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The end of "</name\s*>" searched from `from`, or npos.
std::size_t find_close(std::string_view text, std::size_t from, std::string_view name) {
  std::size_t p = from;
  while ((p = text.find("</", p)) != std::string_view::npos) {
    if (starts_with_ci(text, p + 2, name)) {
      std::size_t q = p + 2 + name.size();
      while (q < text.size() && is_regex_space(text[q])) ++q;
      if (q < text.size() && text[q] == '>') return q + 1;
    }
    p += 2;
  }
  return std::string_view::npos;
}

struct HtmlCuts {
  std::optional<std::uint64_t> size_before;  // when cut to the read limit
  std::size_t size_kept = 0;                 // the text's length after that cut
  std::size_t nesting = std::string::npos;   // where nesting too deep was cut
};

// The body as far as the crawl reads it: the limit counts the body's bytes,
// as the fetcher does, whatever the text takes once decoded. `cuts` says
// whether it was cut, and the size it had.
std::string_view body_within_limit(const core::FetchResult& fetch, const core::CrawlConfig& config,
                                   HtmlCuts& cuts) {
  const std::string_view body(reinterpret_cast<const char*>(fetch.body.data()), fetch.body.size());
  const std::string_view kept = core::within_read_limit(body, core::page_read_limit(config));
  if (kept.size() != body.size()) cuts.size_before = body.size();
  return kept;
}

// The HTML cut to what the parser reads: a rendered document (`text_counts`)
// at most the crawl's read limit of its text, on a character boundary (a
// fetched body was cut as bytes before it was decoded); then before nesting
// too deep for the tree builder.
void cut_for_parsing(std::string& html, const core::CrawlConfig& config, bool text_counts, HtmlCuts& cuts) {
  if (text_counts) cuts.size_before = core::cut_to_read_limit(html, core::page_read_limit(config));
  cuts.size_kept = html.size();
  cuts.nesting = deep_nesting_cut_offset(html);
  if (cuts.nesting != std::string::npos) html.resize(cuts.nesting);
}

// A link is the same link in two documents when its kind and its resolved
// target are: a script that moves a link, copies it or changes its text
// adds no navigation.
std::string link_identity(const core::Link& link) {
  std::string key(1, static_cast<char>(core::link_kind_number(link.kind)));
  key += link.to;
  return key;
}

// The HTML as the server sent it, read with the same rules as the rendered
// document: one parse gives its links (without the link limit, so that a
// link the limit would cut from it is still known to be there) and its
// robots directives.
FetchedHtmlFacts read_fetched_html(const core::FetchResult& fetch, const core::CrawlConfig& config,
                                   std::string_view page_url) {
  HtmlCuts cuts;
  std::string html = decode_html(body_within_limit(fetch, config, cuts), fetched_content_type(fetch)).text;
  cut_for_parsing(html, config, false, cuts);
  const HtmlDocument document = HtmlDocument::parse(html);
  return extract_fetched_html_facts(document.document(), fetch, config, page_url);
}

// The rendered document's links against the fetched HTML's: a link only the
// rendered one has is marked; one a script removed is kept, since crawlers
// queue the links of the HTML they fetch before they render anything. The
// page's link limit (0: none) holds for the kept ones too.
void merge_fetched_links(std::vector<core::Link> fetched, std::uint64_t limit, std::vector<core::Link>& links) {
  std::unordered_set<std::string> in_fetched;
  for (const core::Link& link : fetched) in_fetched.insert(link_identity(link));
  std::unordered_set<std::string> in_rendered;
  for (core::Link& link : links) {
    std::string identity = link_identity(link);
    link.in_rendered_only = !in_fetched.contains(identity);
    in_rendered.insert(std::move(identity));
  }
  for (core::Link& link : fetched) {
    if (limit != 0 && links.size() >= limit) break;
    if (in_rendered.insert(link_identity(link)).second) links.push_back(std::move(link));
  }
}

void parse_into(const core::FetchResult& fetch, const core::CrawlConfig& config, ParsedPage& parsed) {
  core::PageData& page = parsed.data;
  const std::string& page_url = fetch.final_url.empty() ? fetch.url : fetch.final_url;
  // Read before the rendered document is: one document tree at a time.
  std::optional<FetchedHtmlFacts> fetched;
  if (fetch.rendered_html) fetched = read_fetched_html(fetch, config, page_url);

  std::string html;
  std::optional<std::string> bom_charset;
  const std::optional<std::string_view> content_type = fetched_content_type(fetch);
  HtmlCuts cuts;
  if (fetch.rendered_html) {
    html = *fetch.rendered_html;
    page.html_len = html.size();
  } else {
    DecodedHtml decoded = decode_html(body_within_limit(fetch, config, cuts), content_type);
    page.html_len = fetch.body.size();
    if (decoded.from_bom) {
      bom_charset = core::text::ascii_lower(core::encoding_name(decoded.encoding));
    }
    html = std::move(decoded.text);
  }
  cut_for_parsing(html, config, fetch.rendered_html.has_value(), cuts);
  // The length the size cut left, not what the nesting cut left of it.
  if (cuts.size_before) {
    page.size_cut_at = cuts.size_kept;
    log_warning(fetch.url + ": " + std::to_string(*cuts.size_before) + " bytes of HTML, truncating to " +
                std::to_string(core::page_read_limit(config)));
  } else if (!fetch.rendered_html && core::cut_for_size(fetch) && !fetch.body.empty()) {
    // The fetcher stopped at the limit: the text is what it kept of the page.
    page.size_cut_at = cuts.size_kept;
  }
  if (cuts.nesting != std::string::npos) {
    page.nesting_cut_at = cuts.nesting;
    log_warning(fetch.url + ": nesting deeper than " + std::to_string(MAX_NESTING_DEPTH) +
                ", HTML cut");
  }
  const HeadBodyCount counts = count_head_and_body(html);
  page.head_count = counts.head;
  page.body_count = counts.body;
  page.has_head = counts.head != 0;

  std::optional<HtmlDocument> document(HtmlDocument::parse(html));
  const ExtractionOutcome outcome =
      extract_page_elements(document->document(), fetch, config, page_url, page);
  if (fetched) {
    merge_fetched_links(std::move(fetched->links), config.max_links_per_page, page.links);
    core::Directives standing = standing_directives(fetched->directives, page.directives);
    if (standing != page.directives) page.rendered_directives = std::exchange(page.directives, std::move(standing));
  }
  if (void (*hook)() = g_fault_hook.load()) hook();
  if (outcome.links_truncated) {
    log_warning(page_url + ": link list truncated at max_links_per_page=" +
                std::to_string(config.max_links_per_page));
  }
  if (outcome.meta_charset) {
    page.charset = outcome.meta_charset;
  } else if (auto from_type = content_type ? charset_from_content_type(*content_type)
                                           : std::nullopt) {
    page.charset = std::move(from_type);
  } else {
    page.charset = bom_charset;
  }

  const ContentSelectors include = parse_content_selectors(config.content_include_selectors);
  const ContentSelectors exclude = parse_content_selectors(config.content_exclude_selectors);
  VisibleText text = visible_text(document->document(), include, exclude, html.size());
  page.body_text_len = count_chars(text.full);
  std::string().swap(text.full);

  Warnings warnings;
  RuleWork work(rule_work_limit(html.size()), rule_time_limit(html.size()));
  page.custom_search = run_custom_searches(config, html, warnings, work);
  // The tree goes as soon as no CSS rule needs it: the XPath rules build
  // their own tree of the page, and the two are never held at once.
  page.custom_extraction =
      run_custom_extractors(config, document->document(), html, warnings, work, [&document] { document.reset(); });
  page.custom_rules_stopped = work.stopped();
  // Values past the cut were never read: every list of a cut page ends with
  // the mark, as a list that lost its later values does, and a search that
  // did not find its text has no verdict (the text may lie past the cut).
  if (page.size_cut_at) {
    std::unordered_map<std::string_view, const core::CustomSearch*> rule_of;
    for (const core::CustomSearch& s : config.custom_searches) rule_of[s.name] = &s;
    core::SearchOutcomes found;
    for (const auto& [name, met] : page.custom_search) {
      if (met == rule_of.at(name)->must_contain) found.insert_or_assign(name, met);
    }
    page.custom_search = std::move(found);
    ExtractionOutcomes marked;
    for (const auto& [name, values] : page.custom_extraction) {
      std::vector<std::string>& kept = marked.insert_or_assign(name, values);
      if (kept.empty() || kept.back() != core::kExtractionCutMark) kept.emplace_back(core::kExtractionCutMark);
    }
    page.custom_extraction = std::move(marked);
  }
  // The document and its HTML go before the text is segmented: a large
  // page's tree and its words are never held at once.
  document.reset();
  std::string().swap(html);

  auto segments = std::make_shared<const core::text::TextSegmentation>(core::text::segment_text(text.content));
  TextFigures figures = text_figures(*segments);
  page.word_count = figures.word_count;
  page.sentence_count = segments->sentences;
  page.content_hash = std::move(figures.content_hash);
  page.simhash = figures.simhash;
  page.text = std::move(text.content);
  // The room the HTML's size gave it, where the text took far less, is not
  // kept with the record.
  if (page.text.capacity() > page.text.size() + page.text.size() / 2) page.text.shrink_to_fit();
  page.link_spans = std::move(text.link_spans);
  page.text_segmentation.carry(std::move(segments));
  page.code_words = code_words(text.code, core::kMaxCodeWords);
  for (const std::string& warning : warnings) log_warning(fetch.url + ": " + warning);
}

}  // namespace

HeadBodyCount count_head_and_body(std::string_view html) {
  HeadBodyCount count;
  std::size_t p = 0;
  const std::size_t n = html.size();
  while ((p = html.find('<', p)) != std::string_view::npos) {
    if (html.compare(p, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", p + 4);
      if (end != std::string_view::npos) {
        p = end + 3;
        continue;
      }
    }
    bool skipped = false;
    for (std::string_view raw : {std::string_view("script"), std::string_view("style")}) {
      if (starts_with_ci(html, p + 1, raw) &&
          (p + 1 + raw.size() >= n || !is_word_byte(html[p + 1 + raw.size()]))) {
        if (p + 1 + raw.size() < n) {
          const std::size_t end = find_close(html, p + 1 + raw.size(), raw);
          if (end != std::string_view::npos) {
            p = end;
            skipped = true;
          }
        }
        break;
      }
    }
    if (skipped) continue;
    for (std::string_view tag : {std::string_view("head"), std::string_view("body")}) {
      const std::size_t after = p + 1 + tag.size();
      if (starts_with_ci(html, p + 1, tag) && after < n &&
          (is_regex_space(html[after]) || html[after] == '>' || html[after] == '/')) {
        ++(tag == "head" ? count.head : count.body);
        p = after;  // the match ends after the delimiter
        break;
      }
    }
    ++p;  // past the '<', or past the delimiter of a head or body tag
  }
  return count;
}

void set_parse_fault_hook_for_testing(void (*hook)()) { g_fault_hook = hook; }

ParsedPage parse_crawled_page(const core::FetchResult& fetch, const core::CrawlConfig& config) {
  ParsedPage parsed;
  try {
    parse_into(fetch, config, parsed);
  } catch (...) {
    log_error("parser panicked on " + fetch.url);
    ParsedPage fresh;
    fresh.data.html_len = fetch.rendered_html ? fetch.rendered_html->size() : fetch.body.size();
    return fresh;
  }
  return parsed;
}

core::PageData parse_page(const core::FetchResult& fetch, const core::CrawlConfig& config) {
  return parse_crawled_page(fetch, config).data;
}

}  // namespace quarnel::parse
