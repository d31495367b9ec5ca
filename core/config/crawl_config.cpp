#include "core/config/crawl_config.h"

#ifndef QUARNEL_VERSION
#error "the build passes QUARNEL_VERSION"
#endif
#ifndef QUARNEL_USER_AGENT_HOST
#error "the build passes QUARNEL_USER_AGENT_HOST"
#endif

namespace quarnel::core {

std::string_view program_version() {
  return QUARNEL_VERSION;
}

std::string default_user_agent() {
  std::string out = "Mozilla/5.0 (compatible; Quarnel/";
  out += program_version();
  out += "; +https://";
  out += QUARNEL_USER_AGENT_HOST;
  out += ")";
  return out;
}

CrawlConfig default_crawl_config() {
  return CrawlConfig{};
}

CrawlConfig clone(const CrawlConfig& config) {
  return config;
}

Result<CrawlConfig, json::ReadError> read_crawl_config(std::string_view text) {
  return json::read_json<CrawlConfig>(text);
}

Result<CrawlConfig, json::ReadError> read_crawl_config_value(const json::Value& value) {
  return json::read_json_value<CrawlConfig>(value);
}

Result<void, std::string> write_crawl_config(const CrawlConfig& config, std::string& out, json::Form form) {
  json::Writer writer(out, form, json::FloatStyle::config);
  json::write_json(writer, config);
  if (writer.refused()) return fail(std::string(json::kNonFiniteNumber));
  return {};
}

void write_crawl_config(json::Writer& out, const CrawlConfig& config) {
  json::write_json(out, config);
}

json::Object crawl_config_to_object(const CrawlConfig& config) {
  return std::move(json::to_value(config).as_object());
}

}  // namespace quarnel::core

namespace quarnel::core::json {

RecordDesc<CrawlConfig> JsonRecord<CrawlConfig>::describe() {
  using T = CrawlConfig;
  return RecordDesc<T>("CrawlConfig",
                       {
                           field<&T::mode>("mode"),
                           field<&T::start_urls>("start_urls"),
                           field<&T::max_urls>("max_urls"),
                           field<&T::max_depth>("max_depth"),
                           field<&T::max_redirects>("max_redirects"),
                           field<&T::max_url_length, UsizeCodec>("max_url_length"),
                           field<&T::max_page_bytes>("max_page_bytes"),
                           field<&T::max_links_per_page, UsizeCodec>("max_links_per_page"),
                           field<&T::max_query_strings>("max_query_strings"),
                           field<&T::crawl_subdomains>("crawl_subdomains"),
                           field<&T::crawl_outside_start_folder>("crawl_outside_start_folder"),
                           field<&T::check_outside_start_folder>("check_outside_start_folder"),
                           field<&T::follow_internal_nofollow>("follow_internal_nofollow"),
                           field<&T::follow_external_nofollow>("follow_external_nofollow"),
                           field<&T::cdn_domains>("cdn_domains"),
                           field<&T::include>("include"),
                           field<&T::exclude>("exclude"),
                           field<&T::crawl_images>("crawl_images"),
                           field<&T::crawl_css>("crawl_css"),
                           field<&T::crawl_js>("crawl_js"),
                           field<&T::crawl_media>("crawl_media"),
                           field<&T::crawl_canonicals>("crawl_canonicals"),
                           field<&T::crawl_pagination>("crawl_pagination"),
                           field<&T::crawl_hreflang>("crawl_hreflang"),
                           field<&T::crawl_amp>("crawl_amp"),
                           field<&T::crawl_sitemaps>("crawl_sitemaps"),
                           field<&T::store_html>("store_html"),
                           field<&T::robots>("robots"),
                           field<&T::user_agent>("user_agent"),
                           field<&T::robots_user_agent>("robots_user_agent"),
                           field<&T::threads, UsizeCodec>("threads"),
                           field<&T::max_rps>("max_rps"),
                           field<&T::timeout_secs>("timeout_secs"),
                           field<&T::retries_5xx>("retries_5xx"),
                           field<&T::proxy>("proxy"),
                           field<&T::headers>("headers"),
                           field<&T::cookies>("cookies"),
                           field<&T::auth>("auth"),
                           field<&T::url_rewrite>("url_rewrite"),
                           field<&T::render>("render"),
                           field<&T::measure_performance>("measure_performance"),
                           field<&T::performance_profile>("performance_profile"),
                           field<&T::accessibility_checks>("accessibility_checks"),
                           field<&T::thresholds>("thresholds"),
                           field<&T::custom_searches>("custom_searches"),
                           field<&T::custom_extractors>("custom_extractors"),
                           field<&T::custom_scripts>("custom_scripts"),
                           field<&T::issue_exclude_url_patterns>("issue_exclude_url_patterns"),
                           field<&T::content_include_selectors>("content_include_selectors"),
                           field<&T::content_exclude_selectors>("content_exclude_selectors"),
                       })
      .with_default_record(default_crawl_config);
}

}  // namespace quarnel::core::json
