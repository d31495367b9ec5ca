/*
 * Decides how far a crawl goes with a URL (crawl it, only check it, or leave it out) and sorts
 * resources into kinds by content type or by URL. A page context bundles the configuration, two
 * relaxed copies of it used as filters, the seams and the seeds; the scope decision reads these
 * without locking. The context also gathers facts found along the way: sitemap URLs, image sources
 * and the encodings of pages linking style sheets. Each of these sets has its own shared mutex, so
 * lookups run side by side and writers of one set don't hold up readers of another.
 */
#include "crawler/scope.h"

#include <mutex>

#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::crawler {

using core::ResourceType;

// Members are initialised in the order the class declares them, not the order written here. Both
// filters copy from `config_` before it is moved from, and `list_mode` reads the `config` member
// after it is filled, so the declarations must keep that order.
PageContext::PageContext(std::shared_ptr<const core::CrawlConfig> config_,
                         std::shared_ptr<const UrlSeam> url_seam_,
                         std::shared_ptr<const ParserSeam> parser_seam_,
                         std::shared_ptr<PageHookSeam> page_hook_seam_,
                         std::unordered_set<std::string> seeds_)
    : internal_filter(*config_),
      external_filter(*config_),
      config(std::move(config_)),
      url_seam(std::move(url_seam_)),
      parser_seam(std::move(parser_seam_)),
      page_hook_seam(std::move(page_hook_seam_)),
      seeds(std::move(seeds_)),
      list_mode(config->mode == core::CrawlMode::list) {
  internal_filter.crawl_outside_start_folder = true;
  external_filter.crawl_outside_start_folder = true;
  // Include patterns narrow the internal crawl only: left in place, they would also be applied to
  // external links.
  external_filter.include.clear();
  // The folder rule is lifted, and with it the filters' one use of the
  // start URLs: a list crawl's million of them are not held twice more.
  std::vector<std::string>().swap(internal_filter.start_urls);
  std::vector<std::string>().swap(external_filter.start_urls);
}

// Replaces the whole set rather than adding to it.
void PageContext::set_sitemap_urls(std::unordered_set<std::string> urls) {
  std::unique_lock lock(sitemap_mutex_);
  sitemap_urls_ = std::move(urls);
}

// Matches the exact string, so the caller must pass the URL in the same form as the stored ones.
bool PageContext::in_sitemap(std::string_view url) const {
  std::shared_lock lock(sitemap_mutex_);
  return sitemap_urls_.find(std::string(url)) != sitemap_urls_.end();
}

// Callable through a const context, which is why it takes the exclusive lock: a const context is
// not an unchanging one.
void PageContext::add_image_source(std::string_view url) const {
  std::unique_lock lock(image_mutex_);
  image_sources_.emplace(url);
}

bool PageContext::is_image_source(std::string_view url) const {
  std::shared_lock lock(image_mutex_);
  return image_sources_.find(std::string(url)) != image_sources_.end();
}

void PageContext::add_style_sheet_link(std::string_view url, core::Encoding linking) const {
  std::unique_lock lock(style_sheet_mutex_);
  // Checked under the same exclusive lock as the insertion, so concurrent callers cannot push the
  // map past the limit. Once it is full, further links are dropped silently.
  if (style_sheet_links_.size() >= kMaxStyleSheetLinks) return;
  // An entry already there is not overwritten: a sheet linked again from a page in another
  // encoding keeps its earlier one.
  style_sheet_links_.emplace(url, linking);
}

// Empty both for a sheet never recorded and for one dropped at the limit, so callers need a
// fallback.
std::optional<core::Encoding> PageContext::style_sheet_linking_encoding(
    std::string_view url) const {
  std::shared_lock lock(style_sheet_mutex_);
  const auto found = style_sheet_links_.find(std::string(url));
  if (found == style_sheet_links_.end()) return std::nullopt;
  return found->second;
}

std::shared_ptr<PageContext> build_page_context(std::shared_ptr<const core::CrawlConfig> config,
                                                std::shared_ptr<const UrlSeam> url_seam,
                                                std::shared_ptr<const ParserSeam> parser_seam,
                                                std::shared_ptr<PageHookSeam> page_hook_seam,
                                                std::unordered_set<std::string> seeds) {
  return std::make_shared<PageContext>(std::move(config), std::move(url_seam), std::move(parser_seam),
                                       std::move(page_hook_seam), std::move(seeds));
}

