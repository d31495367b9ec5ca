/*
 * Pins the behaviour of the URL helpers by feeding literal URLs, hosts and paths through them and
 * comparing the results with fixed strings and flags. The cases run from canonical form and host
 * keys up to the crawl decisions, is_internal_url and should_crawl_url, which read a CrawlConfig
 * beside the URL. Many tests change one config between calls, so the order of statements matters:
 * a setting stays in force until it is overwritten. The tests with several configurations also
 * check that a reading made for one is not used to answer for another.
 */
#include "core/url_utils/url_utils.h"

#include <gtest/gtest.h>

namespace quarnel::core::url_utils {
namespace {

// Everything except the start URLs stays at its default, so a test's result depends on the fields
// it sets itself. An empty list is valid input and gives a config with no site of its own.
CrawlConfig site(std::vector<std::string> start_urls) {
  CrawlConfig config = default_crawl_config();
  config.start_urls = std::move(start_urls);
  return config;
}

TEST(UrlUtilsNormalize, CanonicalFormsAndErrorKinds) {
  CrawlConfig config = default_crawl_config();
  // The space and the control byte at the ends are trimmed, scheme and host are lowercased, and
  // port 80 goes as the http default. "/a/./b/../c" resolves to "/a/c", "%7e" decodes to "~", and
  // the empty query goes with the fragment.
  auto canonical = normalize_url(std::nullopt, " HTTP://Shop.TEST:80/a/./b/../c/%7euser/?#top\x01",
                                 config);
  ASSERT_TRUE(canonical);
  EXPECT_EQ(canonical->value(), "http://shop.test/a/c/~user/");
  // "../x" leaves "/dir/", the folder of the base's "page", and so lands at "/x".
  auto relative = normalize_url(std::string_view("http://shop.test/dir/page"), "../x#f", config);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->value(), "http://shop.test/x");
  // The result has two layers: a well-formed URL of a scheme that is not crawled succeeds with an
  // empty optional, while an unreadable URL is an error. Callers must test both before taking the
  // value.
  auto other_scheme = normalize_url(std::nullopt, "javascript:void(0)", config);
  ASSERT_TRUE(other_scheme);
  EXPECT_FALSE(other_scheme->has_value());

  auto bad = normalize_url(std::nullopt, "http://exa mple.test/", config);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, CoreErrorKind::invalid_url);
  EXPECT_TRUE(bad.error().to_string().starts_with("invalid url: http://exa mple.test/: "))
      << bad.error().to_string();

  // A lone "(" does not compile as a regex. The URL here is fine, so the failure must carry the
  // config kind and name the pattern. This step comes last because the broken rule stays in the
  // config.
  config.url_rewrite.regex_replace = {{"(", "x"}};
  auto rule = normalize_url(std::nullopt, "http://h/", config);
  ASSERT_FALSE(rule);
  EXPECT_EQ(rule.error().kind, CoreErrorKind::config);
  EXPECT_EQ(rule.error().to_string(), "config: invalid url_rewrite regex: (");
}

TEST(UrlUtilsSiteKey, HostsKeysAndSplitting) {
  struct Case {
    const char* url;
    const char* host;
    const char* key;
  };
  // A port enters the key when it is not the scheme's default: 80 on http disappears, 8443 on
  // https stays. An IPv6 host has brackets in its key just when a port follows, since the port's
  // colon would otherwise read as part of the address.
  for (const Case& c : std::initializer_list<Case>{
           {"http://Shop.Test./a", "shop.test", "shop.test"},
           {"http://shop.test:80/", "shop.test", "shop.test"},
           {"https://shop.test:8443/", "shop.test", "shop.test:8443"},
           {"http://[::1]:8080/", "::1", "[::1]:8080"},
           {"http://[::1]/", "::1", "::1"},
           {"http://127.0.0.1:81/", "127.0.0.1", "127.0.0.1:81"},
       }) {
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(host_of(*url), c.host) << c.url;
    EXPECT_EQ(site_key(*url), c.key) << c.url;
  }
  // Both literals must parse, as the result is dereferenced unchecked. A mailto URL has no host,
  // and a file URL with an empty host gives no key.
  EXPECT_FALSE(host_of(*Url::parse("mailto:a@b")));
  EXPECT_FALSE(site_key(*Url::parse("file:///etc/hosts")));

  struct Split {
    const char* key;
    const char* host;
    std::optional<std::string> port;
  };
  // A port is split off when digits alone follow the colon and the host is either bracketed or has
  // no other colon. "fe80::1:80" stays whole because 80 may be the address's last group. A
  // rejected port leaves the key untouched, so "shop.test:" keeps its colon.
  for (const Split& s : std::initializer_list<Split>{
           {"shop.test", "shop.test", std::nullopt},
           {"shop.test:8080", "shop.test", "8080"},
           {"[::1]:8080", "::1", "8080"},
           {"::1", "::1", std::nullopt},
           {"fe80::1:80", "fe80::1:80", std::nullopt},
           {"shop.test:", "shop.test:", std::nullopt},
           {"shop.test:8a", "shop.test:8a", std::nullopt},
       }) {
    HostPort split = split_host_port(s.key);
    EXPECT_EQ(split.host, s.host) << s.key;
    EXPECT_EQ(split.port, s.port) << s.key;
  }
}

