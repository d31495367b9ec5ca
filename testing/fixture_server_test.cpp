/*
 * Runs scripted FixtureServer routes against a real curl client over loopback and checks both
 * ends: what the client received and, where it matters, what the server logged. Tests that need a
 * server build their own, so routes, nonces and logs do not carry over between them. Options given
 * to a client stay in force for its later fetches, so checks with different credentials use
 * separate clients, while those on connection reuse or repeated answers share one.
 */
#include "testing/fixture_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "testing/compression.h"
#include "testing/curl_client.h"
#include "testing/temp_dir.h"

namespace quarnel::testing {
namespace {

TEST(FixtureServer, ServesScriptedResponseAndLogsTheRequest) {
  FixtureServer server;
  EXPECT_NE(server.port(), 0);
  EXPECT_EQ(server.base_url(), "http://127.0.0.1:" + std::to_string(server.port()));
  Response r = Response::text(203, "hello");
  // The name repeats on purpose: both cookies must go out as separate header lines, neither
  // replacing the other.
  r.header("X-One", "1").header("Set-Cookie", "a=1; Path=/").header("Set-Cookie", "b=2");
  server.serve("/page", r);

  CurlClient client;
  // curl keeps a pointer to this list instead of copying it, so it is freed only after the
  // client's last fetch.
  curl_slist* extra = curl_slist_append(nullptr, "X-Test: yes");
  client.set(CURLOPT_HTTPHEADER, extra);
  // The route was registered without a query, so this also shows that the query takes no part in
  // matching.
  CurlReply reply = client.get(server.url("/page?q=1"));
  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.status, 203);
  EXPECT_EQ(reply.body, "hello");
  EXPECT_EQ(reply.header("x-one"), "1");
  // A lookup by name yields a single value, so the repeats are counted by hand.
  int cookies = 0;
  for (const auto& [name, value] : reply.headers) cookies += name == "Set-Cookie";
  EXPECT_EQ(cookies, 2);

  auto log = server.requests_for("/page");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].target, "/page?q=1");
  EXPECT_EQ(log[0].query, "q=1");
  EXPECT_EQ(log[0].header("x-test"), "yes");
  // curl builds Host from the URL and includes the port because it is not the default 80.
  EXPECT_EQ(log[0].header("Host"), server.host());

  EXPECT_EQ(client.get(server.url("/missing")).status, 404);
  curl_slist_free_all(extra);
}

TEST(FixtureServer, RoutesByExactPathThenLongestPrefixThenFallback) {
  FixtureServer server;
  // The shorter prefix is added first, so a server that took the first match would answer "/a/b/d"
  // with "prefix a" and fail below.
  server.on_prefix("/a/", [](const Request&) { return Response::text(200, "prefix a"); });
  server.on_prefix("/a/b/", [](const Request&) { return Response::text(200, "prefix ab"); });
  server.serve("/a/b/c", Response::text(200, "exact"));
  server.set_fallback([](const Request& r) { return Response::text(410, "gone " + r.path); });
  CurlClient client;
  EXPECT_EQ(client.get(server.url("/a/b/c")).body, "exact");
  EXPECT_EQ(client.get(server.url("/a/b/d")).body, "prefix ab");
  EXPECT_EQ(client.get(server.url("/a/x")).body, "prefix a");
  EXPECT_EQ(client.get(server.url("/z")).body, "gone /z");
  // The fallback has just answered "/z"; an exact route added to the running server must take over
  // from the next request.
  server.on("/z", [](const Request& r) { return Response::text(200, "query " + r.query); });
  EXPECT_EQ(client.get(server.url("/z?k=v")).body, "query k=v");
}

TEST(FixtureServer, RedirectsAndRedirectLoops) {
  FixtureServer server;
  server.redirect("/old", 301, "/new");
  server.serve("/new", Response::text(200, "new"));
  server.redirect("/loop-a", 302, "/loop-b");
  server.redirect("/loop-b", 302, "/loop-a");
  // Redirects are not followed yet, so the first fetch sees the 301 itself and not its target.
  CurlClient client;
  CurlReply first = client.get(server.url("/old"));
  EXPECT_EQ(first.status, 301);
  EXPECT_EQ(first.header("location"), "/new");

  // "/old" needs one hop and stays under the limit. The loop uses up five hops, and the sixth
  // redirect makes curl give up.
  client.set(CURLOPT_FOLLOWLOCATION, 1L).set(CURLOPT_MAXREDIRS, 5L);
  EXPECT_EQ(client.get(server.url("/old")).body, "new");
  EXPECT_EQ(client.get(server.url("/loop-a")).code, CURLE_TOO_MANY_REDIRECTS);
}

