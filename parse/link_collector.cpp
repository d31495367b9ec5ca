/*
 * Turns the links a page declares, in a and area elements, link elements, Link headers and
 * refreshes, into records on a LinkCollector, and fills the matching PageData fields on the way.
 * The extract, record and apply functions read attributes or header text and hand an href to
 * add_link, which resolves it against the collector's base, applies the link limit and appends the
 * record. The base has to be settled before links are added, because earlier records are not
 * resolved again. add_link hands back the URL even when the limit refuses the record, so page
 * fields such as canonicals keep filling after links has stopped growing.
 */
#include "parse/link_collector.h"

#include <algorithm>
#include <array>

#include "core/config/normalize_url.h"
#include "core/url/query_encoding.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "parse/dom.h"
#include "parse/media_refs.h"

namespace quarnel::parse {
namespace {

using core::LinkKind;
using core::LinkPosition;
using core::text::ascii_lower;
using core::text::trim_white_space;

// Vertical tab is not in the set, which is HTML's own list of ASCII white space and narrower than
// std::isspace.
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Returns a view into the caller's text, so that text must outlive the result. Input of nothing
// but white space gives an empty view.
std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// Matches a whole class token or id, never a part of one: "site-nav" gives nav, "site-nav-item"
// gives nothing. The table is in lower case, so callers must lower-case the value first.
std::optional<LinkPosition> vocabulary_position(std::string_view value) {
  struct Entry {
    std::string_view word;
    LinkPosition position;
  };
  static constexpr std::array<Entry, 14> kWords = {{
      {"footer", LinkPosition::footer},
      {"site-footer", LinkPosition::footer},
      {"page-footer", LinkPosition::footer},
      {"header", LinkPosition::header},
      {"site-header", LinkPosition::header},
      {"page-header", LinkPosition::header},
      {"nav", LinkPosition::nav},
      {"navbar", LinkPosition::nav},
      {"navigation", LinkPosition::nav},
      {"main-nav", LinkPosition::nav},
      {"main-navigation", LinkPosition::nav},
      {"site-nav", LinkPosition::nav},
      {"sidebar", LinkPosition::aside},
      {"site-sidebar", LinkPosition::aside},
  }};
  for (const Entry& e : kWords) {
    if (e.word == value) return e.position;
  }
  return std::nullopt;
}

// The whole trimmed value is compared, so a list such as "navigation banner" matches nothing and
// the caller goes on to the element's tag.
std::optional<LinkPosition> role_position(std::string_view role) {
  const std::string r = ascii_lower(trim_white_space(role));
  if (r == "navigation") return LinkPosition::nav;
  if (r == "banner") return LinkPosition::header;
  if (r == "main") return LinkPosition::content;
  if (r == "contentinfo") return LinkPosition::footer;
  if (r == "complementary") return LinkPosition::aside;
  return std::nullopt;
}

// Looks at ancestors only, not at the node itself. position_from uses it to tell a page's header
// or footer from one that belongs to an article or section.
bool inside_sectioning(const GumboNode* node) {
  for (const GumboNode* p = node->parent; p != nullptr; p = p->parent) {
    switch (tag_of(p)) {
      case GUMBO_TAG_ARTICLE:
      case GUMBO_TAG_ASIDE:
      case GUMBO_TAG_MAIN:
      case GUMBO_TAG_NAV:
      case GUMBO_TAG_SECTION:
        return true;
      default:
        break;
    }
  }
  return false;
}

// The comparison is exact, so tokens must already be lower-cased, as attribute_tokens does when
// asked.
bool has_token(const std::vector<std::string>& tokens, std::string_view word) {
  return std::find(tokens.begin(), tokens.end(), word) != tokens.end();
}

std::string joined(const std::vector<std::string>& tokens) {
  std::string out;
  for (const std::string& t : tokens) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

// Keeps a missing alt (nothing) apart from an empty or blank one (an empty string).
std::optional<std::string> trimmed_alt(const GumboNode* element) {
  const auto alt = attribute(element, "alt");
  if (!alt) return std::nullopt;
  return std::string(trim_white_space(*alt));
}

// Relative unless written with a scheme: file:///docs/os.html is absolute
// (if wrong for other reasons), //cdn.test/p and /p are relative.
bool is_relative_canonical(std::string_view href) {
  const std::string lowered = ascii_lower(trim_white_space(href));
  if (lowered.starts_with("http://") || lowered.starts_with("https://")) return false;
  return core::classify_path_type(href) != core::PathType::absolute;
}

// `unique` suppresses repeats in page.canonicals: the Link header passes true, link elements pass
// false. Two equal link elements thus leave two entries, while a header repeating a known
// canonical adds none. The link itself is recorded either way.
void add_canonical(std::string_view href, const GumboNode* element,
                   std::optional<std::string_view> rel, bool unique, core::PageData& page,
                   LinkCollector& collector) {
  // Raised before resolving, since the resolved URL no longer shows how the href was written. One
  // relative canonical is enough to mark the page.
  if (is_relative_canonical(href)) page.canonical_relative = true;
  const auto url = add_link(collector, LinkKind::canonical, href, element, {}, std::nullopt, rel,
                            false, std::nullopt);
  // A canonical that does not resolve is kept as written, so that the page still shows it declared
  // one.
  std::string entry = url ? *url : std::string(href);
  if (unique && std::find(page.canonicals.begin(), page.canonicals.end(), entry) !=
                    page.canonicals.end()) {
    return;
  }
  page.canonicals.push_back(std::move(entry));
}

void add_amp(std::string_view href, const GumboNode* element, std::optional<std::string_view> rel,
             core::PageData& page, LinkCollector& collector) {
  const auto url =
      add_link(collector, LinkKind::amp, href, element, {}, std::nullopt, rel, false, std::nullopt);
  // The first AMP URL that resolves wins; later ones still become links but do not replace it.
  if (url && !page.amp_html_url) page.amp_html_url = *url;
}

}  // namespace

std::vector<std::string> attribute_tokens(std::string_view value, bool lower) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < value.size()) {
    while (p < value.size() && is_ascii_space(value[p])) ++p;
    const std::size_t start = p;
    while (p < value.size() && !is_ascii_space(value[p])) ++p;
    // Trailing white space leads to one last pass that finds no token; this test keeps an empty
    // string out. " Nav  main " in lower case gives "nav" and "main".
    if (p > start) {
      out.emplace_back(value.substr(start, p - start));
      if (lower) out.back() = ascii_lower(out.back());
    }
  }
  return out;
}