TEST(UrlUtilsSiteKey, SameSite) {
  struct Case {
    const char* a;
    const char* b;
    bool subdomains;
    bool expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"shop.test", "SHOP.test.", false, true},
           {"www.shop.test", "shop.test", false, true},
           {"blog.shop.test", "shop.test", false, false},
           {"blog.shop.test", "shop.test", true, true},
           {"shop.test:8080", "shop.test", false, false},
           {"shop.test:8080", "shop.test:8081", false, false},
           {"shop.test:8080", "www.shop.test:8080", false, true},
           {"[::1]:8080", "::1", false, false},
           {"a.co.uk", "b.co.uk", true, false},
           {"x.a.co.uk", "y.a.co.uk", true, true},
           {"10.0.0.1", "10.0.0.2", true, false},
           {"www.", "www.", false, true},
       }) {
    EXPECT_EQ(same_site(c.a, c.b, c.subdomains), c.expected)
        << c.a << " / " << c.b << " subdomains " << c.subdomains;
  }
}

TEST(UrlUtilsSiteKey, RegistrableDomain) {
  // Addresses, single labels and a bare public suffix come back as they are, having no shorter
  // domain to give. Otherwise one label is kept in front of the suffix, so "a.b.c.y.co.uk" gives
  // "y.co.uk". Spaces, case and the final dot are evened out first.
  for (auto [host, expected] : std::initializer_list<std::pair<const char*, const char*>>{
           {"127.0.0.1", "127.0.0.1"},
           {"[::1]", "[::1]"},
           {"co.uk", "co.uk"},
           {"a.b.c.y.co.uk", "y.co.uk"},
           {" WWW.Shop.Test. ", "shop.test"},
           {"localhost", "localhost"},
           {"shop.com", "shop.com"},
       }) {
    EXPECT_EQ(registrable_domain(host), expected) << host;
  }
}

TEST(UrlUtilsInternal, StartUrlsSubdomainsPortsAndCdns) {
  // The start URL has no scheme, and both http and https addresses of its host count as internal.
  CrawlConfig config = site({"shop.test"});
  EXPECT_TRUE(is_internal_url("https://www.shop.test/x", config));
  EXPECT_TRUE(is_internal_url(" http://shop.test/a ", config));
  EXPECT_FALSE(is_internal_url("http://blog.shop.test/", config));
  EXPECT_FALSE(is_internal_url("http://shop.test:8080/", config));
  EXPECT_FALSE(is_internal_url("ftp://shop.test/", config));
  EXPECT_FALSE(is_internal_url("not a url", config));
  // The same config has already answered for this URL, so the changed flag must take effect on the
  // next call.
  config.crawl_subdomains = true;
  EXPECT_TRUE(is_internal_url("http://blog.shop.test/", config));

  CrawlConfig cdn = site({"https://shop.test/"});
  // Entries are reduced to a bare host: scheme, "*.", path and stray dots go, leaving
  // "cdn.shop.test" and "static.test". A host matches when it equals an entry or ends with it
  // after a dot, which keeps "xcdn.shop.test" out. Entries that reduce to nothing must match
  // nothing, or "other.test" would become internal.
  cdn.cdn_domains = {"https://*.cdn.shop.test/path", "", "*.", "..Static.Test.."};
  EXPECT_TRUE(is_internal_url("https://img.cdn.shop.test/a.png", cdn));
  EXPECT_TRUE(is_internal_url("http://cdn.shop.test/", cdn));
  EXPECT_TRUE(is_internal_url("http://a.static.test/", cdn));
  EXPECT_FALSE(is_internal_url("http://xcdn.shop.test/", cdn));
  EXPECT_FALSE(is_internal_url("http://other.test/", cdn));

  EXPECT_FALSE(is_internal_url("http://shop.test/", site({})));
  // Neither entry yields a site; parse_user_url refuses the same two forms.
  EXPECT_FALSE(is_internal_url("http://shop.test/", site({"", "//shop.test"})));
}

