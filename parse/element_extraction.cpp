/*
 * Turns a parsed HTML tree and its response headers into the page's record: titles, headings, meta
 * data, forms, structured data, directives and links. A pass first walks the tree to settle the
 * base URL and the fragment targets, then walks it again to handle each HTML element, then reads
 * the headers. Links gather in the collector and move to the page at the end, so a pass object
 * serves one run. One entry point fills the caller's page; the other runs the same pass in
 * links-only mode on a scratch page and hands back links and directives.
 */
#include "parse/element_extraction.h"

#include <re2/re2.h>

#include <unordered_set>

#include "core/json/json.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "parse/charset.h"
#include "parse/dom.h"
#include "parse/link_collector.h"
#include "parse/media_refs.h"
#include "parse/noscript_links.h"
#include "parse/robots_directives.h"
#include "parse/structured_data.h"

namespace quarnel::parse {
namespace {

using core::text::ascii_lower;
using core::text::collapse_white_space;
using core::text::trim_white_space;

// Compiled once, on first use, and shared by later calls. It matches anywhere in the value:
// text/html; charset=ISO-8859-1 captures ISO-8859-1.
const re2::RE2& content_type_charset_pattern() {
  static const re2::RE2 pattern(R"((?i)charset\s*=\s*([A-Za-z0-9_:.\-]+))");
  return pattern;
}

// Folds ASCII letters only, so header names match in whatever case the server sent them; other
// bytes must be equal.
bool equals_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Absent and blank stay apart: no attribute gives nullopt, while name=' ' gives an empty string.
std::optional<std::string> lowered_trimmed(const GumboNode* element, const char* name) {
  const auto v = attribute(element, name);
  if (!v) return std::nullopt;
  return ascii_lower(trim_white_space(*v));
}

// Text wins; only a heading without text falls back to the alt of its first img. If that img has
// no alt the result is empty, even when a later one has it.
std::string heading_text(const GumboNode* heading) {
  std::string text = element_text(heading);
  if (!text.empty()) return text;
  if (const GumboNode* img = first_descendant(heading, GUMBO_TAG_IMG)) {
    if (const auto alt = attribute(img, "alt")) return collapse_white_space(*alt);
  }
  return {};
}

// A robots or googlebot meta element's directives.
void robots_meta(const GumboNode* e, core::Directives& directives) {
  const auto name = lowered_trimmed(e, "name");
  if (!name || (*name != "robots" && *name != "googlebot")) return;
  const auto content = attribute(e, "content");
  apply_meta_robots(directives, content ? collapse_white_space(*content) : std::string(),
                    !has_ancestor(e, GUMBO_TAG_HEAD));
}

class Pass {
 public:
  // With `links_only`, only what records links and robots directives runs,
  // and no limit refuses a link.
  Pass(const core::FetchResult& fetch, const core::CrawlConfig& config, std::string_view page_url,
       core::PageData& page, bool links_only = false)
      : fetch_(fetch), config_(config), page_(page),
        collector_(new_link_collector(page_url, config)), links_only_(links_only) {
    if (links_only_) collector_.limit = 0;
    collector_.encoding = fetched_body_encoding(fetch);
  }

  ExtractionOutcome run(const GumboNode* document);

 private:
  void element(const GumboNode* e);
  void meta(const GumboNode* e);
  void json_ld(const GumboNode* e);
  void form(const GumboNode* e);
  void html_element(const GumboNode* e);
  void in_page_anchor(const GumboNode* e);
  void link_element(const GumboNode* e);

