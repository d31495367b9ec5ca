// Script views of crawl records: the page map handed to on_page and by the
// site functions, and the element maps inside it (links, headings,
// redirects, hreflang, forms, images) and of findings. Every view is a
// fresh copy; a script that changes one changes nothing in the crawl. An
// absent value is unit (the key is always there), enumerations appear as
// their stored names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/records/link.h"
#include "core/records/page_record.h"
#include "plugins/rhai/value.h"
#include "store/finding.h"

namespace quarnel::plugins {

// The 74-key page map; the page text is cut at a character boundary to at
// most `text_limit` bytes. `links`, when given, stand for the record's own
// links of an HTML page (a stored record keeps its links in the crawl's link
// table, not in itself). A link's `external` is the crawl's own verdict
// under `config` (core::url_utils::is_internal_url).
rhai::Value build_page_view(const core::PageRecord& record, const core::CrawlConfig& config, std::size_t text_limit,
                            const std::vector<core::Link>* links = nullptr);

// The same page map with each value (and each value of a link map in it)
// made when a script first reads it: a script reads a few of the 74 keys,
// and building the rest, the link maps above all, was most of a hook's
// time. The record and `links` are borrowed while the view lives; the maps
// a script keeps beyond it get copies of them as it ends.
class LazyPageView {
 public:
  LazyPageView(const core::PageRecord& record, const core::CrawlConfig& config, std::size_t text_limit,
               const std::vector<core::Link>* links = nullptr);
  ~LazyPageView();
  LazyPageView(const LazyPageView&) = delete;
  LazyPageView& operator=(const LazyPageView&) = delete;

  // The page map: the same map at each call.
  const rhai::Value& value() const { return map_; }

 private:
  rhai::Value source_;
  rhai::Value map_;
};

rhai::Value build_link_view(const core::Link& link, const core::CrawlConfig& config);
rhai::Value build_finding_view(const store::Finding& finding);
// At most `max` link maps, for the first `max` links.
rhai::Value collect_link_views(const std::vector<core::Link>& links, std::size_t max, const core::CrawlConfig& config);

std::string_view link_kind_name(core::LinkKind kind);
std::string_view link_position_name(core::LinkPosition position);
std::string_view path_type_name(core::PathType type);
std::string_view resource_type_name(core::ResourceType type);
std::string_view hreflang_source_name(core::HreflangSource source);

// The host of a URL as the WHATWG parser writes it, ASCII lower-cased; ""
// when the text does not parse or has no host.
std::string url_host_of(std::string_view url);
// The path of a URL as the WHATWG parser writes it; "" when the text does
// not parse.
std::string url_path_of(std::string_view url);
// Whether two URLs share a host, a leading "www." aside; false when the
// first has no host.
bool is_same_host(std::string_view a, std::string_view b);

// The text cut to at most `limit` bytes, never inside a character.
std::string_view cut_text_bytes(std::string_view text, std::size_t limit);

}  // namespace quarnel::plugins
