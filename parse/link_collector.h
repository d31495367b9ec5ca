// Links of one page: the collector every extraction rule records through
// (resolution against the base, the per-page limit, path type and position),
// the rules for a/area hyperlinks, link elements, the Link header and
// refreshes.
#pragma once

#include <gumbo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/encoding/encoding.h"
#include "core/records/link.h"
#include "core/records/page_data.h"
#include "core/url/url.h"

namespace quarnel::parse {

struct LinkCollector {
  std::string base_text;
  // base_text parsed once for all links of the page (none when it does not
  // parse, and then no link resolves); set_base_href keeps the two together.
  std::optional<core::Url> base_url;
  const core::CrawlConfig* config = nullptr;
  std::string page_url;
  std::vector<core::Link> links;
  std::uint64_t limit = 0;  // 0: no limit
  // The document's encoding, in which a link's query is written.
  core::Encoding encoding = core::Encoding::kUtf8;
  bool truncated = false;
  // While the contents of a noscript element are read as markup of their
  // own: that element, whose ancestors place a link its own do not.
  const GumboNode* enclosing = nullptr;
};

LinkCollector new_link_collector(std::string_view page_url, const core::CrawlConfig& config);
void set_base_href(LinkCollector& collector, std::string_view href);
// The normalised absolute URL of `href`; nothing for empty and fragment-only
// hrefs and for what the normaliser refuses (other schemes among them).
std::optional<std::string> resolve_href(const LinkCollector& collector, std::string_view href);
std::string resolve_or_raw(const LinkCollector& collector, std::string_view text);

// Records one link; returns the resolved URL, also when the limit refused it.
std::optional<std::string> add_link(LinkCollector& collector, core::LinkKind kind,
                                    std::string_view raw_href, const GumboNode* element,
                                    std::string anchor, std::optional<std::string> alt,
                                    std::optional<std::string_view> rel, bool nofollow,
                                    std::optional<std::string_view> target);
std::optional<std::string> add_resource_link(LinkCollector& collector, core::LinkKind kind,
                                             std::string_view raw_href,
                                             const GumboNode* element);

// From the element's ancestors, nearest first; when they say nothing, from
// `enclosing` and its ancestors; else content.
core::LinkPosition link_position(const GumboNode* element, const GumboNode* enclosing = nullptr);
core::PathType path_type_of(std::string_view raw_href);
bool is_nofollow_rel(const std::vector<std::string>& rel_tokens);

// Parts of a value split on ASCII white space, empty ones dropped;
// ASCII-lower-cased when asked.
std::vector<std::string> attribute_tokens(std::string_view value, bool lower);

std::optional<std::string> label_attribute(const GumboNode* element);
bool has_accessible_name(const GumboNode* a);

// a and area elements with an href.
void extract_hyperlink(const GumboNode* element, core::PageData& page, LinkCollector& collector);
void extract_link_element(const GumboNode* element, core::PageData& page,
                          LinkCollector& collector);

struct RefreshContent {
  std::string delay;
  std::optional<std::string> url;
};
RefreshContent parse_refresh_content(std::string_view content);
// `element` is null for a Refresh header, which is recorded as a link but
// does not set `meta_refresh`.
void record_refresh(std::string_view content, core::PageData& page, LinkCollector& collector,
                    const GumboNode* element);

struct LinkHeaderEntry {
  std::string url;
  std::vector<std::pair<std::string, std::string>> params;  // name lower-cased
};
std::vector<LinkHeaderEntry> parse_link_header(std::string_view value);
void apply_link_header(std::string_view value, core::PageData& page, LinkCollector& collector);

}  // namespace quarnel::parse
