#include "core/config/crawl_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "core/config/config_fixtures.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::every_field_set;
using testing::expect_text_errors;
using testing::expect_value_errors;
using testing::read_both;
using testing::read_golden;

// The goldens hold the default User-Agent of the default build settings;
// a build with another version or host compares against its own.
constexpr std::string_view kGoldenUserAgent =
    "Mozilla/5.0 (compatible; Quarnel/1.0.2; +https://quarnel.app)";

std::string with_build_user_agent(std::string golden) {
  const std::string actual = default_user_agent();
  const std::size_t at = golden.find(kGoldenUserAgent);
  if (at != std::string::npos) golden.replace(at, kGoldenUserAgent.size(), actual);
  return golden;
}

constexpr std::string_view kGoldenDir = "core/config/testdata/";

// QUARNEL_UPDATE_GOLDENS=1 rewrites the golden files from the current writer
// (review the diff before committing it).
void check_golden(std::string_view name, const std::string& written) {
  if (std::getenv("QUARNEL_UPDATE_GOLDENS") != nullptr) {
    std::string text = written;
    const std::size_t at = text.find(default_user_agent());
    if (at != std::string::npos) text.replace(at, default_user_agent().size(), kGoldenUserAgent);
    std::ofstream(
        std::string(QUARNEL_SOURCE_DIR) + "/" + std::string(kGoldenDir) + std::string(name),
        std::ios::binary)
        << text << '\n';
    return;
  }
  EXPECT_EQ(written,
            with_build_user_agent(read_golden(std::string(kGoldenDir) + std::string(name))))
      << name;
}

TEST(CrawlConfig, DefaultUserAgentNamesVersionAndHost) {
  EXPECT_EQ(default_user_agent(), std::string("Mozilla/5.0 (compatible; Quarnel/") + QUARNEL_VERSION
                                      "; +https://" QUARNEL_USER_AGENT_HOST ")");
  EXPECT_EQ(program_version(), QUARNEL_VERSION);
  EXPECT_EQ(default_crawl_config().user_agent, default_user_agent());
}

TEST(CrawlConfig, DefaultsAndEveryFieldSetMatchTheGoldens) {
  std::string text;
  ASSERT_TRUE(write_crawl_config(default_crawl_config(), text, json::Form::compact));
  check_golden("default_config.compact.json", text);
  text.clear();
  ASSERT_TRUE(write_crawl_config(default_crawl_config(), text, json::Form::pretty));
  check_golden("default_config.pretty.json", text);
  check_golden("every_field_set.compact.json", json::write_json(every_field_set()));
  check_golden("every_field_set.pretty.json",
               json::write_json(every_field_set(), json::Form::pretty));

  // The goldens read back as the records they were written from.
  EXPECT_EQ(read_both<CrawlConfig>(with_build_user_agent(
                read_golden(std::string(kGoldenDir) + "default_config.pretty.json"))),
            default_crawl_config());
  EXPECT_EQ(
      read_both<CrawlConfig>(read_golden(std::string(kGoldenDir) + "every_field_set.compact.json")),
      every_field_set());
}

TEST(CrawlConfig, RoundTripsInEveryForm) {
  testing::expect_round_trip(default_crawl_config());
  testing::expect_round_trip(every_field_set());
  CrawlConfig cookies = every_field_set();
  cookies.auth = AuthConfig{AuthConfig::Cookies{{{"sid", "1"}, {"sid", ""}}}};
  for (double rps : {0.85, 0.00001, 1e15, 1e16, 123456.789, 1e-300}) {
    cookies.max_rps = rps;
    testing::expect_round_trip(cookies);
  }
  // The value form holds the 50 keys in order, as the MCP answers show it.
  const json::Object object = crawl_config_to_object(every_field_set());
  ASSERT_EQ(object.size(), 50u);
  EXPECT_EQ(object.members().front().key, "mode");
  EXPECT_EQ(object.members().back().key, "content_exclude_selectors");
}

TEST(CrawlConfig, CloneIsIndependent) {
  const CrawlConfig original = every_field_set();
  CrawlConfig copy = clone(original);
  EXPECT_EQ(copy, original);
  copy.start_urls.push_back("https://other.example/");
  copy.custom_extractors[0].name = "changed";
  std::get<AuthConfig::Http>(copy.auth->method).password = "changed";
  copy.thresholds.title_max_chars = 1;
  EXPECT_EQ(original, every_field_set());
}

