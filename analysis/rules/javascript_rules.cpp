// The JavaScript rendering rules: signals and content that exist only after
// scripts ran, or differ between the HTML the server sent and the rendered
// document; the retired AJAX crawling scheme; console errors.
#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "analysis/console_errors.h"
#include "analysis/fixed_patterns.h"
#include "analysis/redirect_chain.h"
#include "analysis/rules/onpage_pass.h"
#include "analysis/text_functions.h"
#include "core/config/page_read_limit.h"
#include "core/text/ascii.h"
#include "parse/charset.h"
#include "parse/link_collector.h"

namespace quarnel::analysis {
namespace {

using core::text::ascii_lower;

// What the HTML from the server says, read with the fixed patterns.
struct RawHeadFacts {
  std::vector<std::string> robots_tokens;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> h1;
  std::optional<std::string> canonical;
  std::uint64_t word_count = 0;
};

std::optional<std::string> first_element_text(std::string_view raw, const re2::RE2& pattern) {
  re2::StringPiece inner;
  if (!re2::RE2::PartialMatch(re2::StringPiece(raw.data(), raw.size()), pattern, &inner)) {
    return std::nullopt;
  }
  std::string text = html_to_text(std::string_view(inner.data(), inner.size()));
  if (text.empty()) return std::nullopt;
  return text;
}

using Attributes = std::map<std::string, std::string, std::less<>>;

// The attributes of one tag; a name given twice keeps its first value.
Attributes tag_attributes(std::string_view tag) {
  Attributes out;
  re2::StringPiece name;
  re2::StringPiece double_quoted;
  re2::StringPiece single_quoted;
  re2::StringPiece bare;
  re2::StringPiece rest(tag.data(), tag.size());
  while (re2::RE2::FindAndConsume(&rest, patterns::tag_attribute(), &name, &double_quoted,
                                  &single_quoted, &bare)) {
    // A group that took no part has no data at all.
    const re2::StringPiece value = double_quoted.data() != nullptr   ? double_quoted
                                   : single_quoted.data() != nullptr ? single_quoted
                                                                     : bare;
    out.emplace(ascii_lower(std::string_view(name.data(), name.size())),
                std::string(value.data(), value.size()));
  }
  return out;
}

std::string attribute(const Attributes& attributes, std::string_view name) {
  const auto it = attributes.find(name);
  return it == attributes.end() ? std::string() : it->second;
}

void read_robots_tokens(std::string_view content, std::vector<std::string>& tokens) {
  const std::string text = collapse_whitespace(ascii_lower(content));
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t comma = std::min(text.find(',', pos), text.size());
    tokens.emplace_back(trim(std::string_view(text).substr(pos, comma - pos)));
    pos = comma + 1;
  }
}

void read_head_tag(std::string_view tag, RawHeadFacts& facts) {
  const Attributes attributes = tag_attributes(tag);
  if (core::text::ascii_iequals(tag.substr(0, 5), "<meta")) {
    const std::string name = ascii_lower(attribute(attributes, "name"));
    const std::string content(trim(decode_basic_entities(attribute(attributes, "content"))));
    if (name == "robots" || name == "googlebot") {
      read_robots_tokens(content, facts.robots_tokens);
    } else if (name == "description" && !content.empty() && !facts.description) {
      facts.description = content;
    }
    return;
  }
  if (facts.canonical) return;
  const std::string rel = ascii_lower(attribute(attributes, "rel"));
  const auto tokens = split_white_space(rel);
  if (std::find(tokens.begin(), tokens.end(), "canonical") == tokens.end()) return;
  const std::string href(trim(attribute(attributes, "href")));
  if (!href.empty()) facts.canonical = href;
}

void read_head_tags(std::string_view raw, RawHeadFacts& facts) {
  const re2::StringPiece text(raw.data(), raw.size());
  re2::StringPiece match;
  std::size_t pos = 0;
  while (pos <= raw.size() &&
         patterns::meta_or_link().Match(text, pos, raw.size(), re2::RE2::UNANCHORED, &match, 1)) {
    read_head_tag(std::string_view(match.data(), match.size()), facts);
    pos = static_cast<std::size_t>(match.data() - raw.data()) + std::max<std::size_t>(match.size(), 1);
  }
}

RawHeadFacts raw_head_facts(std::string_view raw) {
  RawHeadFacts facts;
  facts.title = first_element_text(raw, patterns::raw_title());
  facts.h1 = first_element_text(raw, patterns::raw_h1());
  read_head_tags(raw, facts);
  facts.word_count = count_words(html_to_text(raw));
  return facts;
}

// The body as the server sent it, as far as the crawl reads a page (its
// bytes to the page read limit, as the parser reads them), read as text on
// first use with the charset the parser chooses for a page it reads
// unrendered (header, BOM, meta, default): a windows-1252 or Shift_JIS page
// read as UTF-8 would differ from its rendered self in every non-ASCII title.
class RawDocument {
 public:
  RawDocument(const core::FetchResult& fetch, std::uint64_t read_limit)
      : fetch_(fetch),
        bytes_(core::within_read_limit(
            std::string_view(reinterpret_cast<const char*>(fetch.body.data()), fetch.body.size()), read_limit)) {}
  std::string_view bytes() const { return bytes_; }
  const std::string& text() const {
    if (!text_) text_ = parse::decode_html(bytes_, parse::fetched_content_type(fetch_)).text;
    return *text_;
  }

