#include "core/config/merge.h"

#include <gtest/gtest.h>

#include "core/config/config_fixtures.h"

namespace quarnel::core {
namespace {

using testing::every_field_set;

constexpr std::string_view kValidFields =
    "accessibility_checks, auth, cdn_domains, check_outside_start_folder, "
    "content_exclude_selectors, content_include_selectors, cookies, crawl_amp, crawl_canonicals, "
    "crawl_css, crawl_hreflang, crawl_images, crawl_js, crawl_media, crawl_outside_start_folder, "
    "crawl_pagination, crawl_sitemaps, crawl_subdomains, custom_extractors, custom_scripts, "
    "custom_searches, exclude, follow_external_nofollow, follow_internal_nofollow, headers, "
    "include, issue_exclude_url_patterns, max_depth, max_links_per_page, max_page_bytes, "
    "max_query_strings, max_redirects, max_rps, max_url_length, max_urls, measure_performance, "
    "mode, performance_profile, proxy, render, retries_5xx, robots, robots_user_agent, "
    "start_urls, store_html, threads, thresholds, timeout_secs, url_rewrite, user_agent";

json::Object partial(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok() && value->is_object()) << text;
  return value.ok() && value->is_object() ? value->as_object() : json::Object{};
}

CrawlConfig merged(const CrawlConfig& base, std::string_view text) {
  auto result = merge_partial_config(base, partial(text));
  EXPECT_TRUE(result.ok()) << text << ": " << (result.ok() ? "" : result.error());
  return result.ok() ? *result : CrawlConfig{};
}

std::string merge_error(const CrawlConfig& base, std::string_view text) {
  auto result = merge_partial_config(base, partial(text));
  EXPECT_FALSE(result.ok()) << text;
  return result.ok() ? std::string() : result.error();
}

TEST(MergePartialConfig, EmptyPartialGivesTheBase) {
  EXPECT_EQ(merged(every_field_set(), "{}"), every_field_set());
  EXPECT_EQ(merged(default_crawl_config(), "{}"), default_crawl_config());
}

TEST(MergePartialConfig, EntriesReplaceWholeTopLevelValues) {
  const CrawlConfig base = every_field_set();

  CrawlConfig expected = base;
  expected.threads = 8;
  expected.mode = CrawlMode::site;
  expected.headers = {{"X-Only", "1"}};
  EXPECT_EQ(merged(base, R"({"threads":8,"mode":"site","headers":[["X-Only","1"]]})"), expected);
  EXPECT_EQ(merged(base, R"({"headers":[["X-Only","1"]],"mode":"site","threads":8})"), expected);

  // A nested object changes only the keys it names; the base keeps the rest.
  expected = base;
  expected.thresholds.title_max_chars = 70;
  EXPECT_EQ(merged(base, R"({"thresholds":{"title_max_chars":70}})"), expected);
  expected = base;
  expected.url_rewrite.lowercase = !base.url_rewrite.lowercase;
  EXPECT_EQ(merged(base, base.url_rewrite.lowercase ? R"({"url_rewrite":{"lowercase":false}})"
                                                    : R"({"url_rewrite":{"lowercase":true}})"),
            expected);
  // A list inside one is still replaced whole.
  expected = base;
  expected.url_rewrite.remove_parameters = {"only"};
  EXPECT_EQ(merged(base, R"({"url_rewrite":{"remove_parameters":["only"]}})"), expected);
  // The same record's other keys stay; a record of another kind replaces it.
  expected = base;
  expected.auth = AuthConfig{AuthConfig::Http{"crawler", "new"}};
  EXPECT_EQ(merged(base, R"({"auth":{"password":"new"}})"), expected);
  EXPECT_EQ(merged(base, R"({"auth":{"type":"http","password":"new"}})"), expected);
  expected.auth = AuthConfig{AuthConfig::Cookies{}};
  EXPECT_EQ(merged(base, R"({"auth":{"type":"cookies","cookies":[]}})"), expected);
  // Into a record the base does not hold, the object is the whole record.
  CrawlConfig bare = base;
  bare.auth.reset();
  expected = bare;
  expected.auth = AuthConfig{AuthConfig::Http{"u", ""}};
  EXPECT_EQ(merged(bare, R"({"auth":{"type":"http","username":"u","password":""}})"), expected);

  // null clears the optional fields.
  const CrawlConfig cleared =
      merged(base, R"({"proxy":null,"auth":null,"max_urls":null,)"
                   R"("max_depth":null,"max_query_strings":null,"max_rps":null})");
  EXPECT_EQ(cleared.proxy, std::nullopt);
  EXPECT_EQ(cleared.auth, std::nullopt);
  EXPECT_EQ(cleared.max_urls, std::nullopt);
  EXPECT_EQ(cleared.max_rps, std::nullopt);

  // Values are read, not converted: an integer rate is a float; no range test.
  const CrawlConfig read = merged(base, R"({"max_rps":2,"threads":0,"auth":["cookies",[]]})");
  EXPECT_EQ(read.max_rps, std::optional<double>(2.0));
  EXPECT_EQ(read.threads, 0u);
  EXPECT_EQ(read.auth, (AuthConfig{AuthConfig::Cookies{}}));
  EXPECT_EQ(merged(base, R"({"threads":500})").threads, 500u);
}

TEST(MergePartialConfig, UnknownKeysAreRefusedBeforeAnythingIsApplied) {
  EXPECT_EQ(merge_error(default_crawl_config(), R"({"threads":2,"Threads":3})"),
            "unknown CrawlConfig field(s): Threads. Valid fields: " + std::string(kValidFields));
  EXPECT_EQ(merge_error(default_crawl_config(), R"({"zeta":1,"threads":"x","alpha":2,"mode ":3})"),
            "unknown CrawlConfig field(s): zeta, alpha, mode . Valid fields: " +
                std::string(kValidFields));
}

// A key a nested record does not hold is refused as one at the top is,
// named by its path with the record's valid keys: the reader would skip it
// and the change be answered as saved with nothing changed.
TEST(MergePartialConfig, UnknownNestedKeysAreRefusedAtEveryDepth) {
  const CrawlConfig base = every_field_set();
  const struct {
    const char* partial;
    const char* unknown;  // the message's list of unknown keys
    const char* a_valid;  // one of the valid keys it lists
  } kCases[] = {
      {R"({"thresholds":{"title_max_char":55}})", "thresholds.title_max_char", "thresholds.title_max_chars"},
      {R"({"threads":2,"url_rewrite":{"lowercase":true,"Lowercase":true,"x":1}})", "url_rewrite.Lowercase, url_rewrite.x",
       "url_rewrite.lowercase"},
      {R"({"auth":{"pasword":"new"}})", "auth.pasword", "auth.password"},
  };
  for (const auto& c : kCases) {
    const std::string error = merge_error(base, c.partial);
    EXPECT_EQ(error.rfind("unknown CrawlConfig field(s): " + std::string(c.unknown) + ". Valid fields: ", 0), 0u)
        << c.partial << ": " << error;
    EXPECT_NE(error.find(c.a_valid), std::string::npos) << error;
  }
  // A record of another kind is given whole: the reader names what it lacks.
  EXPECT_EQ(merge_error(base, R"({"auth":{"type":"cookies","pasword":"x"}})"),
            "invalid CrawlConfig value: missing field `cookies`");
}

TEST(MergePartialConfig, ValuesTheReaderRefusesFailWithItsMessage) {
  const struct {
    const char* partial;
    const char* error;
  } kCases[] = {
      {R"({"threads":null})", "invalid CrawlConfig value: invalid type: null, expected usize"},
      {R"({"crawl_subdomains":"yes"})",
       "invalid CrawlConfig value: invalid type: string \"yes\", expected a boolean"},
      {R"({"threads":8.0})",
       "invalid CrawlConfig value: invalid type: floating point `8.0`, expected usize"},
      // The first bad value in the record's key order is the one reported.
      {R"({"threads":"x","mode":"js"})",
       "invalid CrawlConfig value: unknown variant `js`, expected `site` or `list`"},
      {R"({"url_rewrite":null})",
       "invalid CrawlConfig value: invalid type: null, expected struct UrlRewrite"},
      {R"({"auth":{"type":"cookies","username":"u"}})", "invalid CrawlConfig value: missing field `cookies`"},
      {R"({"headers":[["a","b","c"]]})",
       "invalid CrawlConfig value: invalid length 3, expected fewer elements in array"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(merge_error(every_field_set(), c.partial), c.error) << c.partial;
  }
}

}  // namespace
}  // namespace quarnel::core
