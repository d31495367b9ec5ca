// The fetcher against real servers on loopback: Digest authentication by
// lighttpd, HTTP proxying by tinyproxy, SOCKS by microsocks and dante.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "fetch/fetch_test_support.h"
#include "fetch/fetcher.h"
#include "fetch/header_text.h"
#include "fetch/test_server.h"
#include "testing/external_server.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::fetch {
namespace {

namespace asio = boost::asio;
using fetch::testing::body_text;
using fetch::testing::reply;
using fetch::testing::Request;
using fetch::testing::run;
using fetch::testing::TestServer;

class RealServerTest : public fetch::testing::FetcherTestBase {};

TEST_F(RealServerTest, DigestAgainstLighttpd) {
  for (std::string algorithm : {"MD5", "SHA-256"}) {
    quarnel::testing::TempDir docroot;
    docroot.write("private/a.html", "secret page a");
    docroot.write("private/b.html", "secret page b");
    auto server = quarnel::testing::start_lighttpd({.docroot = docroot.path(),
                                                    .protected_prefix = "/private/",
                                                    .algorithm = algorithm});
    QUARNEL_NEEDS_SERVER(server, "lighttpd", "lighttpd");
    core::CrawlConfig c;
    c.start_urls = {(*server)->url("/")};
    c.auth = core::AuthConfig{core::AuthConfig::Http{"user", "secret"}};
    auto f = make(c);
    auto a = fetch(*f, (*server)->url("/private/a.html?x=1"));
    EXPECT_EQ(a.status, 200) << algorithm << " " << (*server)->output();
    EXPECT_EQ(body_text(a), "secret page a");
    EXPECT_EQ(header_value(a.request_headers, "authorization"), "Digest [redacted]");
    // The stored challenge answers the next page at once, with the next nonce count.
    auto b = fetch(*f, (*server)->url("/private/b.html"));
    EXPECT_EQ(b.status, 200) << algorithm;
    EXPECT_EQ(body_text(b), "secret page b");

    c.auth = core::AuthConfig{core::AuthConfig::Http{"user", "wrong"}};
    auto wrong = make(c);
    EXPECT_EQ(fetch(*wrong, (*server)->url("/private/a.html")).status, 401);
  }
}

TEST_F(RealServerTest, HttpProxyByTinyproxy) {
  TestServer site([](const Request& req) { return reply(200, "via " + req.header("via")); });
  auto proxy = quarnel::testing::start_tinyproxy();
  QUARNEL_NEEDS_SERVER(proxy, "tinyproxy", "tinyproxy");
  core::CrawlConfig c;
  c.proxy = (*proxy)->host();  // no scheme: an HTTP proxy
  auto f = make(c);
  auto r = fetch(*f, site.url("/through"));
  EXPECT_EQ(r.status, 200) << (r.error ? r.error->second : "");
  EXPECT_NE(body_text(r).find("tinyproxy"), std::string::npos) << body_text(r);
}

TEST_F(RealServerTest, HttpProxyWithCredentials) {
  TestServer site([](const Request&) { return reply(200, "ok"); });
  auto proxy = quarnel::testing::start_tinyproxy({.username = "pu", .password = "pp"});
  QUARNEL_NEEDS_SERVER(proxy, "tinyproxy", "tinyproxy");
  core::CrawlConfig c;
  c.proxy = "http://pu:pp@" + (*proxy)->host();
  auto f = make(c);
  EXPECT_EQ(fetch(*f, site.url("/")).status, 200);
  c.proxy = "http://pu:bad@" + (*proxy)->host();
  auto bad = make(c);
  auto refused = fetch(*bad, site.url("/"));
  EXPECT_TRUE(refused.status == 407 || refused.status == 401) << refused.status;
  EXPECT_EQ(site.count("/"), 1u);
}

TEST_F(RealServerTest, SocksProxies) {
  TestServer site([](const Request& req) { return reply(200, req.target); });
  auto microsocks = quarnel::testing::start_microsocks({.username = "su", .password = "sp"});
  QUARNEL_NEEDS_SERVER(microsocks, "microsocks", "microsocks");
  core::CrawlConfig c;
  c.proxy = "socks5h://su:sp@" + (*microsocks)->host();
  auto f = make(c);
  auto r = fetch(*f, site.url("/socks5"));
  EXPECT_EQ(r.status, 200) << (r.error ? r.error->second : "");
  EXPECT_EQ(body_text(r), "/socks5");

  c.proxy = "socks5://su:wrong@" + (*microsocks)->host();
  auto refused = make(c);
  auto failed = fetch(*refused, site.url("/no"));
  EXPECT_EQ(failed.status, 0);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->second.find("wrong"), std::string::npos) << failed.error->second;

  auto dante = quarnel::testing::start_danted();
  QUARNEL_NEEDS_SERVER(dante, "danted", "dante-server");
  // dante speaks SOCKS 4 and 5 (not 4a's remote name lookup).
  for (std::string scheme : {"socks4", "socks5"}) {
    c.proxy = scheme + "://" + (*dante)->host();
    auto d = make(c);
    auto via = fetch(*d, site.url("/" + scheme));
    EXPECT_EQ(via.status, 200) << scheme << ": " << (via.error ? via.error->second : "");
  }
}

}  // namespace
}  // namespace quarnel::fetch
