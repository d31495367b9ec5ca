/*
 * Decides whether one crawled page goes into a sitemap, through a chain of early refusals that
 * ends with the URL patterns. The noindex and canonical findings are worked out once and used
 * twice: each for its own opt-in test, then together to tell whether a non-indexable page has a
 * known reason. Nothing is kept between calls, so the answer depends on the arguments alone.
 */
#include "export/sitemaps/sitemap_eligibility.h"

#include "core/text/ascii.h"
#include "export/export_helpers.h"
#include "export/reports/hreflang_reports.h"
#include "parse/robots_directives.h"

namespace quarnel::exporting {

std::vector<std::string> header_values(const std::vector<core::Header>& headers, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (core::text::ascii_iequals(key, name)) values.push_back(value);
  }
  return values;
}

bool sitemap_noindex(const core::PageRecord& record, std::string_view robots_user_agent) {
  return page_is_noindex(record) ||
         parse::says_noindex(parse::x_robots_directives(record.fetch.headers, robots_user_agent));
}

namespace {

bool any_match(const SitemapPatterns& patterns, const std::string& url) {
  // PartialMatch finds the pattern anywhere in the URL, so a pattern that must cover the whole
  // address has to carry its own anchors.
  for (const auto& re : patterns) {
    if (re2::RE2::PartialMatch(url, *re)) return true;
  }
  return false;
}

bool has_prev_link(const core::PageData& data) {
  for (const core::Link& link : data.links) {
    if (link.kind == core::LinkKind::prev) return true;
  }
  return false;
}

}  // namespace

bool sitemap_eligible(const core::PageRecord& record, const core::SitemapOptions& options,
                      const SitemapPatterns& include, const SitemapPatterns& exclude,
                      std::string_view robots_user_agent) {
  if (!record.is_internal || record.blocked_by_robots) return false;
  const bool pdf = record.resource_type == core::ResourceType::pdf;
  if (record.resource_type != core::ResourceType::html && !(pdf && options.include_pdfs)) return false;
  if (!(record.url.starts_with("http://") || record.url.starts_with("https://")) ||
      record.url.size() > kMaxSitemapUrlBytes) {
    return false;
  }
  const std::uint16_t status = shown_status(record);
  // Status 0 is refused even with include_non_200, while a 301 passes with it.
  if (status != 200 && !(status != 0 && options.include_non_200)) return false;
  const bool noindex = sitemap_noindex(record, robots_user_agent);
  const bool canonicalised = canonical_points_elsewhere(record);
  if (noindex && !options.include_noindex) return false;
  if (canonicalised && !options.include_canonicalised) return false;
  if (record.data && !options.include_paginated && has_prev_link(*record.data)) return false;
  // A non-indexable 200 page that is neither noindex nor canonicalised has some other reason,
  // which no option lets through.
  if (status == 200 && !noindex && !canonicalised && record.indexability != core::Indexability::indexable) {
    return false;
  }
  // An empty include list admits every URL, while one exclude match outweighs any include match.
  if (!include.empty() && !any_match(include, record.url)) return false;
  return !any_match(exclude, record.url);
}

}  // namespace quarnel::exporting
