// Credentials, configured cookies, the cookie jar file and the robots.txt
// cache against loopback servers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/config/redact.h"
#include "core/encoding/utf8.h"
#include "fetch/fetch_test_support.h"
#include "fetch/fetcher.h"
#include "fetch/header_text.h"
#include "fetch/http_auth.h"
#include "fetch/test_server.h"
#include "testing/temp_dir.h"
#include "testing/fixture_server.h"

namespace quarnel::fetch {
namespace {

namespace asio = boost::asio;
using testing::reply;
using testing::Reply;
using testing::Request;
using testing::run;
using testing::TestServer;

class AuthTest : public testing::FetcherTestBase {
 protected:
  core::CrawlConfig config(const TestServer& site) {
    core::CrawlConfig c;
    c.retries_5xx = 0;
    c.start_urls = {site.url("/")};
    c.auth = core::AuthConfig{core::AuthConfig::Http{"user", "pass"}};
    return c;
  }
};

Reply basic_protected(const Request& req, std::string_view password) {
  if (req.header("authorization") == basic_authorization("user", password)) return reply(200, "in");
  return reply(401, "", {{"WWW-Authenticate", "BASIC realm=\"site\""}});
}

TEST_F(AuthTest, BasicCostsOneExtraRequestPerOrigin) {
  TestServer site([](const Request& req) { return basic_protected(req, "pass"); });
  auto f = make(config(site));
  auto first = fetch(*f, site.url("/a"));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(header_value(first.request_headers, "authorization"), "Basic [redacted]");
  EXPECT_EQ(site.count("/a"), 2u);
  EXPECT_EQ(fetch(*f, site.url("/b")).status, 200);
  EXPECT_EQ(site.count("/b"), 1u);
  EXPECT_FALSE(site.requests().front().has("authorization"));
}

TEST_F(AuthTest, WrongBasicPasswordIsNotRepeated) {
  TestServer site([](const Request& req) { return basic_protected(req, "other"); });
  auto f = make(config(site));
  auto r = fetch(*f, site.url("/a"));
  EXPECT_EQ(r.status, 401);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(site.count("/a"), 2u);
  EXPECT_EQ(fetch(*f, site.url("/b")).status, 401);
  EXPECT_EQ(site.count("/b"), 1u);  // sent with Basic at once, its 401 returned
}

TEST_F(AuthTest, DigestIsPreferredAndCountsNonces) {
  for (bool digest_first : {false, true}) {
    TestServer site([&](const Request& req) {
      if (req.header("authorization").starts_with("Digest ")) return reply(200, "in");
      std::vector<std::pair<std::string, std::string>> h = {
          {"WWW-Authenticate", "Basic realm=\"site\""},
          {"WWW-Authenticate", "dIgEsT realm=\"site\", nonce=\"abc\", qop=\"auth\""}};
      if (digest_first) std::swap(h[0], h[1]);
      return reply(401, "", h);
    });
    auto f = make(config(site));
    EXPECT_EQ(fetch(*f, site.url("/a?x=1")).status, 200);
    EXPECT_EQ(fetch(*f, site.url("/b")).status, 200);
    auto seen = site.requests();
    ASSERT_EQ(seen.size(), 3u);
    std::string second = seen[1].header("authorization");
    EXPECT_NE(second.find("uri=\"/a?x=1\""), std::string::npos) << second;
    EXPECT_NE(second.find("nc=00000001"), std::string::npos);
    std::string third = seen[2].header("authorization");
    EXPECT_NE(third.find("nc=00000002"), std::string::npos) << third;
    EXPECT_NE(third.find("uri=\"/b\""), std::string::npos);
  }
}

TEST_F(AuthTest, CredentialsStayWithTheCrawledSite) {
  TestServer site([](const Request& req) { return basic_protected(req, "pass"); });
  TestServer other([](const Request& req) { return basic_protected(req, "pass"); });
  auto c = config(site);
  c.start_urls = {"http://localhost:" + std::to_string(site.port()) + "/"};
  auto f = make(c);
  // 127.0.0.1 is another host than the start URL's localhost.
  EXPECT_EQ(fetch(*f, other.url("/x")).status, 401);
  EXPECT_EQ(other.count("/x"), 1u);
  EXPECT_FALSE(other.requests().front().has("authorization"));
  // Nor does a redirect from the site carry them there.
  TestServer jump([&](const Request& req) {
    if (req.header("authorization") != basic_authorization("user", "pass")) {
      return reply(401, "", {{"WWW-Authenticate", "Basic realm=\"site\""}});
    }
    return reply(302, "", {{"Location", other.url("/landed")}});
  });
  c.start_urls.push_back("http://localhost:" + std::to_string(jump.port()) + "/");
  auto g = make(c);
  auto landed = fetch(*g, "http://localhost:" + std::to_string(jump.port()) + "/go");
  EXPECT_EQ(landed.status, 401);
  EXPECT_EQ(landed.redirect_chain.size(), 1u);
  EXPECT_EQ(other.count("/landed"), 1u);
  EXPECT_FALSE(other.requests().back().has("authorization"));

  // A site-wide Authorization header of the configuration stays with the
  // site as well: the site sees it, the host a redirect leads to does not.
  TestServer guarded([&](const Request& req) {
    if (req.header("authorization") != "Bearer s3cret") return reply(401, "");
    return reply(302, "", {{"Location", other.url("/header")}});
  });
  core::CrawlConfig with_header;
  with_header.retries_5xx = 0;
  with_header.start_urls = {"http://localhost:" + std::to_string(guarded.port()) + "/"};
  with_header.headers = {{"Authorization", "Bearer s3cret"}};
  auto h = make(with_header);
  auto moved = fetch(*h, "http://localhost:" + std::to_string(guarded.port()) + "/go");
  EXPECT_EQ(moved.redirect_chain.size(), 1u);
  EXPECT_EQ(moved.redirect_chain.front().status, 302);
  EXPECT_EQ(other.count("/header"), 1u);
  EXPECT_FALSE(other.requests().back().has("authorization"));

  // Any other configured header (an API key) keeps to the site the same way;
  // a configured User-Agent or Accept still goes everywhere.
  TestServer keyed([&](const Request& req) {
    if (req.header("x-api-key") != "k3y") return reply(401, "");
    return reply(302, "", {{"Location", other.url("/keyed")}});
  });
  core::CrawlConfig with_key;
  with_key.retries_5xx = 0;
  with_key.start_urls = {"http://localhost:" + std::to_string(keyed.port()) + "/"};
  with_key.headers = {{"X-Api-Key", "k3y"}, {"User-Agent", "QuarnelTest/1"}, {"X-Trace", "t"}};
  auto k = make(with_key);
  auto followed = fetch(*k, "http://localhost:" + std::to_string(keyed.port()) + "/go");
  EXPECT_EQ(followed.redirect_chain.size(), 1u);
  EXPECT_EQ(followed.redirect_chain.front().status, 302);
  ASSERT_EQ(other.count("/keyed"), 1u);
  EXPECT_FALSE(other.requests().back().has("x-api-key"));
  EXPECT_FALSE(other.requests().back().has("x-trace"));
  EXPECT_EQ(other.requests().back().header("user-agent"), "QuarnelTest/1");

  // Without any start URL nothing is sent, unless the stored site origin says where.
  c.start_urls.clear();
  auto none = make(c);
  EXPECT_EQ(fetch(*none, site.url("/y")).status, 401);
  EXPECT_EQ(site.count("/y"), 1u);
  FetcherOptions resumed;
  resumed.site_origins = {site.url("")};
  auto with_origin = make(c, resumed);
  EXPECT_EQ(fetch(*with_origin, site.url("/z")).status, 200);

  // CDN domains and subdomains count as the site.
  core::CrawlConfig cdn = config(site);
  cdn.start_urls = {"https://www.example.com/"};
  cdn.cdn_domains = {"https://*.cdn.test/static"};
  EXPECT_FALSE(make(cdn)->credentials_allowed(*core::Url::parse(site.url("/"))));
  EXPECT_TRUE(make(cdn)->credentials_allowed(*core::Url::parse("https://img.cdn.test/a.png")));
  cdn.cdn_domains = {"127.0.0.1"};
  EXPECT_TRUE(make(cdn)->credentials_allowed(*core::Url::parse(site.url("/"))));
  cdn.cdn_domains.clear();
  EXPECT_FALSE(make(cdn)->credentials_allowed(*core::Url::parse("https://shop.example.com/")));
  cdn.crawl_subdomains = true;
  EXPECT_TRUE(make(cdn)->credentials_allowed(*core::Url::parse("https://shop.example.com/")));
  EXPECT_FALSE(make(cdn)->credentials_allowed(*core::Url::parse("https://example.org/")));

  // A long list keeps its sites, not its URLs: the fetcher holds no copy of
  // the start URLs, and each of their hosts still counts.
  core::CrawlConfig list = config(site);
  list.start_urls.clear();
  for (int i = 0; i < 5000; ++i) list.start_urls.push_back("https://shop.example.com/p/" + std::to_string(i));
  list.start_urls.push_back("https://blog.example.org/post");
  auto listed = make(list);
  EXPECT_TRUE(listed->config().start_urls.empty());
  EXPECT_TRUE(listed->credentials_allowed(*core::Url::parse("https://shop.example.com/other")));
  EXPECT_TRUE(listed->credentials_allowed(*core::Url::parse("https://blog.example.org/")));
  EXPECT_FALSE(listed->credentials_allowed(*core::Url::parse("https://example.net/")));
}

TEST_F(AuthTest, OriginsDifferingInPortAreSeparate) {
  TestServer a([](const Request& req) { return basic_protected(req, "pass"); });
  TestServer b([](const Request& req) { return basic_protected(req, "pass"); });
  auto c = config(a);
  auto f = make(c);
  fetch(*f, a.url("/1"));
  EXPECT_EQ(fetch(*f, b.url("/1")).status, 200);
  EXPECT_EQ(b.count("/1"), 2u);
}

TEST_F(AuthTest, ABadAuthorizationValueIsNotSent) {
  TestServer site([](const Request&) {
    return reply(401, "", {{"WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\", qop=auth"}});
  });
  auto c = config(site);
  c.auth = core::AuthConfig{core::AuthConfig::Http{"line\nbreak", "p"}};
  auto f = make(c);
  auto r = fetch(*f, site.url("/"));
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->second.starts_with("bad authorization header: ")) << r.error->second;
  EXPECT_EQ(site.count("/"), 1u);
}

TEST_F(AuthTest, RecordedAuthorizationKeepsOnlyTheScheme) {
  core::CrawlConfig c;
  auto f = make(c);
  auto url = *core::Url::parse("http://h.test/");
  auto record = f->record_request_headers(url, std::string("Digest username=\"u\", response=\"x\""));
  EXPECT_EQ(record.back(), (core::Header{"Authorization", "Digest [redacted]"}));
  EXPECT_EQ(f->record_request_headers(url, std::string("  ")).back(),
            (core::Header{"Authorization", " [redacted]"}));
}

// What a page record keeps of the request headers, and what the crawl
// file's configuration copy keeps of the same headers configured: every
// value but those of the few plain headers is masked, whatever the name;
// Authorization keeps a scheme word only when it is one; a plain header
// keeps its value less the passwords of its URLs.
TEST(HeaderSecrets, OnlyPlainHeadersKeepTheirValues) {
  const struct {
    const char* name;
    const char* value;
    const char* recorded;
    const char* kept = nullptr;  // in the configuration copy, when not as recorded or wholly masked
  } cases[] = {
      {"Authorization", "TOKEN", "[redacted]"},
      {"Authorization", "token=4f1d9e", "[redacted]"},
      {"Authorization", "4f1d9e 77ab", "[redacted]"},
      {"Authorization", "Bearer abc", "Bearer [redacted]"},
      {"authorization", "bearer abc", "bearer [redacted]"},
      {"Authorization", "Digest username=\"u\", response=\"x\"", "Digest [redacted]"},
      {"Authorization", "Negotiate YIIGhgYJKoZI", "Negotiate [redacted]"},
      {"Authorization", "NTLM TlRMTVNTUAAB", "NTLM [redacted]"},
      {"Authorization", "AWS4-HMAC-SHA256 Credential=AKIA/x", "AWS4-HMAC-SHA256 [redacted]"},
      {"Proxy-Authorization", "Basic xyz", "Basic [redacted]"},
      {"Proxy-Authorization", "s3cr3t", "[redacted]"},
      {"Cookie", "sid=1", "[redacted]"},
      {"X-Api-Key", "k", "[redacted]"},
      {"X-TOTP", "845112", "[redacted]"},
      {"X-Mfa-Code", "845112", "[redacted]"},
      {"X-One-Time-Code", "845112", "[redacted]"},
      {"X-Api-Sig", "a1b2", "[redacted]"},
      {"X-Hmac", "a1b2", "[redacted]"},
      {"X-Pin", "1234", "[redacted]"},
      {"X-Client-Cert", "MIIB", "[redacted]"},
      {"Bearer", "abc", "[redacted]"},
      {"X-Trace", "visible", "[redacted]"},
      {"Accept", "text/html", "text/html"},
      {"accept-language", "de-DE", "de-DE"},
      {"Accept-Encoding", "gzip", "gzip"},
      {"User-Agent", "Quarnel test", "Quarnel test"},
      {"Referer", "https://ref.test/", "https://ref.test/"},
      {"Cache-Control", "no-cache", "no-cache"},
      {"Pragma", "no-cache", "no-cache"},
      {"DNT", "1", "1"},
      {"Origin", "https://shop.test", "https://shop.test"},
      {"Host", "shop.test:8080", "shop.test:8080"},
      {"Origin", "https://user:pw@shop.test", "https://user:[redacted]@shop.test", "https://user:********@shop.test"},
      {"Referer", "https://u:p%40ss@ref.test:81/a?b=c", "https://u:[redacted]@ref.test:81/a?b=c",
       "https://u:********@ref.test:81/a?b=c"},
      {"Referer", "https://user@ref.test/", "https://user@ref.test/"},
      {"X-Plain-Looking", "SECRET", "[redacted]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.value);
    const HeaderPairs recorded = redact_request_headers({{c.name, c.value}});
    EXPECT_EQ(recorded.front().second, c.recorded);
    // A record masked once is masked for good: a second pass changes nothing.
    EXPECT_EQ(redact_request_headers(recorded), recorded);
    core::CrawlConfig config;
    config.headers = {{c.name, c.value}};
    const bool plain = std::string_view(c.recorded) == c.value;
    const std::string kept = c.kept ? c.kept : plain ? c.value : std::string(core::kSecretMask);
    const core::CrawlConfig masked = core::redact_secrets(config);
    EXPECT_EQ(masked.headers.front().second, kept);
    EXPECT_EQ(core::holds_secrets(config), !plain);
    EXPECT_EQ(core::holds_masked_secrets(masked), !plain);
    EXPECT_EQ(core::restore_secrets(masked, config), config);
  }
}

class CookieTest : public AuthTest {};

TEST_F(CookieTest, FixedCookieHeaderWhenCookiesAreOff) {
  TestServer site([](const Request&) { return reply(200, "", {{"Set-Cookie", "srv=1"}}); });
  TestServer other([](const Request&) { return reply(200, ""); });
  core::CrawlConfig c;
  c.start_urls = {site.url("/")};
  c.cookies = core::CookieMode::none;
  c.auth = core::AuthConfig{core::AuthConfig::Cookies{{{"a", "1"}, {"b", "2"}}}};
  auto f = make(c);
  auto r = fetch(*f, site.url("/1"));
  fetch(*f, site.url("/2"));
  EXPECT_EQ(site.requests().at(0).header("cookie"), "a=1; b=2");
  EXPECT_EQ(site.requests().at(1).header("cookie"), "a=1; b=2");  // srv=1 was not kept
  EXPECT_EQ(header_value(r.request_headers, "cookie"), "[redacted]");
  fetch(*f, "http://localhost:" + std::to_string(other.port()) + "/");
  EXPECT_FALSE(other.requests().at(0).has("cookie"));
}

TEST_F(CookieTest, ConfiguredCookiesArePlantedPerSiteHost) {
  TestServer site([](const Request&) { return reply(200, "", {{"Set-Cookie", "srv=1"}}); });
  core::CrawlConfig c;
  c.start_urls = {site.url("/")};
  c.headers = {{"Cookie", "h=0"}};
  c.auth = core::AuthConfig{core::AuthConfig::Cookies{{{"a", "1"}, {"", "refused"}}}};
  auto f = make(c);
  fetch(*f, site.url("/1"));
  fetch(*f, site.url("/2"));
  EXPECT_EQ(site.requests().at(0).header("cookie"), "h=0; a=1");
  EXPECT_EQ(site.requests().at(1).header("cookie"), "h=0; a=1; srv=1");
}

TEST_F(CookieTest, PersistentJarIsSavedPrivatelyAndLoadedAgain) {
  auto dir = std::filesystem::temp_directory_path() /
             ("quarnel-jar-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  auto path = dir / "nested" / "cookies.json";
  TestServer site([](const Request& req) {
    if (req.target == "/set") {
      return reply(200, "", {{"Set-Cookie", "keep=1; Max-Age=3600"}, {"Set-Cookie", "sess=2"}});
    }
    return reply(200, "");
  });
  core::CrawlConfig c;
  c.cookies = core::CookieMode::persistent;
  FetcherOptions options;
  options.jar_path = path;
  {
    auto f = make(c, options);
    EXPECT_EQ(f->jar_path(), path);
    fetch(*f, site.url("/set"));
  }  // released: saved
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\"raw_cookie\": \"keep=1; Max-Age=3600\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"expires\": \"SessionEnd\""), std::string::npos);
  EXPECT_TRUE(text.ends_with("]\n"));
  {
    auto f = make(c, options);
    fetch(*f, site.url("/get"));
  }
  EXPECT_EQ(site.requests().back().header("cookie"), "keep=1; sess=2");

  // A broken file starts an empty jar and is replaced at the end.
  std::ofstream(path) << "[] trailing";
  {
    auto f = make(c, options);
    fetch(*f, site.url("/get2"));
    EXPECT_FALSE(site.requests().back().has("cookie"));
  }
  std::ifstream again(path);
  std::string replaced((std::istreambuf_iterator<char>(again)), {});
  EXPECT_EQ(replaced, "[]\n");
  // ... and the broken one is kept beside it, as it was.
  std::ifstream kept(path.string() + ".broken");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "[] trailing");
  std::filesystem::remove_all(dir);
}