 private:
  const core::FetchResult& fetch_;
  std::string_view bytes_;
  mutable std::optional<std::string> text_;
};

// What every rule but the first three compares.
struct RenderFacts {
  const core::PageData& data;
  RawHeadFacts raw;
  std::uint64_t rendered_words = 0;
  // The raw canonical as the parser resolves a canonical href (the rendered
  // ones are resolved): "/a" and "https://shop.test/a" name one page.
  std::optional<std::string> raw_canonical_url;
};

// The raw canonical resolved by the parser's own rule: against the page
// URL, normalised, or as written when it does not resolve.
std::optional<std::string> resolved_canonical(const RawHeadFacts& raw, const RuleContext& context) {
  if (!raw.canonical) return std::nullopt;
  const core::FetchResult& fetch = context.page.fetch;
  const std::string& page_url = !fetch.final_url.empty() ? fetch.final_url
                                : !fetch.url.empty()     ? fetch.url
                                                         : context.page.url;
  return parse::resolve_or_raw(parse::new_link_collector(page_url, context.config), *raw.canonical);
}

// Added by scripts: the first non-blank rendered value without a raw one;
// changed by scripts: a raw value that differs.
Verdict only_in_rendered(const std::optional<std::string>& raw, const std::vector<std::string>& rendered) {
  const auto value = first_non_blank(rendered);
  if (!value || raw) return pass();
  return raise(std::string(*value));
}

Verdict updated_by_js(const std::optional<std::string>& raw, const std::vector<std::string>& rendered) {
  const auto value = first_non_blank(rendered);
  if (!value || !raw || same_text(*raw, *value)) return pass();
  return raise(*raw + " -> " + std::string(*value));
}

bool has_token(const std::vector<std::string>& tokens, std::string_view a, std::string_view b) {
  return std::any_of(tokens.begin(), tokens.end(), [&](const std::string& t) { return t == a || t == b; });
}

const core::Directives& rendered_directives(const core::PageData& data) {
  return data.rendered_directives ? *data.rendered_directives : data.directives;
}

constexpr Rule<RenderFacts> kRenderRules[] = {
    {"javascript.contains_js_content",
     [](const RenderFacts& f) {
       const std::uint64_t w = f.raw.word_count;
       const std::uint64_t r = f.rendered_words;
       if (r < w + 10 || !(static_cast<double>(r) > static_cast<double>(w) * 1.1)) return pass();
       return raise(fmt::format("{} raw words, {} rendered words", w, r));
     }},
    // Against what the rendered document says, not the directives that stand.
    {"javascript.noindex_only_in_original",
     [](const RenderFacts& f) {
       return raise_if(has_token(f.raw.robots_tokens, "noindex", "none") && !rendered_directives(f.data).noindex);
     }},
    {"javascript.nofollow_only_in_original",
     [](const RenderFacts& f) {
       return raise_if(has_token(f.raw.robots_tokens, "nofollow", "none") && !rendered_directives(f.data).nofollow);
     }},
    {"javascript.canonical_only_in_rendered",
     [](const RenderFacts& f) { return only_in_rendered(f.raw.canonical, f.data.canonicals); }},
    {"javascript.canonical_mismatch",
     [](const RenderFacts& f) {
       const auto rendered = first_non_blank(f.data.canonicals);
       if (!rendered || !f.raw_canonical_url) return pass();
       if (strip_fragment(*f.raw_canonical_url) == strip_fragment(*rendered)) return pass();
       return raise(*f.raw.canonical + " -> " + std::string(*rendered));
     }},
    {"javascript.title_only_in_rendered",
     [](const RenderFacts& f) { return only_in_rendered(f.raw.title, f.data.titles); }},
    {"javascript.title_updated_by_js",
     [](const RenderFacts& f) { return updated_by_js(f.raw.title, f.data.titles); }},
    {"javascript.description_only_in_rendered",
     [](const RenderFacts& f) { return only_in_rendered(f.raw.description, f.data.meta_descriptions); }},
    {"javascript.description_updated_by_js",
     [](const RenderFacts& f) { return updated_by_js(f.raw.description, f.data.meta_descriptions); }},
    {"javascript.h1_only_in_rendered",
     [](const RenderFacts& f) { return only_in_rendered(f.raw.h1, f.data.h1); }},
    {"javascript.h1_updated_by_js", [](const RenderFacts& f) { return updated_by_js(f.raw.h1, f.data.h1); }},
};

struct PageScriptFacts {
  const RuleContext& context;
  const core::PageData& data;
  const RawDocument& raw;
};

constexpr Rule<PageScriptFacts> kScriptRules[] = {
    {"javascript.old_ajax_crawling",
     [](const PageScriptFacts& f) {
       const std::string& url = f.context.page.url;
       if (url.find("#!") != std::string::npos || url.find("_escaped_fragment_") != std::string::npos) {
         return raise();
       }
       // Looked for in the text: a trail byte of Shift_JIS or GBK can spell
       // it without meaning it, and UTF-16 hides it from the bytes. Every
       // other charset writes these ASCII characters as these bytes, so the
       // bytes rule out most pages before anything is decoded.
       constexpr std::string_view kFragment = "name=\"fragment\"";
       if (f.raw.bytes().find(kFragment) == std::string_view::npos &&
           !parse::fetched_body_is_utf16(f.context.page.fetch)) {
         return pass();
       }
       return raise_if(f.raw.text().find(kFragment) != std::string::npos);
     }},
    {"javascript.pages_with_js_errors",
     [](const PageScriptFacts& f) {
       std::vector<std::string_view> errors;
       for (const std::string& line : f.context.page.fetch.console_log) {
         if (is_console_error_line(line)) errors.push_back(line);
       }
       return raise_list(errors);
     }},
    {"javascript.contains_js_links",
     [](const PageScriptFacts& f) {
       return raise_if(std::any_of(f.data.links.begin(), f.data.links.end(), [](const core::Link& l) {
         return l.kind == core::LinkKind::hyperlink && l.in_rendered_only;
       }));
     }},
};

}  // namespace

void check_javascript_rules(RuleContext& context, const core::PageData& data) {
  const core::FetchResult& fetch = context.page.fetch;
  // Both documents as far as the page's parse read them.
  const std::uint64_t read_limit = core::page_read_limit(context.config);
  const RawDocument raw(fetch, read_limit);
  run_rules<PageScriptFacts>(context, PageScriptFacts{context, data, raw}, kScriptRules);
  if (!fetch.rendered_html || fetch.body.empty()) return;
  const std::string_view rendered = core::within_read_limit(*fetch.rendered_html, read_limit);
  RenderFacts facts{data, raw_head_facts(raw.text()), count_words(html_to_text(rendered)), {}};
  facts.raw_canonical_url = resolved_canonical(facts.raw, context);
  run_rules<RenderFacts>(context, facts, kRenderRules);
}

}  // namespace quarnel::analysis