TEST(FixtureServer, BasicAuthentication) {
  FixtureServer server;
  // The password holds a colon. Basic credentials split at the first one, so "ann:pa:ss" must be
  // read as user "ann" and password "pa:ss".
  server.basic_auth("/private", "shop", "ann", "pa:ss", Response::text(200, "inside"));
  CurlClient anonymous;
  CurlReply refused = anonymous.get(server.url("/private"));
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.header("www-authenticate"), "Basic realm=\"shop\"");

  CurlClient right;
  right.set(CURLOPT_HTTPAUTH, CURLAUTH_BASIC).set(CURLOPT_USERPWD, "ann:pa:ss");
  EXPECT_EQ(right.get(server.url("/private")).body, "inside");

  CurlClient wrong;
  wrong.set(CURLOPT_HTTPAUTH, CURLAUTH_BASIC).set(CURLOPT_USERPWD, "ann:nope");
  EXPECT_EQ(wrong.get(server.url("/private")).status, 401);
}

TEST(FixtureServer, DigestAuthenticationVerifiesAnswers) {
  // One server setup per case; an empty qop selects the old form of Digest without it.
  struct Case {
    std::vector<std::string> algorithms;
    std::string qop;
  };
  // The last case offers two algorithms, and the checks on the first challenge rely on them being
  // sent in the listed order.
  for (const Case& c : std::vector<Case>{{{"MD5"}, "auth"}, {{"SHA-256"}, "auth"},
                                         {{"MD5"}, ""}, {{"SHA-256", "MD5"}, "auth"}}) {
    SCOPED_TRACE(c.algorithms[0] + " qop=" + c.qop);
    FixtureServer server;
    DigestOptions options;
    options.realm = "vault";
    options.username = "ann";
    options.password = "secret";
    options.algorithms = c.algorithms;
    options.qop = c.qop;
    server.digest_auth("/vault", options, Response::text(200, "opened"));

    CurlClient anonymous;
    // The query matters because a Digest answer covers the whole request target, so the server's
    // uri check has to include "?x=1".
    CurlReply challenge = anonymous.get(server.url("/vault?x=1"));
    EXPECT_EQ(challenge.status, 401);
    std::string scheme;
    auto params = parse_auth_params(*challenge.header("www-authenticate"), &scheme);
    EXPECT_EQ(scheme, "Digest");
    EXPECT_EQ(params["realm"], "vault");
    EXPECT_EQ(params["algorithm"], c.algorithms[0]);
    // The nonce is not known beforehand, so only its presence is checked; count() is used because
    // operator[] would insert a missing key.
    EXPECT_EQ(params.count("nonce"), 1u);

    CurlClient right;
    // curl needs a nonce before it can answer, so this one get() makes two requests: the first
    // draws a 401, the second carries the answer. The reply is that of the second.
    right.set(CURLOPT_HTTPAUTH, CURLAUTH_DIGEST).set(CURLOPT_USERPWD, "ann:secret");
    CurlReply ok = right.get(server.url("/vault?x=1"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "opened");

    CurlClient wrong;
    wrong.set(CURLOPT_HTTPAUTH, CURLAUTH_DIGEST).set(CURLOPT_USERPWD, "ann:guess");
    EXPECT_EQ(wrong.get(server.url("/vault?x=1")).status, 401);
  }
}

TEST(FixtureServer, DigestRefusesAReplayedNonceCount) {
  FixtureServer server;
  DigestOptions options;
  options.username = "ann";
  options.password = "secret";
  server.digest_auth("/vault", options, Response::text(200, "opened"));
  CurlClient client;
  client.set(CURLOPT_HTTPAUTH, CURLAUTH_DIGEST).set(CURLOPT_USERPWD, "ann:secret");
  ASSERT_EQ(client.get(server.url("/vault")).status, 200);
  // The last logged request is the one that was let in, so it carries the Authorization header to
  // be replayed.
  std::string answer = *server.requests().back().header("Authorization");

  CurlClient replay;
  // curl_slist_append copies the text, so the temporary string may go away at the end of this
  // statement.
  curl_slist* extra = curl_slist_append(nullptr, ("Authorization: " + answer).c_str());
  replay.set(CURLOPT_HTTPHEADER, extra);
  // Path, method and credentials are the same as in the accepted request; what has changed is that
  // its nonce count is already used, and that alone must bring the 401.
  EXPECT_EQ(replay.get(server.url("/vault")).status, 401);
  curl_slist_free_all(extra);
}

TEST(FixtureServer, DigestCanOfferBasicBesideIt) {
  FixtureServer server;
  DigestOptions options;
  options.username = "ann";
  options.password = "secret";
  options.basic = DigestOptions::Basic::kBefore;
  server.digest_auth("/both", options, Response::text(200, "opened"));
  CurlClient anonymous;
  CurlReply challenge = anonymous.get(server.url("/both"));
  // Each challenge has its own header by default, so all values are collected to check their
  // number and order.
  auto values = find_headers(challenge.headers, "www-authenticate");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_TRUE(values[0].starts_with("Basic "));
  EXPECT_TRUE(values[1].starts_with("Digest "));
  // A client that speaks only Basic must get in through the same route.
  CurlClient basic;
  basic.set(CURLOPT_HTTPAUTH, CURLAUTH_BASIC).set(CURLOPT_USERPWD, "ann:secret");
  EXPECT_EQ(basic.get(server.url("/both")).status, 200);
}

TEST(FixtureServer, ThrottlesThenAnswers) {
  FixtureServer server;
  // With a count of 2, fetches one and two get 429 and the third gets "done"; a fourth shows that
  // the route does not start over.
  server.throttle("/busy", 429, "2", 2, Response::text(200, "done"));
  server.throttle("/down", 503, std::nullopt, 1, Response::text(200, "up"));
  CurlClient client;
  CurlReply first = client.get(server.url("/busy"));
  EXPECT_EQ(first.status, 429);
  EXPECT_EQ(first.header("retry-after"), "2");
  EXPECT_EQ(client.get(server.url("/busy")).status, 429);
  EXPECT_EQ(client.get(server.url("/busy")).body, "done");
  EXPECT_EQ(client.get(server.url("/busy")).body, "done");
  CurlReply down = client.get(server.url("/down"));
  EXPECT_EQ(down.status, 503);
  EXPECT_FALSE(down.header("retry-after"));
  EXPECT_EQ(client.get(server.url("/down")).status, 200);
}

TEST(FixtureServer, EncodedBodies) {
  std::string page = "<html><body>" + std::string(5000, 'q') + "</body></html>";
  FixtureServer server;
  // The loop variable is a std::string and not a char pointer, which lets "/" + coding build the
  // path.
  for (std::string coding : {"gzip", "deflate", "br", "zstd"}) {
    server.serve("/" + coding, encoded_response(coding, page));
  }
  CurlClient client;
  client.set(CURLOPT_ACCEPT_ENCODING, "");
  for (std::string coding : {"gzip", "deflate", "br", "zstd"}) {
    SCOPED_TRACE(coding);
    CurlReply reply = client.get(server.url("/" + coding));
    EXPECT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(reply.header("content-encoding"), coding);
    // curl has decoded the body by now, while the header checked above still names the coding that
    // was sent.
    EXPECT_EQ(reply.body, page);
  }
  // The same decompressor has to accept both the gzip and the deflate format.
  EXPECT_EQ(zlib_decompress(gzip_compress(page)), page);
  EXPECT_EQ(zlib_decompress(deflate_compress(page)), page);
}

TEST(FixtureServer, LargeBodiesWithAndWithoutLength) {
  FixtureServer server;
  // 3 << 20 is 3,145,728 bytes, produced while writing, so the three routes hold no bodies of that
  // size.
  constexpr uint64_t kSize = 3 << 20;
  for (auto [path, framing] : std::vector<std::pair<std::string, Response::Framing>>{
           {"/length", Response::Framing::kContentLength},
           {"/chunked", Response::Framing::kChunked},
           {"/close", Response::Framing::kClose}}) {
    Response r;
    r.generated_size = kSize;
    r.framing = framing;
    server.serve(path, r);
  }
  CurlClient client;
  CurlReply length = client.get(server.url("/length"));
  EXPECT_EQ(length.body.size(), kSize);
  EXPECT_EQ(length.header("content-length"), std::to_string(kSize));
  CurlReply chunked = client.get(server.url("/chunked"));
  EXPECT_EQ(chunked.body.size(), kSize);
  EXPECT_EQ(chunked.header("transfer-encoding"), "chunked");
  CurlReply close = client.get(server.url("/close"));
  // With neither a length nor chunks, the closing connection is the regular end of the body, so
  // curl reports success.
  EXPECT_EQ(close.code, CURLE_OK);
  EXPECT_EQ(close.body.size(), kSize);
  EXPECT_FALSE(close.header("content-length"));
}

TEST(FixtureServer, ALengthLargerThanTheBodyCutsTheConnection) {
  FixtureServer server;
  Response r = Response::text(200, "short");
  // Five bytes follow a promise of 1000, so curl misses 995 when the connection closes. It reports
  // a partial file but keeps what arrived.
  r.declared_length = 1000;
  server.serve("/cut", r);
  CurlClient client;
  CurlReply reply = client.get(server.url("/cut"));
  EXPECT_EQ(reply.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(reply.body, "short");
}

// The headers and the first bytes arrive; then the connection is reset.
TEST(FixtureServer, AResetAfterPartOfTheBody) {
  FixtureServer server;
  Response r = Response::text(200, std::string(5000, 'r'));
  r.reset_after = 1200;
  server.serve("/reset", r);
  CurlClient client;
  CurlReply reply = client.get(server.url("/reset"));
  // A reset shows up as a receive error, unlike the orderly close of a cut body, which gives
  // CURLE_PARTIAL_FILE. All 1200 bytes must still get through before it.
  EXPECT_EQ(reply.code, CURLE_RECV_ERROR);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, std::string(1200, 'r'));
}

TEST(FixtureServer, SlowAndStalledBodies) {
  FixtureServer server;
  Response slow = Response::text(200, std::string(40, 's'));
  slow.chunk_bytes = 10;
  slow.chunk_delay = std::chrono::milliseconds(50);
  slow.framing = Response::Framing::kChunked;
  server.serve("/slow", slow);
  Response stalled = Response::text(200, std::string(100, 'x'));
  // The headers announce 100 bytes and only 10 come, so the client goes on waiting for the other
  // 90.
  stalled.stall_after = 10;
  server.serve("/stalled", stalled);

  CurlClient client;
  // Four pieces with three waits between them.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client.get(server.url("/slow")).body, std::string(40, 's'));
  // Three waits of 50 ms make 150 ms. Only the lower bound is checked, since a busy machine can
  // take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
  // Set after the slow fetch so that it does not limit that one. The stalled body ends only when
  // the client hangs up, which this timeout brings about.
  client.set(CURLOPT_TIMEOUT_MS, 300L);
  CurlReply reply = client.get(server.url("/stalled"));
  EXPECT_EQ(reply.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(reply.body, std::string(10, 'x'));
}

TEST(FixtureServer, KeepsConnectionsAliveUnlessToldToClose) {
  FixtureServer server;
  server.serve("/a", Response::text(200, "a"));
  Response closing = Response::text(200, "b");
  // The close takes effect after the answer, so the request for "/b" still travels on the first
  // connection and only the one after it needs a second.
  closing.close_connection = true;
  server.serve("/b", closing);
  CurlClient client;
  client.get(server.url("/a"));
  client.get(server.url("/a"));
  client.get(server.url("/b"));
  client.get(server.url("/a"));
  auto log = server.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].connection, log[1].connection);
  EXPECT_EQ(log[1].connection, log[2].connection);
  EXPECT_NE(log[2].connection, log[3].connection);
  EXPECT_EQ(server.connection_count(), 2u);
}