// A cookie is the server's bytes, UTF-8 or not: the next crawl sends back
// what was set, byte for byte, from a jar file that stays UTF-8 text (the
// record in its percent form); a jar written before that form reads as ever.
TEST_F(CookieTest, AValueThatIsNotUtf8GoesBackByteForByte) {
  quarnel::testing::TempDir dir("quarnel-jar-bytes");
  const auto path = dir / "cookies.json";
  const std::string latin1 = "caf\xe9 100%";
  TestServer site([&](const Request& req) {
    if (req.target == "/set") {
      return reply(200, "", {{"Set-Cookie", "name=" + latin1 + "; Path=/; Max-Age=3600"}, {"Set-Cookie", "plain=ok"}});
    }
    return reply(200, "");
  });
  core::CrawlConfig c;
  c.cookies = core::CookieMode::persistent;
  FetcherOptions options;
  options.jar_path = path;
  {
    auto f = make(c, options);
    fetch(*f, site.url("/set"));
  }  // released: saved
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(core::is_valid_utf8(text)) << text;
  EXPECT_NE(text.find(R"("raw_cookie_percent": "name=caf%E9 100%25; Path=/; Max-Age=3600")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("raw_cookie": "plain=ok")"), std::string::npos) << text;
  {
    auto f = make(c, options);
    fetch(*f, site.url("/get"));
  }
  EXPECT_EQ(site.requests().back().header("cookie"), "name=" + latin1 + "; plain=ok");
  auto jar = CookieJar::from_json(text);
  ASSERT_TRUE(jar);
  ASSERT_EQ(jar->cookies().size(), 2u);
  EXPECT_EQ(jar->cookies()[0].value, latin1);
  // A percent form that does not decode is a record this version cannot read.
  auto bad = CookieJar::read_file(R"([{"raw_cookie_percent": "a=%E", "path": ["/", false],
      "domain": {"HostOnly": "s.test"}, "expires": "SessionEnd"}])");
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad->jar.empty());
  EXPECT_EQ(bad->unread.size(), 1u);
}