TEST(UrlUtilsScope, StartFolderRule) {
  // The start folder is "/blog/", the path without its file name. "/blog" counts as the folder
  // itself, while "/blogger" merely shares its letters. The rule binds the start site alone, so
  // "other.test" passes here and it is left to is_internal_url to tell it apart as external.
  CrawlConfig config = site({"http://shop.test/blog/index.html"});
  for (auto [url, expected] : std::initializer_list<std::pair<const char*, bool>>{
           {"http://shop.test/blog/x", true},
           {"http://shop.test/blog", true},
           {"http://www.shop.test/blog/y", true},
           {"http://shop.test/list", false},
           {"http://shop.test/blogger", false},
           {"http://other.test/", true},
           {"mailto:a@shop.test", false},
       }) {
    EXPECT_EQ(should_crawl_url(url, config), expected) << url;
  }
  config.crawl_outside_start_folder = true;
  EXPECT_TRUE(should_crawl_url("http://shop.test/list", config));
  // Switched back so that list mode alone explains the next result.
  config.crawl_outside_start_folder = false;
  config.mode = CrawlMode::list;
  EXPECT_TRUE(should_crawl_url("http://shop.test/list", config));

  // A second start URL opens its own folder; subdomains are in scope whole.
  CrawlConfig two = site({"http://shop.test/blog/", "http://shop.test/docs"});
  EXPECT_TRUE(should_crawl_url("http://shop.test/docs/a", two));
  EXPECT_FALSE(should_crawl_url("http://shop.test/cart", two));
  two.crawl_subdomains = true;
  EXPECT_TRUE(should_crawl_url("http://help.shop.test/cart", two));
  // "www" is treated as the start site itself and not as a subdomain, so the folder rule still
  // applies to it.
  EXPECT_FALSE(should_crawl_url("http://www.shop.test/cart", two));
}

TEST(UrlUtilsScope, LengthQueryIncludeAndExclude) {
  // Without start URLs there is no folder rule, so the limits and patterns below decide alone.
  CrawlConfig config = site({});
  config.max_query_strings = 1;
  // Empty pieces between "&" signs are not counted, so "a=1&&" is one parameter and fits the limit
  // of 1. Text after "#" is not part of the query.
  EXPECT_TRUE(should_crawl_url("http://h/?a=1&&", config));
  EXPECT_FALSE(should_crawl_url("http://h/?a=1&b=2", config));
  EXPECT_TRUE(should_crawl_url("http://h/?a=1#&b=2", config));

  config = site({});
  config.max_url_length = 12;
  EXPECT_TRUE(should_crawl_url("  http://h/abc  ", config));
  EXPECT_FALSE(should_crawl_url("http://h/abcd", config));
  // Zero means no limit.
  config.max_url_length = 0;
  EXPECT_TRUE(should_crawl_url("http://h/" + std::string(5000, 'a'), config));

  // A pattern has to match the whole URL, so a fragment such as "/blog/" needs ".*" on both sides.
  config.include = {"/blog/"};
  EXPECT_FALSE(should_crawl_url("http://h/blog/", config));
  config.include = {"(", ".*/blog/.*"};
  EXPECT_TRUE(should_crawl_url("http://h/blog/", config));
  // A pattern that does not compile is skipped, but the list still counts as set: with no usable
  // pattern left, nothing is included.
  config.include = {"("};
  EXPECT_FALSE(should_crawl_url("http://h/blog/", config));
  // Cleared first, since the broken include pattern would go on refusing every URL and hide what
  // exclude does.
  config.include = {};
  config.exclude = {"(", ".*\\?sort=.*"};
  EXPECT_FALSE(should_crawl_url("http://h/list?sort=asc", config));
  EXPECT_TRUE(should_crawl_url("http://h/list", config));
}

// Each thread keeps the last URL it read and its start URLs' sites: calls
// that alternate URLs and configurations still answer for their own.
// A list of many start URLs: every site of the list is internal, whatever
// its place; a list changed at one of its ends in place is read again.
TEST(UrlUtilsInternal, ListsOfManyStartUrls) {
  CrawlConfig list;
  list.mode = CrawlMode::list;
  for (int i = 0; i < 5000; ++i) list.start_urls.push_back("https://shop.test/p/" + std::to_string(i));
  list.start_urls[2500] = "https://blog.test/post";
  EXPECT_TRUE(is_internal_url("https://shop.test/other", list));
  EXPECT_TRUE(is_internal_url("https://blog.test/x", list));
  EXPECT_FALSE(is_internal_url("https://elsewhere.test/", list));
  // The list was read by the calls above and keeps its length of 5000, so a changed size cannot
  // reveal the edit.
  list.start_urls.back() = "https://late.test/";
  EXPECT_TRUE(is_internal_url("https://late.test/a", list));
  list.start_urls.front() = "https://early.test/";
  EXPECT_TRUE(is_internal_url("https://early.test/a", list));
}