TEST(FixtureServer, AbortedAnswersAndRequestBodies) {
  FixtureServer server;
  server.serve("/nothing", Response::aborted());
  server.serve("/reset", Response::aborted(Response::Abort::kReset));
  server.on("/echo", [](const Request& r) { return Response::text(200, r.method + ":" + r.body); });
  CurlClient client;
  // The connection closes before a single response byte, which curl reports separately from a cut
  // body.
  EXPECT_EQ(client.get(server.url("/nothing")).code, CURLE_GOT_NOTHING);
  CurlReply reset = client.get(server.url("/reset"));
  // Which of the two codes curl gives depends on how the reset reaches it, so both are accepted.
  EXPECT_TRUE(reset.code == CURLE_RECV_ERROR || reset.code == CURLE_GOT_NOTHING) << reset.code;
  // curl waits for the 100 Continue before it sends the body.
  std::string body(4096, 'b');
  curl_slist* expect = curl_slist_append(nullptr, "Expect: 100-continue");
  // curl does not copy the POST data, so body has to outlive the transfer.
  client.set(CURLOPT_POSTFIELDS, body.c_str()).set(CURLOPT_POSTFIELDSIZE, 4096L);
  // By default curl stops waiting after one second and sends the body anyway; a minute keeps that
  // from hiding a missing 100 Continue.
  client.set(CURLOPT_HTTPHEADER, expect).set(CURLOPT_EXPECT_100_TIMEOUT_MS, 60000L);
  EXPECT_EQ(client.get(server.url("/echo")).body, "POST:" + body);
  curl_slist_free_all(expect);
  auto log = server.requests_for("/echo");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].header("expect"), "100-continue");
  // The oldest entry is the request for "/nothing": requests are logged even when their answer is
  // aborted.
  EXPECT_LE(server.requests().front().received_at, log[0].received_at);
}