  // References to the caller's objects: fetch, config and page must outlive the pass.
  const core::FetchResult& fetch_;
  const core::CrawlConfig& config_;
  core::PageData& page_;
  LinkCollector collector_;
  ExtractionOutcome outcome_;
  // The ids and a names a #fragment can point at, filled by the first walk and read by
  // in_page_anchor in the second.
  std::unordered_set<std::string_view> targets_;  // views into the tree
  int json_ld_blocks_ = 0;
  const bool links_only_;
};

// Order matters: the base must be known before a link is resolved and the targets before a
// fragment is looked up, though both may stand later in the document than the link; hence two
// walks.
ExtractionOutcome Pass::run(const GumboNode* document) {
  page_.unnamed_links = 0;
  // The first base with a non-empty href, and the fragment targets.
  bool base_seen = false;
  walk_pre_order(document, [&](const GumboNode* n) {
    if (!is_html_element(n)) return;
    const GumboTag tag = n->v.element.tag;
    if (!base_seen && tag == GUMBO_TAG_BASE) {
      if (const auto href = attribute(n, "href"); href && !trim_white_space(*href).empty()) {
        set_base_href(collector_, *href);
        base_seen = true;
      }
    }
    if (links_only_) return;
    if (const auto id = attribute(n, "id")) targets_.emplace(*id);
    if (tag == GUMBO_TAG_A) {
      if (const auto name = attribute(n, "name")) targets_.emplace(*name);
    }
  });
  walk_pre_order(document, [&](const GumboNode* n) {
    if (is_html_element(n)) element(n);
  });
  // Headers come after the elements, so their links end up behind the document's in page_.links.
  for (const auto& [name, value] : fetch_.headers) {
    if (equals_ci(name, "link")) {
      apply_link_header(value, page_, collector_);
    } else if (equals_ci(name, "refresh")) {
      record_refresh(value, page_, collector_, nullptr);
    } else if (equals_ci(name, "x-robots-tag")) {
      apply_x_robots_tag(page_.directives, value, config_.robots_user_agent);
    }
  }
  // Moving empties the collector, so this waits until the headers have added theirs.
  page_.links = std::move(collector_.links);
  outcome_.links_truncated = collector_.truncated;
  return outcome_;
}

void Pass::element(const GumboNode* e) {
  // One look at the attributes for the three that any element may carry.
  std::optional<std::string_view> style, itemtype, type_of;
  const GumboVector& attrs = e->v.element.attributes;
  for (unsigned i = 0; i < attrs.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
    const std::string_view name = a->name;
    // Names compare exactly because the tokenizer has lowered them; the first of equal names is
    // kept.
    if (name == "style" && !style) style = a->value;
    if (name == "itemtype" && !itemtype) itemtype = a->value;
    if (name == "typeof" && !type_of) type_of = a->value;
  }
  // A cheap test that spares other style values the CSS scan. It knows two spellings, so a
  // mixed-case Url( is passed over.
  if (style && (style->find("url(") != std::string_view::npos ||
                style->find("URL(") != std::string_view::npos)) {
    extract_css_backgrounds(*style, e, page_, collector_);
  }
  // Links first, in the order of the rules; the rest of the page after.
  link_element(e);
  if (links_only_) {
    if (e->v.element.tag == GUMBO_TAG_META) robots_meta(e, page_.directives);
    return;
  }
  if (itemtype) {
    // itemtype may hold several types. The full token goes to microdata_types and its short name
    // to types, which JSON-LD and RDFa share; push_unique keeps one entry for Product however many
    // sources name it.
    for (const std::string& token : attribute_tokens(*itemtype, false)) {
      push_unique(page_.structured.microdata_types, token);
      push_unique(page_.structured.types, short_type_name(token));
    }
  }
  if (type_of) {
    for (const std::string& token : attribute_tokens(*type_of, false)) {
      push_unique(page_.structured.rdfa_types, token);
      push_unique(page_.structured.types, short_type_name(token));
    }
  }
  switch (e->v.element.tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_AREA:
      in_page_anchor(e);
      break;
    case GUMBO_TAG_H1:
      // An empty heading is recorded too, as an empty string, so the list has one entry per h1.
      page_.h1.push_back(heading_text(e));
      break;
    case GUMBO_TAG_H2:
      page_.h2.push_back(heading_text(e));
      break;
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
      ++page_.lists;
      break;
    case GUMBO_TAG_TABLE:
      ++page_.tables;
      break;
    case GUMBO_TAG_HTML:
      html_element(e);
      break;
    case GUMBO_TAG_META:
      meta(e);
      break;
    case GUMBO_TAG_FORM:
      form(e);
      break;
    case GUMBO_TAG_TITLE:
      page_.titles.push_back(element_text(e));
      if (!has_ancestor(e, GUMBO_TAG_HEAD)) page_.elements_outside_head.push_back("title");
      break;
    case GUMBO_TAG_SCRIPT:
      if (has_attribute(e, "src")) break;  // a link
      // A substring test, so a type with parameters after ld+json passes as well.
      if (const auto type = attribute(e, "type"); type && ascii_lower(*type).find("ld+json") != std::string::npos) {
        json_ld(e);
      }
      break;
    default:
      break;
  }
}

// Every rule that records a link of an element.
void Pass::link_element(const GumboNode* e) {
  switch (e->v.element.tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_AREA: extract_hyperlink(e, page_, collector_); break;
    case GUMBO_TAG_IMG: extract_image(e, page_, collector_); break;
    case GUMBO_TAG_NOSCRIPT: extract_noscript_links(e, page_, collector_); break;
    case GUMBO_TAG_LINK: extract_link_element(e, page_, collector_); break;
    case GUMBO_TAG_META: {
      const auto equiv = attribute(e, "http-equiv");
      const auto content = attribute(e, "content");
      if (equiv && content && equals_ci(trim_white_space(*equiv), "refresh")) {
        record_refresh(*content, page_, collector_, e);
      }
      break;
    }
    case GUMBO_TAG_SCRIPT:
      if (has_attribute(e, "src")) extract_media(e, collector_);
      break;
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_INPUT: extract_media(e, collector_); break;
    default: break;
  }
}

void Pass::in_page_anchor(const GumboNode* e) {
  const auto href = attribute(e, "href");
  if (!href) return;
  const std::string_view h = trim_white_space(*href);
  // A lone # is too short to name a target. For #faq the lookup is faq, compared byte for byte
  // with the ids and names.
  if (h.size() >= 2 && h.front() == '#' && targets_.count(h.substr(1)) != 0) {
    ++page_.toc_links;
  }
}

void Pass::html_element(const GumboNode* e) {
  // A present lang decides even when blank: lang='' with xml:lang=fr leaves page_.lang untouched,
  // since xml:lang is read only if lang is absent.
  if (const auto lang = attribute(e, "lang")) {
    const std::string_view v = trim_white_space(*lang);
    if (!v.empty()) page_.lang = std::string(v);
  } else if (const auto xml_lang = attribute(e, "xml:lang")) {
    const std::string_view v = trim_white_space(*xml_lang);
    if (!v.empty()) page_.lang = std::string(v);
  }
  if (has_attribute(e, "amp") || has_attribute(e, "\u26A1") || has_attribute(e, "amp4ads")) {
    page_.is_amp = true;
  }
}

// One element may serve several purposes at once, so the name, property, http-equiv and charset
// parts are checked one after another, not as alternatives. A refresh is only checked for its
// place here: link_element has already recorded it.
void Pass::meta(const GumboNode* e) {
  const auto raw_content = attribute(e, "content");
  const std::string content = raw_content ? collapse_white_space(*raw_content) : std::string();
  const auto name = lowered_trimmed(e, "name");
  const auto property = lowered_trimmed(e, "property");
  const auto equiv = lowered_trimmed(e, "http-equiv");
  const auto charset = attribute(e, "charset");
  // The first declaration in document order wins, whether it comes from charset or from the
  // content-type form below.
  if (charset && !outcome_.meta_charset) {
    outcome_.meta_charset = ascii_lower(trim_white_space(*charset));
  }
  const bool outside_head = !has_ancestor(e, GUMBO_TAG_HEAD);
  if (name) {
    if (*name == "description") {
      page_.meta_descriptions.push_back(content);
    } else if (*name == "keywords") {
      page_.meta_keywords.push_back(content);
    } else if (*name == "viewport") {
      if (!page_.viewport) page_.viewport = content;
    } else if (*name == "robots" || *name == "googlebot") {
      // Shared with links-only mode, which calls robots_meta without coming through here.
      robots_meta(e, page_.directives);
    }
  }
  // The og: and twitter: keys are accepted under name and under property, so both are tried. The
  // first value for a key stays, even an empty one; the article times instead skip empty values
  // and wait for a filled one.
  for (const auto* key : {&name, &property}) {
    if (!*key) continue;
    const std::string& k = **key;
    if (k.starts_with("og:")) {
      if (page_.og.find(k) == nullptr) page_.og.insert_or_assign(k, content);
    } else if (k.starts_with("twitter:")) {
      if (page_.twitter.find(k) == nullptr) page_.twitter.insert_or_assign(k, content);
    } else if (k == "article:modified_time") {
      if (!content.empty() && !page_.article_modified) page_.article_modified = content;
    } else if (k == "article:published_time") {
      if (!content.empty() && !page_.article_published) page_.article_published = content;
    }
  }
  if (equiv && *equiv == "content-type") {
    std::string found;
    if (re2::RE2::PartialMatch(content, content_type_charset_pattern(), &found) &&
        !outcome_.meta_charset) {
      outcome_.meta_charset = ascii_lower(found);
    }
  }
  // Only the kinds listed here are reported when outside the head; an og: property in the body is
  // not.
  const bool head_bound =
      (name && (*name == "description" || *name == "keywords" || *name == "viewport" ||
                *name == "robots" || *name == "googlebot")) ||
      charset || (equiv && (*equiv == "refresh" || *equiv == "content-type"));
  if (head_bound && outside_head) {
    if (name) {
      page_.elements_outside_head.push_back("meta[name=" + *name + "]");
    } else if (equiv) {
      page_.elements_outside_head.push_back("meta[http-equiv=" + *equiv + "]");
    } else {
      page_.elements_outside_head.push_back("meta[charset]");
    }
  }
}

void Pass::json_ld(const GumboNode* e) {
  // Counted before the early exit below, so the numbers in error messages are 1-based positions
  // among the JSON-LD blocks handled.
  const int block = ++json_ld_blocks_;
  const std::string raw = collect_text(e);
  const std::string_view trimmed = trim_white_space(raw);
  auto error = [&](std::string_view message) {
    page_.structured.parse_errors.push_back("JSON-LD block " + std::to_string(block) + ": " +
                                            std::string(message));
  };
  // A block the page's cut at its size broke off (its script runs to the
  // end of the text read) is no broken JSON of the site's: it is kept as
  // cut, and not read.
  if (page_.size_cut_at && e->v.element.original_end_tag.length == 0) {
    page_.structured.json_ld.push_back(std::string(trimmed) + std::string(core::kExtractionCutMark));
    return;
  }
  if (trimmed.empty()) {
    error(kEmptyJsonLdBlock);
  } else {
    // Cleaning affects only what is parsed; the text stored at the end is the trimmed original,
    // wrappers included.
    auto parsed = core::json::parse(clean_json_ld(trimmed));
    if (!parsed) {
      error(parsed.error().to_string());
    } else {
      for (const std::string& type : collect_json_ld_types(*parsed)) {
        push_unique(page_.structured.types, type);
      }
    }
  }
  // Reached on success and on error alike, so each block leaves one entry in json_ld.
  page_.structured.json_ld.emplace_back(trimmed);
}

// A missing or blank action or method leaves the FormInfo default in place, and the form is
// recorded all the same.
void Pass::form(const GumboNode* e) {
  core::FormInfo info;
  if (const auto action = attribute(e, "action")) {
    const std::string_view a = trim_white_space(*action);
    if (!a.empty()) info.action = resolve_or_raw(collector_, a);
  }
  if (const auto method = attribute(e, "method")) {
    const std::string m = ascii_lower(trim_white_space(*method));
    if (!m.empty()) info.method = m;
  }
  page_.forms.push_back(std::move(info));
}

}  // namespace

// If the body was cut, page.size_cut_at must be set before the call, since json_ld reads it to
// tell a cut block from a broken one.
ExtractionOutcome extract_page_elements(const GumboNode* document,
                                        const core::FetchResult& fetch,
                                        const core::CrawlConfig& config,
                                        std::string_view page_url, core::PageData& page) {
  Pass pass(fetch, config, page_url, page);
  return pass.run(document);
}

FetchedHtmlFacts extract_fetched_html_facts(const GumboNode* document, const core::FetchResult& fetch,
                                            const core::CrawlConfig& config, std::string_view page_url) {
  // Takes what the pass writes to a page; only links and directives leave it, by move, once the
  // run is over.
  core::PageData scratch;
  Pass pass(fetch, config, page_url, scratch, true);
  (void)pass.run(document);
  return {std::move(scratch.links), std::move(scratch.directives)};
}

}  // namespace quarnel::parse