namespace {

// The only place that writes base_text and base_url, which must describe the same base. The text
// is stored untrimmed, so resolve_href trims it again before use.
void set_base_text(LinkCollector& collector, std::string base_text) {
  collector.base_text = std::move(base_text);
  auto parsed = core::Url::parse(core::text::trim_white_space(collector.base_text));
  if (parsed) {
    collector.base_url = std::move(*parsed);
  } else {
    // Dropping the old base matters: otherwise links would resolve against a URL that no longer
    // matches base_text.
    collector.base_url.reset();
  }
}

}  // namespace

// The collector keeps a pointer to `config`, not a copy, so the configuration must outlive it. The
// page URL serves as base until set_base_href replaces it, while page_url stays the source of the
// links.
LinkCollector new_link_collector(std::string_view page_url, const core::CrawlConfig& config) {
  LinkCollector c;
  set_base_text(c, std::string(page_url));
  c.page_url = std::string(page_url);
  c.config = &config;
  c.limit = config.max_links_per_page;
  return c;
}

void set_base_href(LinkCollector& collector, std::string_view href) {
  if (auto url = resolve_href(collector, href)) set_base_text(collector, std::move(*url));
}

std::optional<std::string> resolve_href(const LinkCollector& collector, std::string_view href) {
  const std::string_view trimmed = trim_ascii(href);
  // A fragment alone points back into the same document, so it is no link; this also covers a bare
  // "#".
  if (trimmed.empty() || trimmed.front() == '#') return std::nullopt;
  if (!collector.base_url) return std::nullopt;
  // The query is put into the document's encoding before normalising, because it depends on
  // collector.encoding, which must therefore be set before links are added.
  const std::string named = core::with_query_in_document_encoding(trimmed, collector.encoding);
  auto result = core::normalize_url_with_rules(
      *collector.base_url, core::text::trim_white_space(collector.base_text), named,
      *collector.config);
  // The result has two layers, and an empty one at either level means there is no URL.
  if (!result || !*result) return std::nullopt;
  return std::move(*result);
}