// The fetcher has no folder of its own for cookies: without the jar file
// its owner names, persistent cookies last as long as it does, and nothing
// is written in the per-user folders.
TEST_F(CookieTest, WithoutAJarFileNothingIsWritten) {
  quarnel::testing::TempDir home("quarnel-jar-home");
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  TestServer site([](const Request& req) {
    if (req.target == "/set") return reply(200, "", {{"Set-Cookie", "keep=1; Max-Age=3600"}});
    return reply(200, "");
  });
  core::CrawlConfig c;
  c.cookies = core::CookieMode::persistent;
  {
    auto f = make(c);
    EXPECT_FALSE(f->jar_path());
    fetch(*f, site.url("/set"));
    fetch(*f, site.url("/get"));
  }
  EXPECT_EQ(site.requests().back().header("cookie"), "keep=1");
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
  ::unsetenv("XDG_CONFIG_HOME");
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
}

// A stand-in for the robots.txt parser: "Disallow: <prefix>" lines for every agent.
class PrefixRules : public RobotsRules {
 public:
  explicit PrefixRules(std::vector<std::string> prefixes) : prefixes_(std::move(prefixes)) {}
  bool allowed(std::string_view url) const override {
    auto parsed = core::Url::parse(url);
    std::string_view path = parsed ? parsed->pathname() : url;
    for (const auto& p : prefixes_) {
      if (path.starts_with(p)) return false;
    }
    return true;
  }