TEST(CrawlConfig, AbsentKeysTakeTheDefaults) {
  const CrawlConfig defaults = default_crawl_config();
  for (const char* text : {"{}", "[]", " \t\r\n{ }\n", R"({"Mode":"list","Max_redirects":3})",
                           R"({"x":{"a":[1,{"b":[[]]}]},"x":null,"y":-1.5e300})"}) {
    EXPECT_EQ(read_both<CrawlConfig>(text), defaults) << text;
  }

  // Keys compare after their escapes are decoded.
  EXPECT_EQ(read_both<CrawlConfig>(R"({"max\u005fredirects":3})").max_redirects, 3u);

  // An unknown key between known ones does not disturb them.
  CrawlConfig c = read_both<CrawlConfig>(R"({"threads":2,"zz":{"a":[{"b":{}}]},"timeout_secs":5})");
  EXPECT_EQ(c.threads, 2u);
  EXPECT_EQ(c.timeout_secs, 5u);

  // Lists with defaults: absent gives the defaults, [] gives empty.
  EXPECT_EQ(read_both<CrawlConfig>("{}").content_exclude_selectors,
            (std::vector<std::string>{"nav", "footer"}));
  EXPECT_EQ(read_both<CrawlConfig>("{}").issue_exclude_url_patterns,
            (std::vector<std::string>{"/wp-admin/", "/wp-login.php"}));
  c = read_both<CrawlConfig>(R"({"content_exclude_selectors":[],"issue_exclude_url_patterns":[]})");
  EXPECT_TRUE(c.content_exclude_selectors.empty());
  EXPECT_TRUE(c.issue_exclude_url_patterns.empty());

  // Only a missing user agent takes the running version's default.
  const char* old_agent = "Mozilla/5.0 (compatible; Quarnel/0.1.0; +https://quarnel.app)";
  c = read_both<CrawlConfig>(std::string(R"({"user_agent":")") + old_agent + "\"}");
  EXPECT_EQ(c.user_agent, old_agent);
  EXPECT_NE(json::write_json(c).find(old_agent), std::string::npos);
  EXPECT_EQ(read_both<CrawlConfig>(R"({"user_agent":""})").user_agent, "");

  // The positional form fills the first fields in declaration order.
  c = read_both<CrawlConfig>(R"(["list",["https://a.example/"],7])");
  CrawlConfig expected;
  expected.mode = CrawlMode::list;
  expected.start_urls = {"https://a.example/"};
  expected.max_urls = 7;
  EXPECT_EQ(c, expected);
}

TEST(CrawlConfig, OptionalFieldsTellAbsentFromZero) {
  CrawlConfig c =
      read_both<CrawlConfig>(R"({"max_rps":null,"proxy":null,"max_urls":null,"max_depth":null,)"
                             R"("max_query_strings":null,"auth":null})");
  EXPECT_EQ(c, default_crawl_config());

  c = read_both<CrawlConfig>(R"({"max_urls":0,"max_depth":0,"max_query_strings":0,"max_rps":2})");
  EXPECT_EQ(c.max_urls, std::optional<std::uint64_t>(0));
  EXPECT_EQ(c.max_depth, std::optional<std::uint32_t>(0));
  EXPECT_EQ(c.max_query_strings, std::optional<std::uint32_t>(0));
  EXPECT_EQ(c.max_rps, std::optional<double>(2.0));
  const std::string written = json::write_json(c);
  EXPECT_NE(written.find(R"("max_urls":0,"max_depth":0,)"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("max_rps":2.0,)"), std::string::npos) << written;

  // Values the record does not judge: zero threads, 2^32 page bytes, the
  // largest unsigned values.
  c = read_both<CrawlConfig>(
      R"({"threads":0,"max_page_bytes":4294967296,"max_url_length":18446744073709551615})");
  EXPECT_EQ(c.threads, 0u);
  EXPECT_EQ(c.max_page_bytes, 4294967296u);
  EXPECT_EQ(c.max_url_length, 18446744073709551615u);
}

TEST(CrawlConfig, NonFiniteRateIsWrittenAsNullAndReadsAsAbsent) {
  for (double rps :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    CrawlConfig c;
    c.max_rps = rps;
    const std::string written = json::write_json(c);
    EXPECT_NE(written.find(R"("max_rps":null,)"), std::string::npos);
    EXPECT_EQ(read_both<CrawlConfig>(written).max_rps, std::nullopt);
  }
}

TEST(CrawlConfig, TextsAreEscapedOnlyWhereNeeded) {
  CrawlConfig c;
  c.robots_user_agent = "a\x1b/\xC3\xA9\"\\\t";
  const std::string written = json::write_json(c);
  EXPECT_NE(written.find(R"("robots_user_agent":"a\u001b/é\"\\\t")"), std::string::npos) << written;
  EXPECT_EQ(read_both<CrawlConfig>(written), c);
}

// Each of the 50 keys, given a value of the wrong kind, names its type.
TEST(CrawlConfig, EachKeyNamesItsTypeInErrors) {
  const std::pair<const char*, const char*> kKeys[] = {
      {"mode", "string or map"},
      {"start_urls", "a sequence"},
      {"max_urls", "u64"},
      {"max_depth", "u32"},
      {"max_redirects", "u32"},
      {"max_url_length", "usize"},
      {"max_page_bytes", "u64"},
      {"max_links_per_page", "usize"},
      {"max_query_strings", "u32"},
      {"crawl_subdomains", "a boolean"},
      {"crawl_outside_start_folder", "a boolean"},
      {"check_outside_start_folder", "a boolean"},
      {"follow_internal_nofollow", "a boolean"},
      {"follow_external_nofollow", "a boolean"},
      {"cdn_domains", "a sequence"},
      {"include", "a sequence"},
      {"exclude", "a sequence"},
      {"crawl_images", "a boolean"},
      {"crawl_css", "a boolean"},
      {"crawl_js", "a boolean"},
      {"crawl_media", "a boolean"},
      {"crawl_canonicals", "a boolean"},
      {"crawl_pagination", "a boolean"},
      {"crawl_hreflang", "a boolean"},
      {"crawl_amp", "a boolean"},
      {"crawl_sitemaps", "a boolean"},
      {"store_html", "a boolean"},
      {"robots", "string or map"},
      {"user_agent", "a string"},
      {"robots_user_agent", "a string"},
      {"threads", "usize"},
      {"max_rps", "f64"},
      {"timeout_secs", "u64"},
      {"retries_5xx", "u32"},
      {"proxy", "a string"},
      {"headers", "a sequence"},
      {"cookies", "string or map"},
      {"auth", "internally tagged enum AuthConfig"},
      {"url_rewrite", "struct UrlRewrite"},
      {"render", "string or map"},
      {"measure_performance", "a boolean"},
      {"performance_profile", "string or map"},
      {"accessibility_checks", "a boolean"},
      {"thresholds", "struct Thresholds"},
      {"custom_searches", "a sequence"},
      {"custom_extractors", "a sequence"},
      {"custom_scripts", "a sequence"},
      {"issue_exclude_url_patterns", "a sequence"},
      {"content_include_selectors", "a sequence"},
      {"content_exclude_selectors", "a sequence"},
  };
  // The table is also the written key order.
  const json::Object written = crawl_config_to_object(default_crawl_config());
  ASSERT_EQ(written.size(), std::size(kKeys));
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    EXPECT_EQ(written.members()[i].key, kKeys[i].first);
  }

  for (const auto& [key, type] : kKeys) {
    const bool boolean = std::string_view(type) == "a boolean";
    const json::Value wrong = boolean ? json::Value(1) : json::Value(true);
    auto read = read_crawl_config_value(json::Value(json::Object{{key, wrong}}));
    ASSERT_FALSE(read.ok()) << key;
    EXPECT_EQ(read.error().message, std::string("invalid type: ") +
                                        (boolean ? "integer `1`" : "boolean `true`") +
                                        ", expected " + type)
        << key;
  }
}

TEST(CrawlConfig, ReadingErrors) {
  // The 50 fields in order, then one more.
  const std::string fifty_one =
      R"(["site",[],null,null,10,2000,52428800,10000,null,false,false,false,false,false,)"
      R"([],[],[],true,true,true,false,false,true,false,false,false,false,"respect","ua",)"
      R"("Quarnel",4,null,30,1,null,[],"session",null,{},"text_only",true,"desktop",false,)"
      R"({},[],[],[],[],[],[],0])";
  const std::size_t extra = fifty_one.size() - 1;  // the 51st element, just before "]"

  // Deep enough that the 128th container stands inside a kept member of
  // the kind object.
  const std::string deep_prefix = R"({"custom_extractors":[{"name":"n","kind":{"x":)";
  const std::string deep = deep_prefix + std::string(130, '[') + std::string(130, ']') + "}}]}";

  expect_text_errors<CrawlConfig>({
      {R"({"mode":"site","mode":"site"})", "duplicate field `mode` at line 1 column 21"},
      {R"({"mode":"site","mode":"list"})", "duplicate field `mode` at line 1 column 21"},
      {R"({"x":1,"mode":"list","mode":"list"})", "duplicate field `mode` at line 1 column 27"},
      {R"({"max_redirects":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 19"},
      {R"({"max_redirects":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 27"},
      {R"({"retries_5xx":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 25"},
      {R"({"threads":2.0})",
       "invalid type: floating point `2.0`, expected usize at line 1 column 14"},
      {R"({"threads":1e3})",
       "invalid type: floating point `1000.0`, expected usize at line 1 column 14"},
      {R"({"timeout_secs":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 36"},
      {R"({"threads":null})", "invalid type: null, expected usize at line 1 column 15"},
      {R"({"max_rps":1e400})", "number out of range at line 1 column 16"},
      {R"({"start_urls":null})", "invalid type: null, expected a sequence at line 1 column 18"},
      {R"({"user_agent":null})", "invalid type: null, expected a string at line 1 column 18"},
      {R"({"crawl_images":"yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 21"},
      {R"({"headers":{"a":"b"}})", "invalid type: map, expected a sequence at line 1 column 11"},
      {R"({"headers":[["a","b","c"]]})", "trailing characters at line 1 column 22"},
      {R"({"headers":[["a"]]})",
       "invalid length 1, expected a tuple of size 2 at line 1 column 17"},
      {R"({"max_redirects":3,})", "trailing comma at line 1 column 20"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n\n  x", "trailing characters at line 3 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {R"({"unknown":[1,2,}})", "expected value at line 1 column 17"},
      {R"({"unknown":[1,2])", "EOF while parsing an object at line 1 column 16"},
      {R"({"start_urls":["a",]})", "trailing comma at line 1 column 20"},
      {R"({"start_urls":["\x"]})", "invalid escape at line 1 column 18"},
      {R"({"start_urls":["\uDC00"]})", "lone leading surrogate in hex escape at line 1 column 22"},
      {R"({"start_urls":["\uD800x"]})", "unexpected end of hex escape at line 1 column 23"},
      {"{\"start_urls\":[\"\xC3\"]}", "invalid unicode code point at line 1 column 17"},
      {"{\"start_urls\":[\"a\nb\"]}",
       "control character (\\u0000-\\u001F) found while parsing "
       "a string at line 2 column 0"},
      {R"({"threads":01})", "invalid number at line 1 column 13"},
      {R"({"threads":-})", "invalid number at line 1 column 13"},
      {R"({"max_rps":1.})", "invalid number at line 1 column 14"},
      {R"({"user_agent":"abc)", "EOF while parsing a string at line 1 column 18"},
      {R"({"start_urls":["a" "b"]})", "expected `,` or `]` at line 1 column 20"},
      {R"({"threads":4 "mode":"site"})", "expected `,` or `}` at line 1 column 14"},
      {R"({"threads":4)", "EOF while parsing an object at line 1 column 12"},
      {R"({"start_urls":["a")", "EOF while parsing a list at line 1 column 18"},
      {R"({"threads" 4})", "expected `:` at line 1 column 12"},
      {R"({threads:4})", "key must be a string at line 1 column 2"},
      {R"({"threads":tru})", "expected ident at line 1 column 15"},
      {R"("config")",
       "invalid type: string \"config\", expected struct CrawlConfig at line 1 column 8"},
      {"true", "invalid type: boolean `true`, expected struct CrawlConfig at line 1 column 4"},
      {"-2", "invalid type: integer `-2`, expected struct CrawlConfig at line 1 column 2"},
      {"1.50",
       "invalid type: floating point `1.5`, expected struct CrawlConfig at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {fifty_one, "trailing characters at line 1 column " + std::to_string(extra)},
      {deep,
       "recursion limit exceeded at line 1 column " + std::to_string(deep_prefix.size() + 124)},
  });
  expect_value_errors<CrawlConfig>({
      {fifty_one, "invalid length 51, expected fewer elements in array"},
      {R"({"max_redirects":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"headers":[["a","b","c"]]})", "invalid length 3, expected fewer elements in array"},
      {R"("config")", "invalid type: string \"config\", expected struct CrawlConfig"},
  });
}

// A schedule's configuration may be null: not set.
TEST(CrawlConfig, OptionalConfigurationReadsNullAsNotSet) {
  auto none = json::read_json<std::optional<CrawlConfig>>(" null\n");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, std::nullopt);
  auto some = json::read_json<std::optional<CrawlConfig>>("{}");
  ASSERT_TRUE(some.ok());
  EXPECT_EQ(*some, default_crawl_config());
  EXPECT_EQ(json::read_json<std::optional<CrawlConfig>>("nil").error().to_string(),
            "expected ident at line 1 column 2");
  EXPECT_EQ(json::read_json<std::optional<CrawlConfig>>("nu").error().to_string(),
            "EOF while parsing a value at line 1 column 2");
}

TEST(CrawlConfig, UnknownValuesAreSkippedAtAnyDepth) {
  const std::string deep =
      R"({"x":)" + std::string(300, '[') + std::string(300, ']') + R"(,"threads":2})";
  auto read = read_crawl_config(deep);
  ASSERT_TRUE(read.ok()) << read.error().to_string();
  EXPECT_EQ(read->threads, 2u);
}

}  // namespace
}  // namespace quarnel::core