// The fallback is the text exactly as given, not trimmed, so a caller cannot tell from the result
// whether it resolved.
std::string resolve_or_raw(const LinkCollector& collector, std::string_view text) {
  if (auto url = resolve_href(collector, text)) return std::move(*url);
  return std::string(text);
}

std::optional<std::string> add_link(LinkCollector& collector, LinkKind kind,
                                    std::string_view raw_href, const GumboNode* element,
                                    std::string anchor, std::optional<std::string> alt,
                                    std::optional<std::string_view> rel, bool nofollow,
                                    std::optional<std::string_view> target) {
  // Resolving comes before the limit, so an href that gives no URL neither uses up room nor marks
  // the collector as truncated.
  std::optional<std::string> url = resolve_href(collector, raw_href);
  if (!url) return std::nullopt;
  // With a limit of 2 and two links stored, a third href sets truncated and returns its URL, and
  // links stays at two. A limit of 0 switches the test off.
  if (collector.limit != 0 && collector.links.size() >= collector.limit) {
    collector.truncated = true;
    return url;
  }
  core::Link link;
  link.from = collector.page_url;
  link.to = *url;
  link.kind = kind;
  link.anchor = std::move(anchor);
  link.alt = std::move(alt);
  link.nofollow = nofollow;
  // Links from HTTP headers have no element and so no place in the page. The null test also
  // protects link_position, which reads element->parent.
  link.position = element != nullptr ? link_position(element, collector.enclosing) : LinkPosition::unknown;
  // Taken from the href as written, because the resolved URL is absolute and would hide the
  // difference.
  link.path_type = path_type_of(raw_href);
  // Empty target and rel values are left unset, so they look the same as missing attributes.
  if (target && !target->empty()) link.target = std::string(*target);
  if (rel && !rel->empty()) link.rel = std::string(*rel);
  collector.links.push_back(std::move(link));
  return url;
}

std::optional<std::string> add_resource_link(LinkCollector& collector, LinkKind kind,
                                             std::string_view raw_href,
                                             const GumboNode* element) {
  return add_link(collector, kind, raw_href, element, {}, std::nullopt, std::nullopt, false,
                  std::nullopt);
}

namespace {

// The first position `first` or one of its ancestors gives.
std::optional<LinkPosition> position_from(const GumboNode* first) {
  // The nearest ancestor that gives an answer wins. Within one ancestor the order is role, tag,
  // class tokens, then id.
  for (const GumboNode* p = first; p != nullptr; p = p->parent) {
    // The top of the tree is a document node, for which v.element is not the valid union member.
    if (!is_element(p)) continue;
    // A known role beats the tag, so <nav role="main"> gives content. An unknown role decides
    // nothing and the tag is tried next.
    if (const auto role = attribute(p, "role")) {
      if (const auto pos = role_position(*role)) return *pos;
    }
    switch (p->v.element.tag) {
      case GUMBO_TAG_NAV:
        return LinkPosition::nav;
      case GUMBO_TAG_MAIN:
      case GUMBO_TAG_ARTICLE:
        return LinkPosition::content;
      case GUMBO_TAG_ASIDE:
        return LinkPosition::aside;
      case GUMBO_TAG_HEADER:
      case GUMBO_TAG_FOOTER:
        // The continue belongs to the for loop: it moves on to the next ancestor and skips this
        // element's class and id too. A <header class="site-header"> inside an article therefore
        // ends up as content, through the article.
        if (inside_sectioning(p)) continue;
        return p->v.element.tag == GUMBO_TAG_HEADER ? LinkPosition::header
                                                    : LinkPosition::footer;
      default:
        break;
    }
    if (const auto cls = attribute(p, "class")) {
      // Tokens are tried in the order written, so class="sidebar nav" gives aside.
      for (const std::string& token : attribute_tokens(*cls, true)) {
        if (const auto pos = vocabulary_position(token)) return *pos;
      }
    }
    // Unlike class, the id is compared as one word without splitting.
    if (const auto id = attribute(p, "id"); id && !id->empty()) {
      if (const auto pos = vocabulary_position(ascii_lower(*id))) return *pos;
    }
  }
  return std::nullopt;
}

}  // namespace