// What a configuration's start URLs say is kept with it and read once: a
// copy changed before its first test, and a configuration assigned another,
// answer for their own start URLs even where only the middle of the list
// differs; equality ignores what was read.
TEST(UrlUtilsInternal, CopiesAndAssignmentsReadTheirOwnStartUrls) {
  const CrawlConfig shop = site({"https://shop.test/", "https://shop.test/b", "https://shop.test/c"});
  // This call makes shop read its start URLs before it is copied, so a copy that carried the
  // reading along would give the wrong answer below.
  ASSERT_FALSE(is_internal_url("https://docs.test/a", shop));
  CrawlConfig copy = shop;
  EXPECT_EQ(copy, shop);
  copy.start_urls[1] = "https://docs.test/";
  EXPECT_TRUE(is_internal_url("https://docs.test/a", copy));
  EXPECT_FALSE(is_internal_url("https://docs.test/a", shop));

  CrawlConfig assigned = shop;
  // The target of the assignment also has a reading of its own by now, which must not survive it.
  ASSERT_FALSE(is_internal_url("https://docs.test/a", assigned));
  CrawlConfig other = shop;
  other.start_urls[1] = "https://docs.test/";
  assigned = other;
  EXPECT_TRUE(is_internal_url("https://docs.test/a", assigned));
}

TEST(UrlUtilsScope, InterleavedUrlsAndConfigurationsAnswerForThemselves) {
  const CrawlConfig shop = site({"http://shop.test/blog/"});
  const CrawlConfig docs = site({"http://docs.test/"});
  // Has the same start URLs as shop and differs in one flag, so an answer kept by start URLs alone
  // would be wrong for "/cart".
  CrawlConfig shop_anywhere = shop;
  shop_anywhere.crawl_outside_start_folder = true;
  struct Case {
    const char* url;
    const CrawlConfig* config;
    bool internal;
    bool crawl;
  };
  // The second round begins with the last URL and config of the first already read, instead of a
  // fresh state. Neighbouring rows repeat a URL under another config.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : std::initializer_list<Case>{
             {"http://shop.test/blog/a", &shop, true, true},
             {"http://shop.test/blog/a", &docs, false, true},
             {"http://shop.test/cart", &shop, true, false},
             {"http://shop.test/cart", &shop_anywhere, true, true},
             {"http://docs.test/x", &shop, false, true},
             {"http://docs.test/x", &docs, true, true},
             {"not a url", &docs, false, false},
             {"http://shop.test/cart", &shop, true, false},
         }) {
      EXPECT_EQ(is_internal_url(c.url, *c.config), c.internal) << c.url << " round " << round;
      EXPECT_EQ(should_crawl_url(c.url, *c.config), c.crawl) << c.url << " round " << round;
    }
  }
}

TEST(UrlUtils, ParseUserUrlOriginAndStartFolder) {
  // A missing scheme becomes http here, whereas start_url_as_typed adds https. "shop.test:8080/x"
  // must be read as host and port although "shop.test:" has the form of a scheme. A null
  // expectation stands for a refusal.
  for (auto [text, expected] : std::initializer_list<std::pair<const char*, const char*>>{
           {"shop.test/list", "http://shop.test/list"},
           {" https://shop.test ", "https://shop.test/"},
           {"shop.test:8080/x", "http://shop.test:8080/x"},
           {"", nullptr},
           {"//shop.test/", nullptr},
           {"ftp:// bad", nullptr},
       }) {
    auto url = parse_user_url(text);
    if (expected == nullptr) {
      EXPECT_FALSE(url) << text;
    } else {
      ASSERT_TRUE(url) << text;
      EXPECT_EQ(url->href(), expected);
    }
  }
  // An origin keeps the scheme, host and non-default port. Schemes other than http are accepted as
  // long as the URL has a host.
  for (auto [text, expected] : std::initializer_list<std::pair<const char*, const char*>>{
           {"http://Shop.Test:80/a?b", "http://shop.test"},
           {"https://shop.test:8443/", "https://shop.test:8443"},
           {"http://[::1]:81/", "http://[::1]:81"},
           {"ftp://files.test/", "ftp://files.test"},
           {"mailto:a@b", nullptr},
           {"nonsense", nullptr},
       }) {
    auto origin = url_origin(text);
    if (expected == nullptr) {
      EXPECT_FALSE(origin) << text;
    } else {
      EXPECT_EQ(origin, expected) << text;
    }
  }
  // The last segment is dropped when it contains a dot, as in "post.html"; otherwise it is taken
  // for a folder and gets a slash. Dots in earlier segments do not count, so "/v1.2/x" gives
  // "/v1.2/x/".
  for (auto [path, expected] : std::initializer_list<std::pair<const char*, const char*>>{
           {"/blog/post.html", "/blog/"},
           {"/blog", "/blog/"},
           {"/blog/", "/blog/"},
           {"", "/"},
           {"/", "/"},
           {"/v1.2/x", "/v1.2/x/"},
       }) {
    EXPECT_EQ(start_folder(path), expected) << path;
  }
}

}  // namespace
}  // namespace quarnel::core::url_utils