 private:
  std::vector<std::string> prefixes_;
};

std::shared_ptr<const RobotsRules> parse_prefixes(std::string_view body, std::string_view) {
  if (body.find("REFUSE") != std::string_view::npos) return nullptr;
  std::vector<std::string> prefixes;
  size_t pos = 0;
  while ((pos = body.find("Disallow: ", pos)) != std::string_view::npos) {
    pos += 10;
    size_t end = body.find('\n', pos);
    prefixes.emplace_back(body.substr(pos, end - pos));
  }
  return std::make_shared<PrefixRules>(std::move(prefixes));
}

class RobotsTest : public AuthTest {
 protected:
  std::shared_ptr<Fetcher> robots_fetcher(core::RobotsMode mode = core::RobotsMode::respect,
                                          std::uint64_t max_page_bytes = core::CrawlConfig{}.max_page_bytes) {
    core::CrawlConfig c;
    c.retries_5xx = 0;
    c.robots = mode;
    c.max_page_bytes = max_page_bytes;
    FetcherOptions options;
    options.robots_parser = parse_prefixes;
    return make(c, options);
  }
  bool allowed(Fetcher& f, std::string url) { return run(ctx, f.robots_allowed(url)).allowed; }
};

TEST_F(RobotsTest, VerdictsByRobotsStatus) {
  std::string robots = "User-agent: *\nDisallow: /private\n";
  std::atomic<int> status{200};
  TestServer site([&](const Request& req) {
    if (req.target == "/robots.txt") return reply(status, robots);
    return reply(200, "");
  });
  auto f = robots_fetcher();
  EXPECT_FALSE(allowed(*f, site.url("/private/x")));
  EXPECT_TRUE(allowed(*f, site.url("/public")));
  EXPECT_EQ(site.count("/robots.txt"), 1u);

  status = 404;
  auto g = robots_fetcher();
  EXPECT_TRUE(allowed(*g, site.url("/private/x")));
  status = 503;
  auto h = robots_fetcher();
  EXPECT_FALSE(allowed(*h, site.url("/public")));
  EXPECT_FALSE(allowed(*h, site.url("/other")));
  status = 200;  // the verdict holds for the whole crawl
  EXPECT_FALSE(allowed(*h, site.url("/public")));

  robots = "REFUSE";
  auto refused = robots_fetcher();
  EXPECT_TRUE(allowed(*refused, site.url("/private")));

  // Unreachable: the rules are unknown, so nothing is allowed (RFC 9309),
  // and the verdict says how the request failed.
  auto u = robots_fetcher();
  const RobotsVerdict unreachable = run(ctx, u->robots_allowed("http://127.0.0.1:1/private"));
  EXPECT_FALSE(unreachable.allowed);
  ASSERT_TRUE(unreachable.unanswered);
  EXPECT_EQ(unreachable.unanswered->first, core::FetchErrorKind::connection_refused);
  EXPECT_TRUE(unreachable.unanswered->second.starts_with("robots.txt unreachable: ")) << unreachable.unanswered->second;
  EXPECT_TRUE(allowed(*u, "not a url"));
  // A 503 disallows without a failure to name, and names its answer.
  const RobotsVerdict answered = run(ctx, h->robots_allowed(site.url("/public")));
  EXPECT_FALSE(answered.unanswered);
  EXPECT_EQ(answered.refusal, "robots.txt answered 503");
  EXPECT_FALSE(unreachable.refusal);
  EXPECT_FALSE(run(ctx, f->robots_allowed(site.url("/private/x"))).refusal) << "its rules, not its answer";
}