// The search starts at the parent, so the link's own role, class and id do not count. `enclosing`
// itself does count, as it stands around the link. `element` must not be null.
LinkPosition link_position(const GumboNode* element, const GumboNode* enclosing) {
  if (const auto pos = position_from(element->parent)) return *pos;
  if (enclosing != nullptr) {
    if (const auto pos = position_from(enclosing)) return *pos;
  }
  return LinkPosition::content;
}

core::PathType path_type_of(std::string_view raw_href) {
  return core::classify_path_type(raw_href);
}

// "sponsored" and "ugc" count as nofollow too. The tokens must be in lower case.
bool is_nofollow_rel(const std::vector<std::string>& tokens) {
  return has_token(tokens, "nofollow") || has_token(tokens, "sponsored") ||
         has_token(tokens, "ugc");
}

// The first attribute with visible text wins, so a blank aria-label does not hide a title. The
// value is returned untrimmed, and that of aria-labelledby is returned as written, without looking
// up the ids in it.
std::optional<std::string> label_attribute(const GumboNode* element) {
  for (const char* name : {"aria-label", "aria-labelledby", "title"}) {
    if (const auto v = attribute(element, name); v && !trim_white_space(*v).empty()) {
      return std::string(*v);
    }
  }
  return std::nullopt;
}

namespace {

// `text` is the link's text, passed in so that extract_hyperlink does not have to gather it twice.
// For an area it is ignored: only alt or a label attribute can name one.
bool has_accessible_name_with_text(const GumboNode* a, std::string_view text) {
  if (tag_of(a) == GUMBO_TAG_AREA) {
    const auto alt = trimmed_alt(a);
    return (alt && !alt->empty()) || label_attribute(a).has_value();
  }
  // The cheap answers come first; the subtree is walked only for a link with neither text nor a
  // label of its own.
  if (!text.empty() || label_attribute(a)) return true;
  bool named = false;
  walk(
      a,
      [&](const GumboNode* n) {
        if (named) return false;
        // The link's own label was tested above, so the walk only has to enter it.
        if (n == a) return true;
        if (!is_element(n)) return false;
        const GumboTag tag = n->v.element.tag;
        // A title element inside a link is typically that of an inline SVG icon.
        if (tag == GUMBO_TAG_TITLE && !element_text(n).empty()) named = true;
        if (tag == GUMBO_TAG_IMG) {
          // An image with an empty or blank alt gives no name through it, but its aria-label or
          // title still can, just below.
          const auto alt = trimmed_alt(n);
          if (alt && !alt->empty()) named = true;
        }
        if (label_attribute(n)) named = true;
        return !named;
      },
      [](const GumboNode*) {});
  return named;
}

// The element test must come first, since v.element is only valid for element nodes.
bool is_code_tag(const GumboNode* node) {
  if (!is_element(node)) return false;
  switch (node->v.element.tag) {
    case GUMBO_TAG_CODE: case GUMBO_TAG_KBD: case GUMBO_TAG_SAMP:
    case GUMBO_TAG_TT: case GUMBO_TAG_VAR: case GUMBO_TAG_PRE:
      return true;
    default:
      return false;
  }
}

// Whether every visible character of the link's text stands in a code
// element: the link holds only code (<a><code>Continue</code></a>), or it
// sits inside code itself.
bool text_is_code(const GumboNode* a) {
  for (const GumboNode* p = a->parent; p != nullptr; p = p->parent) {
    if (is_code_tag(p)) return true;
  }
  // `any` makes a link without visible text, such as one around an image, give false rather than
  // pass for code.
  bool any = false;
  bool outside = false;
  const GumboNode* code = nullptr;  // the code element being walked through
  walk(
      a,
      [&](const GumboNode* n) {
        if (outside) return false;
        if (is_text(n)) {
          // White space between elements is no visible text, so <a> <code>x</code> </a> still
          // counts as code.
          if (trim_white_space(n->v.text.text).empty()) return false;
          if (code == nullptr) outside = true;
          any = true;
          return false;
        }
        // Only the outermost code element is remembered. In <pre><code>x</code> y</pre>, leaving
        // the inner element does not clear it, so y still counts as code.
        if (code == nullptr && is_code_tag(n)) code = n;
        return true;
      },
      [&](const GumboNode* n) {
        if (n == code) code = nullptr;
      });
  return any && !outside;
}

}  // namespace

bool has_accessible_name(const GumboNode* a) {
  return has_accessible_name_with_text(a, tag_of(a) == GUMBO_TAG_AREA ? "" : element_text(a));
}