namespace quarnel::core::url_utils {
namespace {

// A start URL as typed, the same for every front end.
TEST(UrlUtils, StartUrlAsTyped) {
  // The text is trimmed and given https when it has no scheme, but is not normalised: capitals and
  // the inner space stay. A colon after the first slash, as in "shop.test/a:b", does not start a
  // scheme.
  const struct {
    const char* typed;
    const char* read;  // "error: ..." for a refusal
  } cases[] = {
      {"shop.test/list", "https://shop.test/list"},
      {"  http://shop.test/a b  ", "http://shop.test/a b"},
      {"HTTP://Shop.test/", "HTTP://Shop.test/"},
      {"HttpS://shop.test", "HttpS://shop.test"},
      {"localhost:8080/x", "https://localhost:8080/x"},
      {"shop.test/a:b", "https://shop.test/a:b"},
      {"mailto:a@shop.test", "error: 'mailto:a@shop.test' is not an http(s) URL"},
      {"http:shop.test", "error: 'http:shop.test' is not an http(s) URL"},
      // After a ":", only digits up to the path are a port.
      {"shop.test:8080", "https://shop.test:8080"},
      {"typed.test:8080/x", "https://typed.test:8080/x"},
      {"//typed.test/", "https://typed.test/"},
      {"mailto:1@shop.test:25/", "error: 'mailto:1@shop.test:25/' is not an http(s) URL"},
      {"http:127.0.0.1:8080/", "error: 'http:127.0.0.1:8080/' is not an http(s) URL"},
      {"ftp://shop.test/", "error: 'ftp://shop.test/' is not an http(s) URL"},
      {"shop.test/?next=https://x.test/", "error: 'shop.test/?next=https://x.test/' is not an http(s) URL"},
      {" \t\n", "error: empty URL"},
  };
  for (const auto& c : cases) {
    auto read = start_url_as_typed(c.typed);
    // Folds success and refusal into one string, so the table can state both in one column.
    EXPECT_EQ(read ? *read : "error: " + read.error(), c.read) << c.typed;
  }
}

// One URL, one key: every spelling the crawl reads as one URL names it,
// under the crawl's own rewrite rules.
TEST(UrlUtils, UrlKeysAndSameSites) {
  CrawlConfig config = site({"https://shop.test/"});
  // The spellings differ in scheme and host case, fragment, "%61" for "a", the default port 443,
  // an empty query, outer spaces and the host's final dot.
  for (const char* spelt : {"https://shop.test/a.html", "HTTPS://SHOP.test/a.html", "https://shop.test/a.html#top",
                            "https://shop.test/%61.html", " https://shop.test:443/a.html? ",
                            "https://shop.test./a.html"}) {
    EXPECT_EQ(url_key(spelt, config), "https://shop.test/a.html") << spelt;
  }
  // Text that cannot be read as a URL still gets a key, its trimmed self.
  EXPECT_EQ(url_key(" not a url ", config), "not a url");
  config.url_rewrite.lowercase = true;
  EXPECT_EQ(url_key("https://shop.test/A.HTML", config), "https://shop.test/a.html");

  // Paths and the http/https difference are ignored, while ports and subdomains separate sites.
  // Two blank texts are the same site, but a blank one never equals a real URL.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } sites[] = {
      {"https://shop.test/", "HTTP://Shop.Test", true},
      {"https://shop.test/blog/", "shop.test/shop", true},
      {"https://www.shop.test/", "https://shop.test./", true},
      {"https://shop.test:8080/", "https://shop.test/", false},
      {"https://blog.shop.test/", "https://shop.test/", false},
      {"https://shop.test/", "not a url://", false},
      {"", " ", true},
      {"", "https://shop.test/", false},
  };
  for (const auto& c : sites) EXPECT_EQ(same_site_urls(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace quarnel::core::url_utils