// Whose body breaks off, the status still decides: a server error
// disallows the origin and a missing llms.txt is missing; the first lines
// of a 2xx robots.txt are not the file, and without it the rules are
// unknown: nothing is allowed.
TEST_F(RobotsTest, ABodyThatBreaksOffLeavesTheStatusToDecide) {
  auto cut = [](int status, std::string body) {
    auto r = quarnel::testing::Response::text(status, std::move(body));
    r.declared_length = 1000;  // the connection closes after fewer bytes
    return r;
  };
  struct Case {
    int robots_status;
    int llms_status;
    bool allowed;
  } cases[] = {
      {200, 200, false},  // "Disallow: /" read from a part is not the file, nor is anything else
      {503, 404, false},
      {500, 410, false},
      {404, 404, true},
  };
  for (const Case& c : cases) {
    quarnel::testing::FixtureServer site;
    site.serve("/robots.txt", cut(c.robots_status, "User-agent: *\nDisallow: /\n"));
    site.serve("/llms.txt", cut(c.llms_status, "# Site\n"));
    auto f = robots_fetcher();
    EXPECT_EQ(allowed(*f, site.url("/page")), c.allowed) << c.robots_status;
    auto facts = run(ctx, f->fetch_site_facts(site.base_url()));
    EXPECT_EQ(facts.robots_txt, std::nullopt) << c.robots_status;
    // llms.txt is not asked for where robots.txt disallows it.
    EXPECT_EQ(facts.llms_txt_status, c.allowed ? c.llms_status : 0) << c.robots_status;
    EXPECT_EQ(site.requests_for("/llms.txt").size(), c.allowed ? 1u : 0u) << c.robots_status;
  }
}