void extract_hyperlink(const GumboNode* element, core::PageData& page, LinkCollector& collector) {
  const auto href = attribute(element, "href");
  if (!href) return;
  const auto rel = attribute(element, "rel");
  // Lower-casing the tokens here makes rel="NoFollow" match.
  const bool nofollow = rel && is_nofollow_rel(attribute_tokens(*rel, true));
  std::string anchor;
  std::optional<std::string> alt;
  if (tag_of(element) == GUMBO_TAG_AREA) {
    alt = trimmed_alt(element);
  } else {
    anchor = element_text(element);
    // Only the first image in the link supplies the alt, even if it has none and a later one does.
    if (const GumboNode* img = first_descendant(element, GUMBO_TAG_IMG)) alt = trimmed_alt(img);
    const std::string_view name = trim_white_space(anchor);
    // Tests run from cheap to dear: the size cap comes before text_is_code, which walks the tree,
    // and before the search for duplicates.
    if (!name.empty() && page.code_anchors.size() < core::kMaxCodeWords && text_is_code(element) &&
        std::find(page.code_anchors.begin(), page.code_anchors.end(), name) == page.code_anchors.end()) {
      page.code_anchors.emplace_back(name);
    }
  }
  // Must run before the call below moves `anchor` away; afterwards a link with text could look
  // unnamed.
  const bool named = has_accessible_name_with_text(element, anchor);
  // Past the limit, once a refusal is recorded, a named link changes
  // nothing: skip resolving it.
  if (named && collector.truncated && collector.limit != 0 &&
      collector.links.size() >= collector.limit) {
    return;
  }
  const auto url = add_link(collector, LinkKind::hyperlink, *href, element, std::move(anchor),
                            std::move(alt), rel, nofollow, attribute(element, "target"));
  // Counts only hrefs that resolve, so an empty <a href="#"> is left out. Because add_link returns
  // the URL past the limit too, the count goes on after links is full.
  if (url && !named) page.unnamed_links = page.unnamed_links.value_or(0) + 1;
}

// The rel tokens are tested one after another and do not exclude each other, so rel="canonical
// next" records two links for one element.
void extract_link_element(const GumboNode* element, core::PageData& page,
                          LinkCollector& collector) {
  const auto raw_href = attribute(element, "href");
  if (!raw_href) return;
  const std::string_view href = trim_white_space(*raw_href);
  if (href.empty()) return;
  const auto rel = attribute(element, "rel");
  const std::vector<std::string> tokens = rel ? attribute_tokens(*rel, true)
                                              : std::vector<std::string>{};
  auto record = [&](LinkKind kind) {
    return add_link(collector, kind, href, element, {}, std::nullopt, rel, false, std::nullopt);
  };
  // Set for the relations whose link element belongs in the head, not for stylesheets, icons or
  // preloads. It depends on the tokens, not on whether the href resolved.
  bool head_relevant = false;
  if (has_token(tokens, "canonical")) {
    add_canonical(href, element, rel, false, page, collector);
    head_relevant = true;
  }
  if (has_token(tokens, "alternate")) {
    // An alternate with hreflang is taken as a language version and its media is not looked at.
    // Without hreflang, only a media value such as "only screen and (max-width: 640px)" makes it a
    // mobile alternate; others, such as feeds, record nothing.
    const std::string_view hreflang = trim_white_space(attribute(element, "hreflang").value_or(""));
    if (!hreflang.empty()) {
      record_hreflang(hreflang, href, element, rel, core::HreflangSource::html, page, collector);
      head_relevant = true;
    } else {
      const std::string media = ascii_lower(attribute(element, "media").value_or(""));
      if (media.find("handheld") != std::string::npos ||
          media.find("max-width") != std::string::npos) {
        record(LinkKind::mobile_alt);
        head_relevant = true;
      }
    }
  }
  if (has_token(tokens, "amphtml")) {
    add_amp(href, element, rel, page, collector);
    head_relevant = true;
  }
  if (has_token(tokens, "next")) {
    record(LinkKind::next);
    head_relevant = true;
  }
  if (has_token(tokens, "prev") || has_token(tokens, "previous")) {
    record(LinkKind::prev);
    head_relevant = true;
  }
  if (has_token(tokens, "stylesheet")) record(LinkKind::css);
  // rel="shortcut icon" is covered as well, since it splits into two tokens of which "icon"
  // matches.
  if (has_token(tokens, "icon") || has_token(tokens, "apple-touch-icon") ||
      has_token(tokens, "apple-touch-icon-precomposed")) {
    record(LinkKind::image);
  }
  const bool modulepreload = has_token(tokens, "modulepreload");
  if (has_token(tokens, "preload") || modulepreload) {
    const auto as_attr = attribute(element, "as");
    const std::string as = as_attr ? ascii_lower(*as_attr) : std::string();
    std::optional<LinkKind> kind;
    // A modulepreload is a script whatever its "as" says. A plain preload needs an "as" of script,
    // style or image; without one, or with another such as "font", no link is recorded.
    if (as_attr && as == "script") {
      kind = LinkKind::js;
    } else if (modulepreload) {
      kind = LinkKind::js;
    } else if (!as_attr) {
      kind = std::nullopt;
    } else if (as == "style") {
      kind = LinkKind::css;
    } else if (as == "image") {
      kind = LinkKind::image;
    }
    if (kind) record(*kind);
  }
  // The entry shows the normalised tokens: rel="Alternate  AMPHTML" in the body gives
  // "link[rel=alternate amphtml]".
  if (head_relevant && !has_ancestor(element, GUMBO_TAG_HEAD)) {
    page.elements_outside_head.push_back("link[rel=" + joined(tokens) + "]");
  }
}