ScopeDecision scope_decision(const PageContext& context, std::string_view url) {
  if (context.list_mode) return ScopeDecision::crawl;
  // Seeds are accepted before any filter is asked, so an exclusion matching a start URL does not
  // stop it.
  if (context.seeds.find(std::string(url)) != context.seeds.end()) return ScopeDecision::crawl;
  const UrlSeam& urls = *context.url_seam;
  if (!urls.is_internal_url(url, *context.config)) {
    return urls.should_crawl_url(url, context.external_filter) ? ScopeDecision::check_only
                                                               : ScopeDecision::excluded;
  }
  // Asked before the full configuration: a URL refused here fails a rule other than the start
  // folder's, and must not become check-only below.
  if (!urls.should_crawl_url(url, context.internal_filter)) return ScopeDecision::excluded;
  // Having passed the filter without the folder rule, a URL refused here lies outside the start
  // folder. With a start folder of /docs/, an internal /blog/a passes above, fails here, and is
  // checked only if the option allows it.
  if (!urls.should_crawl_url(url, *context.config)) {
    return context.config->check_outside_start_folder ? ScopeDecision::check_only
                                                      : ScopeDecision::excluded;
  }
  return ScopeDecision::crawl;
}

// A declared type wins over the URL's extension, even when unrecognised: a .pdf address served as
// application/octet-stream is `other`. "Text/HTML; charset=utf-8" is cut to "Text/HTML", lowered
// and gives `html`.
ResourceType resource_type_of(const std::optional<std::string>& content_type, std::string_view url) {
  if (!content_type) return resource_type_from_url(url);
  std::string_view media(*content_type);
  media = media.substr(0, media.find(';'));
  media = core::text::trim_white_space(media);
  if (media.empty()) return resource_type_from_url(url);
  const std::string m = core::text::ascii_lower(media);
  auto begins = [&](std::string_view prefix) { return m.rfind(prefix, 0) == 0; };
  auto contains = [&](std::string_view part) { return m.find(part) != std::string::npos; };
  if (m == "text/css") return ResourceType::css;
  if (m == "text/html") return ResourceType::html;
  if (m == "application/pdf") return ResourceType::pdf;
  if (m == "application/ogg") return ResourceType::media;
  if (m == "application/xhtml+xml") return ResourceType::html;
  if (contains("javascript") || contains("ecmascript")) return ResourceType::js;
  if (m == "text/jscript") return ResourceType::js;
  if (begins("image/")) return ResourceType::image;
  if (begins("audio/") || begins("video/")) return ResourceType::media;
  if (begins("font/")) return ResourceType::font;
  // Catches font types outside font/, such as application/font-woff.
  if (contains("font")) return ResourceType::font;
  return ResourceType::other;
}

ResourceType resource_type_from_url(std::string_view url) {
  // Cut first, as a query may hold slashes and dots of its own: /a/photo.JPG?src=/b.css must give
  // "jpg", not "css".
  url = url.substr(0, url.find_first_of("?#"));
  std::size_t slash = url.rfind('/');
  std::string_view segment = slash == std::string_view::npos ? url : url.substr(slash + 1);
  std::size_t dot = segment.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == segment.size()) return ResourceType::unknown;
  const std::string ext = core::text::ascii_lower(segment.substr(dot + 1));
  // Compared with a lowered extension, so entries must be lower case.
  static const std::pair<std::string_view, ResourceType> kTable[] = {
      {"htm", ResourceType::html},   {"html", ResourceType::html},   {"xhtml", ResourceType::html},
      {"php", ResourceType::html},   {"asp", ResourceType::html},    {"aspx", ResourceType::html},
      {"jsp", ResourceType::html},   {"css", ResourceType::css},     {"js", ResourceType::js},
      {"mjs", ResourceType::js},     {"png", ResourceType::image},   {"jpg", ResourceType::image},
      {"jpeg", ResourceType::image}, {"gif", ResourceType::image},   {"svg", ResourceType::image},
      {"ico", ResourceType::image},  {"bmp", ResourceType::image},   {"webp", ResourceType::image},
      {"avif", ResourceType::image}, {"pdf", ResourceType::pdf},     {"mp4", ResourceType::media},
      {"mp3", ResourceType::media},  {"ogg", ResourceType::media},   {"wav", ResourceType::media},
      {"mov", ResourceType::media},  {"webm", ResourceType::media},  {"ttf", ResourceType::font},
      {"otf", ResourceType::font},   {"eot", ResourceType::font},    {"woff", ResourceType::font},
      {"woff2", ResourceType::font},
  };
  for (const auto& [name, type] : kTable) {
    if (ext == name) return type;
  }
  return ResourceType::unknown;
}

}  // namespace quarnel::crawler
