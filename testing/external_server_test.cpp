/*
 * Runs the launchers against the real programs and drives them with curl clients, comparing
 * statuses and bodies. A test makes its site folder or FixtureServer first and then launches the
 * program that uses it. Local objects go in reverse order of creation, so a server is stopped
 * before the folder or origin behind it disappears.
 */
#include "testing/external_server.h"

#include <gtest/gtest.h>

#include "testing/curl_client.h"
#include "testing/fixture_server.h"
#include "testing/free_port.h"
#include "testing/oracle.h"

namespace quarnel::testing {
namespace {

// The started server, or a skip when its program is not installed (a failure
// under CI), or a failure with its output when it is installed but did not
// come up.
#define START_OR_SKIP(server, program, package, expression) \
  auto server##_started = (expression);                    \
  QUARNEL_NEEDS_SERVER(server##_started, program, package); \
  ExternalServer& server = **server##_started

TEST(FreePort, IsFreeAndWaitSeesAListener) {
  uint16_t port = free_port();
  EXPECT_NE(port, 0);
  // Nothing listens on this port, so a wait of zero must come back false. The FixtureServer below
  // already listens when its constructor returns.
  EXPECT_FALSE(wait_for_port(port, std::chrono::milliseconds(0)));
  FixtureServer server;
  EXPECT_TRUE(wait_for_port(server.port(), std::chrono::seconds(5)));
}

TEST(ExternalServer, ReportsAMissingProgram) {
  auto started = ExternalServer::launch(std::make_unique<TempDir>(),
                                        {"/nonexistent/quarnel-server"}, free_port(),
                                        std::chrono::milliseconds(200));
  // The error is read only once the launch is known to have failed, and it has to name the program
  // that was asked for.
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find("quarnel-server"), std::string::npos);
}

TEST(ExternalServer, LighttpdDigest) {
  TempDir site;
  site.write("index.html", "<p>protected</p>");
  for (std::string algorithm : {"MD5", "SHA-256"}) {
    SCOPED_TRACE(algorithm);
    START_OR_SKIP(server, "lighttpd", "lighttpd", start_lighttpd({.docroot = site.path(), .algorithm = algorithm}));
    CurlClient anonymous;
    CurlReply challenge = anonymous.get(server.url("/index.html"));
    EXPECT_EQ(challenge.status, 401);
    auto params = parse_auth_params(challenge.header("www-authenticate").value_or(""));
    EXPECT_EQ(params["algorithm"], algorithm);
    CurlClient client;
    client.set(CURLOPT_HTTPAUTH, CURLAUTH_DIGEST).set(CURLOPT_USERPWD, "user:secret");
    CurlReply reply = client.get(server.url("/index.html"));
    EXPECT_EQ(reply.status, 200) << server.output();
    EXPECT_EQ(reply.body, "<p>protected</p>");
    CurlClient wrong;
    // Only the password differs from the accepted client, so a 401 here shows that the digest
    // itself is checked and not just the presence of an answer.
    wrong.set(CURLOPT_HTTPAUTH, CURLAUTH_DIGEST).set(CURLOPT_USERPWD, "user:guess");
    EXPECT_EQ(wrong.get(server.url("/index.html")).status, 401);
  }
}

TEST(ExternalServer, NginxServesStaticFilesWithoutETags) {
  TempDir site;
  site.write("a.html", "<p>a</p>");
  START_OR_SKIP(server, "nginx", "nginx-light", start_nginx({.docroot = site.path()}));
  CurlClient client;
  CurlReply reply = client.get(server.url("/a.html"));
  EXPECT_EQ(reply.status, 200) << server.output();
  EXPECT_EQ(reply.body, "<p>a</p>");
  EXPECT_FALSE(reply.header("etag"));
  server.stop();
  // port() keeps its number after stop(), so the same address can be probed to show that nothing
  // listens there any more.
  EXPECT_FALSE(wait_for_port(server.port(), std::chrono::milliseconds(0)));
}

TEST(ExternalServer, HttpAndSocksProxiesReachTheFixtureServer) {
  FixtureServer origin;
  origin.serve("/via", Response::text(200, "through"));
  struct Case {
    std::string name;
    std::string package;
    std::function<ExternalServer::Started()> start;
    std::string scheme;
  };
  std::vector<Case> cases = {
      {"tinyproxy", "tinyproxy", [] { return start_tinyproxy(); }, "http"},
      {"microsocks", "microsocks", [] { return start_microsocks(); }, "socks5h"},
      {"danted", "dante-server", [] { return start_danted(); }, "socks5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = c.start();
    QUARNEL_NEEDS_SERVER(started, c.name, c.package);
    // Emptying the log for each proxy makes the count of 1 below stand for this request alone, and
    // shows that it reached the origin.
    origin.clear_requests();
    CurlClient client;
    client.proxy(c.scheme + "://" + (*started)->host());
    CurlReply reply = client.get(origin.url("/via"));
    EXPECT_EQ(reply.code, CURLE_OK) << (*started)->output();
    EXPECT_EQ(reply.body, "through");
    EXPECT_EQ(origin.requests_for("/via").size(), 1u);
  }
}

TEST(ExternalServer, ProxiesWithCredentials) {
  FixtureServer origin;
  origin.serve("/via", Response::text(200, "through"));
  START_OR_SKIP(http, "tinyproxy", "tinyproxy", start_tinyproxy({.username = "pu", .password = "pp"}));
  CurlClient refused;
  refused.proxy("http://" + http.host());
  EXPECT_EQ(refused.get(origin.url("/via")).status, 407);
  CurlClient allowed;
  allowed.proxy("http://pu:pp@" + http.host());
  EXPECT_EQ(allowed.get(origin.url("/via")).body, "through");

  START_OR_SKIP(socks, "microsocks", "microsocks", start_microsocks({.username = "su", .password = "sp"}));
  CurlClient socks_refused;
  socks_refused.proxy("socks5://" + socks.host());
  // An HTTP proxy refuses with a 407 reply, but a SOCKS refusal comes before any HTTP is
  // exchanged, so it shows as a curl error code and not as a status.
  EXPECT_NE(socks_refused.get(origin.url("/via")).code, CURLE_OK);
  CurlClient socks_allowed;
  socks_allowed.proxy("socks5://su:sp@" + socks.host());
  EXPECT_EQ(socks_allowed.get(origin.url("/via")).body, "through");
}

}  // namespace
}  // namespace quarnel::testing
