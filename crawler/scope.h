// What the dispatch loop, page processing and sitemap seeding decide the same
// way: the page context of one crawl run, whether a URL is crawled, only
// fetched and recorded, or left alone, and what kind of resource a response is.
#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/config/crawl_config.h"
#include "core/encoding/encoding.h"
#include "core/records/page_record.h"
#include "crawler/seams.h"

namespace quarnel::crawler {

enum class ScopeDecision {
  crawl = 0,       // fetch, parse and follow
  check_only = 1,  // fetch and record the response, neither parse nor follow
  excluded = 2,    // not fetched at all
};

// Built once per crawl run and shared read-only by every page job; only the
// sitemap URL set changes, once, after the sitemaps are read, and the image
// sources and style sheet links grow as pages offer them.
class PageContext {
 public:
  PageContext(std::shared_ptr<const core::CrawlConfig> config, std::shared_ptr<const UrlSeam> url_seam,
              std::shared_ptr<const ParserSeam> parser_seam,
              std::shared_ptr<PageHookSeam> page_hook_seam, std::unordered_set<std::string> seeds);

  // The crawl's configuration with the start-folder rule lifted.
  core::CrawlConfig internal_filter;
  // As internal_filter, with `include` emptied: what external URLs are asked.
  core::CrawlConfig external_filter;
  std::shared_ptr<const core::CrawlConfig> config;
  std::shared_ptr<const UrlSeam> url_seam;
  std::shared_ptr<const ParserSeam> parser_seam;
  std::shared_ptr<PageHookSeam> page_hook_seam;
  std::unordered_set<std::string> seeds;  // the crawl's valid start URLs
  bool list_mode = false;

  // Replaces the sitemap URL set (under its write lock).
  void set_sitemap_urls(std::unordered_set<std::string> urls);
  // One lookup under the read lock.
  bool in_sitemap(std::string_view url) const;

  // The URLs offered to the frontier as an image's source: an error answer
  // of one of them is a broken image, whatever its error page's type.
  void add_image_source(std::string_view url) const;
  bool is_image_source(std::string_view url) const;

  // The encoding of the document that first offered `url` as a style sheet,
  // which the sheet is read in when it declares none. Kept for the run only
  // (a resumed crawl reads the sheets queued before it by their own rule)
  // and for at most kMaxStyleSheetLinks sheets; the first offer stands.
  static constexpr std::size_t kMaxStyleSheetLinks = 50'000;
  void add_style_sheet_link(std::string_view url, core::Encoding linking) const;
  std::optional<core::Encoding> style_sheet_linking_encoding(std::string_view url) const;

 private:
  mutable std::shared_mutex sitemap_mutex_;
  std::unordered_set<std::string> sitemap_urls_;
  mutable std::shared_mutex image_mutex_;
  mutable std::unordered_set<std::string> image_sources_;
  mutable std::shared_mutex style_sheet_mutex_;
  mutable std::unordered_map<std::string, core::Encoding> style_sheet_links_;
};

std::shared_ptr<PageContext> build_page_context(std::shared_ptr<const core::CrawlConfig> config,
                                                std::shared_ptr<const UrlSeam> url_seam,
                                                std::shared_ptr<const ParserSeam> parser_seam,
                                                std::shared_ptr<PageHookSeam> page_hook_seam,
                                                std::unordered_set<std::string> seeds);

// First rule that applies: list mode crawls everything; a start URL is
// crawled whatever the filters say; an external URL is checked unless exclude
// or a URL limit refuses it; an internal URL refused by the limits, include or
// exclude is excluded; one outside the start folder is checked when
// check_outside_start_folder is on, else excluded; the rest is crawled.
ScopeDecision scope_decision(const PageContext& context, std::string_view url);

// By the media type before any ";" (ASCII case-insensitive); without a usable
// content type, by the URL's extension.
core::ResourceType resource_type_of(const std::optional<std::string>& content_type, std::string_view url);

// By the extension of the URL's last path segment (query and fragment cut).
core::ResourceType resource_type_from_url(std::string_view url);

}  // namespace quarnel::crawler