TEST(FixtureServer, HandlerCallbacksAndFailuresAs500) {
  FixtureServer server;
  // Handlers run on the server's threads, hence the atomic.
  std::atomic<int> calls{0};
  server.on("/count", [&](const Request&) {
    return Response::text(200, std::to_string(++calls));
  });
  // The return type is spelled out because a body that only throws would be deduced as void and
  // would not fit Handler.
  server.on("/throw", [](const Request&) -> Response { throw std::runtime_error("boom"); });
  CurlClient client;
  EXPECT_EQ(client.get(server.url("/count")).body, "1");
  EXPECT_EQ(client.get(server.url("/count")).body, "2");
  CurlReply failed = client.get(server.url("/throw"));
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "handler failed: boom");
}

TEST(FixtureServer, ServesADirectoryAndNothingOutsideIt) {
  TempDir site;
  site.write("site/index.html", "<p>home</p>");
  site.write("site/blog/post.html", "<p>post</p>");
  site.write("site/style.css", "p{}");
  // This file lies beside the served root, one level up, exactly where "/../secret.txt" would
  // lead.
  site.write("secret.txt", "do not serve");
  FixtureServer server;
  server.serve_directory("/", site / "site");
  CurlClient client;
  EXPECT_EQ(client.get(server.url("/")).body, "<p>home</p>");
  EXPECT_EQ(client.get(server.url("/blog/post.html")).body, "<p>post</p>");
  CurlReply css = client.get(server.url("/style.css"));
  EXPECT_EQ(css.header("content-type"), "text/css");
  EXPECT_EQ(client.get(server.url("/nope.html")).status, 404);
  // curl normally resolves ".." itself before sending; this makes it send the path as written, so
  // the server has to refuse it.
  client.set(CURLOPT_PATH_AS_IS, 1L);
  EXPECT_EQ(client.get(server.url("/../secret.txt")).status, 404);
  // "%2e%2e" decodes to "..", so a check made only on the undecoded path would miss it.
  EXPECT_EQ(client.get(server.url("/%2e%2e/secret.txt")).status, 404);
}

TEST(FixtureServer, AuthParamsParse) {
  std::string scheme;
  // The commas inside quotes must not split a parameter, and \" must become a plain quote: realm
  // comes out as a "b", c. The unquoted algorithm is read up to its comma.
  auto params = parse_auth_params(
      R"(Digest realm="a \"b\", c", qop="auth,auth-int", algorithm=SHA-256, nonce="n1")", &scheme);
  EXPECT_EQ(scheme, "Digest");
  EXPECT_EQ(params["realm"], "a \"b\", c");
  EXPECT_EQ(params["qop"], "auth,auth-int");
  EXPECT_EQ(params["algorithm"], "SHA-256");
  EXPECT_EQ(params["nonce"], "n1");
}

}  // namespace
}  // namespace quarnel::testing