// The crawl's page limit is no limit of robots.txt: a file announced as
// longer than max_page_bytes is read to the robots cap, not refused unread
// (which read as no rules at all), for the crawl's verdicts and for the
// Sitemap lines that discovery reads through fetch_url alike.
TEST_F(RobotsTest, ARobotsFileLongerThanThePageLimitIsReadToTheRobotsCap) {
  const std::string filler(3000, '#');
  const std::string robots = "User-agent: *\n" + filler + "\nDisallow: /private\nSitemap: /map.xml\n";
  TestServer site([&](const Request& req) {
    if (req.target.starts_with("/robots.txt")) return reply(200, robots);
    return reply(200, "");
  });
  auto f = robots_fetcher(core::RobotsMode::respect, 1000);
  EXPECT_FALSE(allowed(*f, site.url("/private/x")));
  EXPECT_TRUE(allowed(*f, site.url("/public")));
  const core::FetchResult read = run(ctx, f->fetch_url(site.url("/robots.txt")));
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(std::string(read.body.begin(), read.body.end()), robots);
  // A page is still held to the page limit.
  const core::FetchResult page = run(ctx, f->fetch_url(site.url("/robots.txt?page")));
  ASSERT_TRUE(page.error);
  EXPECT_EQ(page.error->first, core::FetchErrorKind::too_large);
}

