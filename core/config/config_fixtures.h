// A configuration in which every field differs from its default, for the
// golden files, round trips, merging and masking tests.
#pragma once

#include "core/config/crawl_config.h"

namespace quarnel::core::testing {

inline CrawlConfig every_field_set() {
  CrawlConfig c;
  c.mode = CrawlMode::list;
  c.start_urls = {"https://shop.example/", "https://shop.example/\xC3\xA9t\xC3\xA9?q=1"};
  c.max_urls = 0;
  c.max_depth = 3;
  c.max_redirects = 4294967295u;
  c.max_url_length = 18446744073709551615u;
  c.max_page_bytes = 4294967296u;
  c.max_links_per_page = 0;
  c.max_query_strings = 2;
  c.crawl_subdomains = true;
  c.crawl_outside_start_folder = true;
  c.check_outside_start_folder = true;
  c.follow_internal_nofollow = true;
  c.follow_external_nofollow = true;
  c.cdn_domains = {"cdn.shop.example"};
  c.include = {"^https://shop\\.example/(products|blog)/"};
  c.exclude = {"\\?sort=", "("};
  c.crawl_images = false;
  c.crawl_css = false;
  c.crawl_js = false;
  c.crawl_media = true;
  c.crawl_canonicals = true;
  c.crawl_pagination = false;
  c.crawl_hreflang = true;
  c.crawl_amp = true;
  c.crawl_sitemaps = true;
  c.store_html = true;
  c.robots = RobotsMode::ignore_but_report;
  c.user_agent = "Mozilla/5.0 (compatible; Quarnel/0.9.0; +https://quarnel.app)";
  c.robots_user_agent = "Googlebot";
  c.threads = 16;
  c.max_rps = 2.5;
  c.timeout_secs = 60;
  c.retries_5xx = 0;
  c.proxy = "http://user:secret@proxy.local:3128";
  c.headers = {{"Accept-Language", "de-DE"},
               {"Authorization", "Bearer abc123"},
               {"X-Note", "tab\there \x1b \"quoted\" \\ /"},
               {"X-Note", ""}};
  c.cookies = CookieMode::none;
  c.auth = AuthConfig{AuthConfig::Http{"crawler", "s3cret"}};
  c.url_rewrite = UrlRewrite{
      false, {"utm_source", "utm_medium"}, {{"^(.*)/index\\.html$", "$1/"}, {"\\$", "$$"}}, true};
  c.render = RenderMode::java_script;
  c.measure_performance = false;
  c.performance_profile = PerformanceProfile::mobile;
  c.accessibility_checks = true;
  Thresholds& t = c.thresholds;
  t.title_max_chars = 70;
  t.title_min_chars = 30;
  t.title_max_px = 580;
  t.title_min_px = 200;
  t.desc_max_chars = 155;
  t.desc_min_chars = 70;
  t.desc_max_px = 990;
  t.desc_min_px = 400;
  t.h1_max_chars = 70;
  t.h2_max_chars = 80;
  t.url_max_chars = 115;
  t.alt_max_chars = 100;
  t.image_max_bytes = 204800;
  t.low_content_words = 200;
  t.high_outlinks = 1000;
  t.high_crawl_depth = 4294967295u;
  t.slow_response_ms = 1000;
  t.near_duplicate_similarity = 0.0000015;
  t.page_weight_kb = 18446744073709551615u;
  t.max_requests = 80;
  t.geo_min_h2 = 3;
  t.geo_toc_min_words = 500;
  t.geo_stale_days = 730;
  c.custom_searches = {{"Has price", "itemprop=\"price\"", false, true},
                       {"No lorem", "lorem\\s+ipsum", true, false}};
  c.custom_extractors = {
      {"SKU", ExtractorKind::x_path, "//span[@class='sku']", std::nullopt},
      {"Links", ExtractorKind::css_path, "a.product", std::string("href")},
      {"Price", ExtractorKind::regex, "\"price\":\\s*\"([^\"]+)\"", std::string("")}};
  c.custom_scripts = {{"Accept cookies", "document.querySelector('#ok')?.click();", true},
                      {"Title", "return document.title;", false}};
  c.issue_exclude_url_patterns = {};
  c.content_include_selectors = {"main", "article"};
  c.content_exclude_selectors = {};
  return c;
}

}  // namespace quarnel::core::testing
