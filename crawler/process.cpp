#include "crawler/process.h"

#include <limits>
#include <unordered_set>

#include "core/indexability/canonical_reading.h"
#include "core/records/page_cut.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "crawler/resource_links.h"
#include "fetch/header_text.h"
#include "fetch/redirect_limit.h"
#include "parse/charset.h"
#include "parse/robots_directives.h"

namespace quarnel::crawler {

namespace {

// The robots directives that stand for this URL: its page data's (robots
// meta and X-Robots-Tag headers, as the parser read them) or, for a response
// that was not parsed, its X-Robots-Tag headers read by the same rule. A
// header addressed to another crawler sets nothing, so the flags, the
// indexability reason, following and the sitemap agree.
core::Directives page_directives(const core::FetchResult& fetch, const std::optional<core::PageData>& data,
                                 const core::CrawlConfig& config) {
  if (data) return data->directives;
  return parse::x_robots_directives(fetch.headers, config.robots_user_agent);
}

bool kind_followed(core::LinkKind kind, const core::CrawlConfig& config) {
  using K = core::LinkKind;
  switch (kind) {
    case K::hyperlink:
    case K::meta_refresh:
    case K::iframe:
    case K::redirect: return true;
    case K::image: return config.crawl_images;
    case K::css: return config.crawl_css;
    case K::js: return config.crawl_js;
    case K::media: return config.crawl_media;
    case K::canonical: return config.crawl_canonicals;
    case K::next:
    case K::prev: return config.crawl_pagination;
    case K::hreflang: return config.crawl_hreflang;
    case K::amp: return config.crawl_amp;
    case K::mobile_alt:
    case K::sitemap: return false;
  }
  return false;
}

std::optional<std::string> resolve(const PageContext& context, std::string_view base,
                                   std::string_view href) {
  auto resolved = context.url_seam->normalize_url(base, href, *context.config);
  if (!resolved || !*resolved) return std::nullopt;
  return std::move(**resolved);
}

// Rewrites a redirecting URL's result to describe only its own response and
// returns the resolved target, or none when the URL does not redirect.
std::optional<std::string> unfold_redirect(const PageContext& context, const std::string& url,
                                           core::FetchResult& fetch) {
  std::optional<std::string> target;
  std::string location;
  std::uint16_t status = fetch.status;
  if (!fetch.redirect_chain.empty()) {
    const core::RedirectHop& hop = fetch.redirect_chain.front();
    const std::string_view trimmed = core::text::trim_white_space(hop.location);
    if (!trimmed.empty()) target = resolve(context, hop.url, trimmed);
    location = hop.location;
    status = hop.status;
  } else if (fetch.status >= 300 && fetch.status <= 399) {
    if (auto value = fetch::header_value(fetch.headers, "location")) {
      const std::string_view trimmed = core::text::trim_white_space(*value);
      if (!trimmed.empty()) target = resolve(context, url, trimmed);
      location = std::move(*value);
    }
  }
  if (!target) return std::nullopt;
  fetch.status = status;
  fetch.status_text = std::string(redirect_reason_phrase(status));
  fetch.headers = {{"Location", location}};
  fetch.content_type.reset();
  fetch.body.clear();
  fetch.rendered_html.reset();
  fetch.size_bytes = 0;
  return target;
}

std::optional<std::string> indexability_reason(const std::string& url,
                                               const core::FetchResult& fetch,
                                               const std::optional<core::PageData>& data,
                                               const core::Directives& directives, bool blocked) {
  if (blocked) return "Disallowed in robots.txt";
  const auto status = fetch.status;
  if (status == 0) return "Unreachable";
  if (status >= 300 && status <= 399) return "Redirects";
  if (status >= 400 && status <= 499) return "4xx error";
  if (status >= 500 && status <= 599) return "5xx error";
  // The response broke off; one cut for its size is the page's answer,
  // read as far as the limit.
  if (fetch.error && !core::cut_for_size(fetch)) return "Unreachable";
  // The directives that stand, a rendered page's fetched noindex among them.
  if (parse::says_noindex(directives)) return "noindex";
  // A canonical that cannot be crawled (file:, not a URL) names no other page.
  if (data && core::read_canonical(data->canonicals, url, fetch.final_url).state == core::CanonicalState::elsewhere) {
    return "Canonical points elsewhere";
  }
  return std::nullopt;
}

// Where the browser went from a rendered page, as a link target: none when
// it does not resolve or names the page itself.
std::optional<std::string> navigation_target(const PageContext& context, const std::string& url,
                                             const core::FetchResult& fetch, const std::string& navigated_to) {
  std::optional<std::string> target = resolve(context, fetch.final_url, navigated_to);
  if (!target || *target == url || target == resolve(context, fetch.final_url, fetch.final_url)) {
    return std::nullopt;
  }
  return target;
}

// A redirect link to where the browser went, unless the page's refresh or
// script redirect already names that URL.
void append_navigation_link(const std::string& url, const std::string& to, std::vector<core::Link>& links) {
  for (const core::Link& link : links) {
    if ((link.kind == core::LinkKind::meta_refresh || link.kind == core::LinkKind::redirect) && link.to == to) {
      return;
    }
  }
  links.push_back(make_link(url, to, core::LinkKind::redirect));
}

}  // namespace

core::Link make_link(std::string from, std::string to, core::LinkKind kind) {
  core::Link link;
  link.from = std::move(from);
  link.to = std::move(to);
  link.kind = kind;
  link.position = core::LinkPosition::unknown;
  link.path_type = core::PathType::absolute;
  return link;
}

bool is_2xx_status(std::uint16_t status) { return status >= 200 && status <= 299; }

std::string_view redirect_reason_phrase(std::uint16_t status) {
  switch (status) {
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    default: return "";
  }
}

ProcessedPage process_page(const PageContext& context, const std::string& url, Reach reach,
                           ScopeDecision scope, core::FetchResult fetch, bool blocked,
                           bool robots_reported, const std::optional<std::string>& navigated_to) {
  const core::CrawlConfig& config = *context.config;
  ProcessedPage out;
  std::vector<core::Link>& links = out.links;

  if (fetch.url.empty()) fetch.url = url;
  if (fetch.final_url.empty()) fetch.final_url = url;
  const bool is_internal = context.list_mode || context.url_seam->is_internal_url(url, config);

  std::optional<std::string> redirect_target;
  if (blocked) {
    fetch.status = 0;
    if (!fetch.error) {
      fetch.error = core::FetchError{core::FetchErrorKind::blocked_by_robots,
                                     "Blocked by robots.txt"};
    }
  } else {
    redirect_target = unfold_redirect(context, url, fetch);
    if (redirect_target) links.push_back(make_link(url, *redirect_target, core::LinkKind::redirect));
  }
  const bool redirecting = redirect_target.has_value();
  // A page the browser left for another URL (a script, a refresh) is what
  // its fetched HTML says: the document the browser ended on is that URL's,
  // crawled under its own record, and this page redirects there.
  std::optional<std::string> went_to;
  if (navigated_to && !blocked && !redirecting) went_to = navigation_target(context, url, fetch, *navigated_to);
  if (went_to) fetch.rendered_html.reset();
  // A URL that only redirects led to is the next hop of their chain: one
  // hop past the limit ends the chain here, as it ends one fetch.
  const std::uint32_t chain =
      reach.redirects == std::numeric_limits<std::uint32_t>::max() ? reach.redirects : reach.redirects + 1;
  const bool chain_ends = redirecting && chain > config.max_redirects;
  if (chain_ends && !fetch.error) {
    fetch.error =
        core::FetchError{core::FetchErrorKind::other, fetch::too_many_redirects_message(config.max_redirects)};
  }

  core::ResourceType type = redirecting ? resource_type_from_url(url) : resource_type_of(fetch.content_type, url);
  // An error page served for an image's address does not make it a page.
  if (!redirecting && fetch.status >= 400 && type != core::ResourceType::image && context.is_image_source(url)) {
    type = core::ResourceType::image;
  }

  // A body broken off mid-read is not the page: nothing is drawn from it,
  // so the URL reads as failed, not as a page with little content. One cut
  // at the size limit, however the server framed it, is the page as far as
  // the limit: read that far, and marked as cut by the parse.
  const bool body_complete = !fetch.error.has_value() || (core::cut_for_size(fetch) && !fetch.body.empty());
  std::optional<core::PageData> data;
  // The encoding this document is read in, which a style sheet it links is
  // read in when the sheet declares none: an importing sheet's own.
  std::optional<core::Encoding> sheet_encoding;
  if (scope == ScopeDecision::crawl) {
    if (blocked || redirecting || type != core::ResourceType::html) {
      if (!redirecting && !blocked && type == core::ResourceType::css && is_2xx_status(fetch.status) &&
          body_complete) {
        sheet_encoding = append_style_sheet_links(context, url, fetch, links);
      }
    } else if (is_2xx_status(fetch.status) && body_complete) {
      parse::ParsedPage parsed = context.parser_seam->parse_page(fetch, config);
      data = std::move(parsed.data);
      links.insert(links.end(), data->links.begin(), data->links.end());
      // A refresh that names a target, even one that does not resolve, rules
      // out the script scan.
      const bool refreshed =
          data->meta_refresh && append_refresh_link(context, url, fetch, *data, links);
      if (!refreshed && data->word_count < 31) {
        append_script_redirect_link(context, url, fetch, *data, links);
      }
      if (went_to) append_navigation_link(url, *went_to, links);
    }
  }

  // 0 means no limit, as in the parser's link collector.
  const std::size_t cap = config.max_links_per_page;
  if (cap != 0 && links.size() > cap) links.resize(cap);

  const core::Directives directives = page_directives(fetch, data, config);
  const bool page_nofollow = parse::says_nofollow(directives);

  const std::uint32_t depth = reach.depth;
  const bool can_deepen =
      !config.max_depth || static_cast<std::uint64_t>(*config.max_depth) >=
                               static_cast<std::uint64_t>(depth) + 1;
  if (scope == ScopeDecision::crawl && !blocked && !context.list_mode && can_deepen) {
    const std::uint32_t next_depth =
        depth == std::numeric_limits<std::uint32_t>::max() ? depth : depth + 1;
    std::unordered_set<std::string_view> seen;
    for (const auto& link : links) {
      if (!kind_followed(link.kind, config)) continue;
      if (link.to.empty()) continue;
      if (!seen.insert(link.to).second) continue;
      if (link.kind == core::LinkKind::hyperlink && (link.nofollow || page_nofollow)) {
        const bool internal_target = context.url_seam->is_internal_url(link.to, config);
        if (!(internal_target ? config.follow_internal_nofollow
                              : config.follow_external_nofollow)) {
          continue;
        }
      }
      if (scope_decision(context, link.to) == ScopeDecision::excluded) continue;
      const bool next_hop = redirecting && &link == &links.front();
      if (next_hop && chain_ends) continue;
      if (link.kind == core::LinkKind::image) context.add_image_source(link.to);
      if (link.kind == core::LinkKind::css) {
        if (!sheet_encoding) sheet_encoding = parse::fetched_body_encoding(fetch);
        context.add_style_sheet_link(link.to, *sheet_encoding);
      } else if (next_hop) {
        // A sheet that moved is read as the page that linked it asked.
        if (const auto linking = context.style_sheet_linking_encoding(url)) {
          context.add_style_sheet_link(link.to, *linking);
        }
      }
      out.candidates.push_back({link.to, next_depth, reach.linked, next_hop ? chain : 0});
    }
  }

  core::PageRecord& record = out.record;
  record.indexability_reason = indexability_reason(url, fetch, data, directives, blocked);
  record.indexability = record.indexability_reason ? core::Indexability::non_indexable
                                                   : core::Indexability::indexable;
  record.in_sitemap = context.in_sitemap(url);

  record.perf = std::move(fetch.perf);
  fetch.perf.reset();
  record.axe_violations = std::move(fetch.axe_violations);
  fetch.axe_violations.clear();
  if (data) {
    core::TextMap scripts;
    for (auto& [name, result] : fetch.script_results) scripts.insert_or_assign(name, result);
    data->custom_js = std::move(scripts);
  }
  fetch.script_results.clear();

  record.url = url;
  record.depth = reach.linked ? std::optional<std::uint32_t>(depth) : std::nullopt;
  record.is_internal = is_internal;
  record.resource_type = type;
  record.fetch = std::move(fetch);
  record.data = std::move(data);
  record.blocked_by_robots = blocked || robots_reported;

  out.findings = context.page_hook_seam->on_page(record, config);
  // Counted now as the analysis counts them at the end (it counts none for a
  // page outside the scope): a crawl in progress, or stopped before its
  // analysis, shows each stored page's figures instead of 0. A link leaves
  // the site when the crawl's scope does not hold its target; the analysis
  // tells the few that differ (a host of the scope the crawl never reached).
  if (record.is_internal) {
    record.outlinks = core::counted_outlinks(links);
    std::uint32_t external = 0;
    for (const core::Link& link : links) {
      if (core::counts_as_link(link.kind) && !context.url_seam->is_internal_url(link.to, config) &&
          external < UINT32_MAX) {
        ++external;
      }
    }
    record.external_outlinks = external;
  }

  if (record.data) record.data->links.clear();
  if (!config.store_html) {
    record.fetch.body.clear();
    record.fetch.rendered_html.reset();
  }
  // On the record as it is stored, as the end-of-crawl analyses read it.
  out.summary = context.page_hook_seam->complete_page(record, config);
  // Read by the hooks alone; not kept while the record waits for the store.
  if (record.data) record.data->text_segmentation.reset();
  return out;
}

}  // namespace quarnel::crawler