// "5; url='/next'" gives delay "5" and url "/next"; "0,/next" gives "0" and "/next"; "30" alone
// gives a delay and no url. The delay stays text and is not checked to be a number.
RefreshContent parse_refresh_content(std::string_view content) {
  RefreshContent out;
  const std::string_view text = trim_white_space(content);
  const std::size_t sep = text.find_first_of(";,");
  if (sep == std::string_view::npos) {
    out.delay = std::string(text);
    return out;
  }
  out.delay = std::string(trim_white_space(text.substr(0, sep)));
  std::string_view rest = trim_white_space(text.substr(sep + 1));
  if (rest.empty()) return out;
  // Lower-casing ASCII keeps byte offsets, so a position found in the copy also holds in `rest`,
  // from which the URL is cut in its original case.
  const std::string lowered = ascii_lower(rest);
  const std::size_t url_at = lowered.find("url");
  std::string_view value = rest;
  if (url_at != std::string::npos) {
    value = trim_white_space(rest.substr(url_at + 3));
    // The equals sign is optional, and white space may stand on either side of it.
    if (!value.empty() && value.front() == '=') value.remove_prefix(1);
    value = trim_white_space(value);
  }
  while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
  // Removing the quotes can bare white space that stood inside them, hence one more trim.
  value = trim_white_space(value);
  if (!value.empty()) out.url = std::string(value);
  return out;
}

void record_refresh(std::string_view content, core::PageData& page, LinkCollector& collector,
                    const GumboNode* element) {
  const RefreshContent parsed = parse_refresh_content(content);
  // A refresh without a URL reloads the page, so the link points at the page itself, not at the
  // base.
  const std::string target = parsed.url ? *parsed.url : collector.page_url;
  // The link's rel holds the whole trimmed content, delay included, as a refresh has no rel of its
  // own.
  const std::string_view rel = trim_white_space(content);
  const auto url = add_link(collector, LinkKind::meta_refresh, target, element, {}, std::nullopt,
                            rel, false, std::nullopt);
  // `meta_refresh` is the meta tag's: a Refresh header is a link only, so
  // that no finding or export takes it for a meta refresh redirect.
  if (element && !page.meta_refresh) {
    // The first meta refresh wins. A target that does not resolve is stored as written.
    page.meta_refresh = url ? *url : target;
    page.meta_refresh_content = std::string(rel);
  }
}