TEST_F(RobotsTest, ConcurrentAskersShareOneRequest) {
  TestServer site([](const Request& req) {
    if (req.target == "/robots.txt") {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return reply(200, "Disallow: /no\n");
    }
    return reply(200, "");
  });
  auto f = robots_fetcher();
  int answers = 0, refusals = 0;
  for (int i = 0; i < 5; ++i) {
    asio::co_spawn(ctx, f->robots_allowed(site.url(i % 2 ? "/no" : "/yes")),
                   [&](std::exception_ptr, RobotsVerdict verdict) {
                     refusals += !verdict.allowed;
                     if (++answers == 5) ctx.stop();
                   });
  }
  ctx.restart();
  ctx.run();
  EXPECT_EQ(answers, 5);
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(site.count("/robots.txt"), 1u);
}

TEST_F(RobotsTest, SiteFactsAndIgnoreMode) {
  TestServer site([](const Request& req) {
    if (req.target == "/robots.txt") return reply(200, "Disallow: /x\n\xff\n");
    if (req.target == "/llms.txt") return reply(404, "");
    return reply(200, "");
  });
  auto f = robots_fetcher(core::RobotsMode::ignore);
  EXPECT_TRUE(allowed(*f, site.url("/x")));
  EXPECT_EQ(site.count("/robots.txt"), 0u);
  auto facts = run(ctx, f->fetch_site_facts(site.url("")));
  EXPECT_EQ(facts.origin, site.url(""));
  EXPECT_EQ(facts.robots_txt, "Disallow: /x\n\xef\xbf\xbd\n");
  EXPECT_EQ(facts.llms_txt_status, 404);
  EXPECT_EQ(site.count("/robots.txt"), 1u);
  EXPECT_EQ(site.count("/llms.txt"), 1u);

  auto g = robots_fetcher();
  auto gone = run(ctx, g->fetch_site_facts("http://127.0.0.1:1"));
  EXPECT_EQ(gone.robots_txt, std::nullopt);
  EXPECT_EQ(gone.llms_txt_status, 0);

  // A crawl that respects robots.txt asks for no llms.txt it disallows;
  // one that ignores it or only reports it does.
  TestServer closed([](const Request& req) {
    if (req.target == "/robots.txt") return reply(200, "User-agent: *\nDisallow: /llms.txt\n");
    return reply(200, "# Site\n");
  });
  auto respecting = robots_fetcher(core::RobotsMode::respect);
  EXPECT_EQ(run(ctx, respecting->fetch_site_facts(closed.url(""))).llms_txt_status, 0);
  EXPECT_EQ(closed.count("/llms.txt"), 0u);
  auto reporting = robots_fetcher(core::RobotsMode::ignore_but_report);
  EXPECT_EQ(run(ctx, reporting->fetch_site_facts(closed.url(""))).llms_txt_status, 200);
  EXPECT_EQ(closed.count("/llms.txt"), 1u);
}

}  // namespace
}  // namespace quarnel::fetch

namespace quarnel::fetch {
namespace {

TEST_F(RobotsTest, UsesTheRobotsParserForTheAgentName) {
  TestServer site([](const Request& req) {
    if (req.target == "/robots.txt") {
      return reply(200, "User-agent: quarnel\nDisallow: /mine\n\nUser-agent: *\nDisallow: /\n");
    }
    return reply(200, "");
  });
  core::CrawlConfig c;
  c.robots_user_agent = "Quarnel";
  auto f = make(c);
  EXPECT_FALSE(allowed(*f, site.url("/mine/page")));
  EXPECT_TRUE(allowed(*f, site.url("/other?q=1")));
}

}  // namespace
}  // namespace quarnel::fetch