// `</a>; rel="next", </b>; rel=prev` gives two entries with one parameter apiece. Text before a
// '<' is skipped, and a '<' without its '>' ends the parse with the entries found so far.
std::vector<LinkHeaderEntry> parse_link_header(std::string_view value) {
  std::vector<LinkHeaderEntry> out;
  const std::string_view text = trim_white_space(value);
  std::size_t p = 0;
  while (true) {
    const std::size_t lt = text.find('<', p);
    if (lt == std::string_view::npos) break;
    const std::size_t gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    LinkHeaderEntry entry;
    entry.url = std::string(trim_white_space(text.substr(lt + 1, gt - lt - 1)));
    // Parameters run to a comma outside quotes that is followed by '<'.
    std::size_t q = gt + 1;
    bool quoted = false;
    // Without a separating comma the entry takes the rest of the text.
    std::size_t end = text.size();
    for (; q < text.size(); ++q) {
      const char c = text[q];
      if (c == '"') quoted = !quoted;
      if (c == ',' && !quoted) {
        std::size_t r = q + 1;
        while (r < text.size() && core::text::is_white_space(static_cast<unsigned char>(text[r]))) {
          ++r;
        }
        // A comma not followed by '<' belongs to the parameters, so `title=a,b` stays in one
        // piece.
        if (r < text.size() && text[r] == '<') {
          end = q;
          break;
        }
      }
    }
    const std::string_view params = text.substr(gt + 1, end - gt - 1);
    std::size_t start = 0;
    quoted = false;
    // Runs one step past the last character, so that the end of the text closes the last parameter
    // as a ';' would. Semicolons inside quotes do not split.
    for (std::size_t i = 0; i <= params.size(); ++i) {
      if (i < params.size() && params[i] == '"') quoted = !quoted;
      if (i == params.size() || (params[i] == ';' && !quoted)) {
        const std::string_view piece = trim_white_space(params.substr(start, i - start));
        start = i + 1;
        if (piece.empty()) continue;
        // Without '=' the whole piece becomes the name, as substr then runs to the end, and the
        // value stays empty.
        const std::size_t eq = piece.find('=');
        std::string name = ascii_lower(trim_white_space(piece.substr(0, eq)));
        std::string_view val;
        if (eq != std::string_view::npos) {
          val = trim_white_space(piece.substr(eq + 1));
          if (val.size() >= 2 && val.front() == '"' && val.back() == '"') {
            val = val.substr(1, val.size() - 2);
          } else if (!val.empty() && (val.front() == '"' || val.back() == '"')) {
            // Handles a quote on one side only, as in `"next`. A value that is a lone quote is
            // empty after the first removal, which is why the second tests for that.
            if (val.front() == '"') val.remove_prefix(1);
            if (!val.empty() && val.back() == '"') val.remove_suffix(1);
          }
        }
        entry.params.emplace_back(std::move(name), std::string(val));
      }
    }
    out.push_back(std::move(entry));
    // `end` lies beyond this entry's '>', so each round moves forward and the loop ends.
    p = end;
    while (p < text.size() && text[p] == ',') ++p;
  }
  return out;
}

// Header links have no element, so their position is unknown and no misplaced-element entry is
// made. The relations match those of link elements, but an alternate counts only with an hreflang.
void apply_link_header(std::string_view value, core::PageData& page, LinkCollector& collector) {
  for (const LinkHeaderEntry& entry : parse_link_header(value)) {
    std::optional<std::string> rel;
    std::optional<std::string> hreflang;
    for (const auto& [name, val] : entry.params) {
      // The first rel and the first hreflang of an entry win; repeats are ignored.
      if (name == "rel" && !rel) rel = val;
      if (name == "hreflang" && !hreflang) hreflang = val;
    }
    const std::vector<std::string> tokens =
        rel ? attribute_tokens(*rel, true) : std::vector<std::string>{};
    // A view into `rel`, valid only within this pass of the loop.
    const std::optional<std::string_view> rel_view =
        rel ? std::optional<std::string_view>(*rel) : std::nullopt;
    auto record = [&](LinkKind kind) {
      add_link(collector, kind, entry.url, nullptr, {}, std::nullopt, rel_view, false,
               std::nullopt);
    };
    if (has_token(tokens, "canonical")) {
      add_canonical(entry.url, nullptr, rel_view, true, page, collector);
    }
    if (has_token(tokens, "alternate") && hreflang && !hreflang->empty()) {
      record_hreflang(*hreflang, entry.url, nullptr, rel_view, core::HreflangSource::header, page,
                      collector);
    }
    if (has_token(tokens, "next")) record(LinkKind::next);
    if (has_token(tokens, "prev") || has_token(tokens, "previous")) record(LinkKind::prev);
    if (has_token(tokens, "amphtml")) add_amp(entry.url, nullptr, rel_view, page, collector);
  }
}

}  // namespace quarnel::parse
