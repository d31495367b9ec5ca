// Paths that lean on the fixture server's scripted answers: content
// codings, Digest variants it verifies, throttling sequences, dropped
// connections.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "fetch/content_decoder.h"
#include "fetch/fetch_test_support.h"
#include "fetch/fetcher.h"
#include "fetch/header_text.h"
#include "testing/compression.h"
#include "testing/fixture_server.h"

namespace quarnel::fetch {
namespace {

namespace asio = boost::asio;
using quarnel::testing::DigestOptions;
using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using testing::body_text;
using testing::run;

class FixtureTest : public testing::FetcherTestBase {
 protected:
  core::CrawlConfig with_credentials(std::string user, std::string password) {
    core::CrawlConfig c;
    c.retries_5xx = 0;
    c.start_urls = {server.url("/")};
    c.auth = core::AuthConfig{core::AuthConfig::Http{std::move(user), std::move(password)}};
    return c;
  }
  FixtureServer server;
};

TEST_F(FixtureTest, ContentCodingsArriveDecoded) {
  std::string page = "<html>" + std::string(3000, 'q') + "</html>";
  for (std::string coding : {"gzip", "deflate", "br", "zstd"}) {
    server.serve("/" + coding, quarnel::testing::encoded_response(coding, page));
  }
  auto f = make(core::CrawlConfig{});
  for (std::string coding : {"gzip", "deflate", "br", "zstd"}) {
    auto r = fetch(*f, server.url("/" + coding));
    EXPECT_EQ(r.status, 200) << coding;
    EXPECT_FALSE(r.error) << coding << ": " << r.error->second;
    EXPECT_EQ(body_text(r), page) << coding;
    EXPECT_EQ(r.size_bytes, page.size()) << coding;
    EXPECT_EQ(header_value(r.headers, "content-encoding"), coding);
  }
}

// A page of varied text with its links at the top: half its compressed
// form decodes to a page that looks whole enough.
std::string linked_page() {
  std::string page = "<html><body><a href=\"/one\">one</a><a href=\"/two\">two</a>\n";
  std::uint32_t x = 99;
  for (int i = 0; i < 3000; ++i) {
    x = x * 1103515245u + 12345u;
    page += "<p>paragraph " + std::to_string(x >> 12) + "</p>\n";
  }
  return page + "</body></html>\n";
}

// The Content-Length matches the bytes sent, so only the compressed stream
// tells that the body stops short; the retry may bring it whole.
TEST_F(FixtureTest, CompressedBodiesCutShortAreBrokenAndRetried) {
  const std::string page = linked_page();
  const std::vector<std::string> codings = {"gzip", "deflate", "br", "zstd"};
  for (const auto& coding : codings) {
    Response whole = quarnel::testing::encoded_response(coding, page);
    Response cut = whole;
    cut.body.resize(whole.body.size() / 2);
    server.serve("/cut-" + coding, cut);
    server.serve_sequence("/then-whole-" + coding, {cut, whole});
  }
  core::CrawlConfig c;
  c.retries_5xx = 1;
  auto f = make(c);
  for (const auto& coding : codings) {
    auto r = fetch(*f, server.url("/cut-" + coding));
    EXPECT_EQ(r.status, 200) << coding;
    ASSERT_TRUE(r.error) << coding;
    EXPECT_EQ(r.error->first, core::FetchErrorKind::other) << coding;
    EXPECT_EQ(r.error->second, broken_body_message(coding, kStreamEndsEarly));
    EXPECT_LT(r.body.size(), page.size()) << coding;
    EXPECT_EQ(server.requests_for("/cut-" + coding).size(), 2u) << coding;

    auto retried = fetch(*f, server.url("/then-whole-" + coding));
    EXPECT_FALSE(retried.error) << coding << ": " << retried.error->second;
    EXPECT_EQ(body_text(retried), page) << coding;
    EXPECT_EQ(server.requests_for("/then-whole-" + coding).size(), 2u) << coding;
  }
}

// RFC 1952 lets a gzip body hold several members one after another (cat
// a.gz b.gz, a server that streams): one whole body, in one request,
// whatever its framing.
TEST_F(FixtureTest, AGzipBodyOfSeveralMembersIsOneWholeBody) {
  const std::string first = linked_page();
  const std::string rest = "<p>the rest</p>\n";
  const std::string encoded = quarnel::testing::gzip_compress(first) + quarnel::testing::gzip_compress(rest);
  struct Case {
    std::string path;
    Response::Framing framing;
  } cases[] = {{"/length", Response::Framing::kContentLength}, {"/chunked", Response::Framing::kChunked}};
  auto f = make(core::CrawlConfig{});
  for (const auto& c : cases) {
    Response answer = Response::html(encoded);
    answer.header("Content-Encoding", "gzip");
    answer.framing = c.framing;
    answer.chunk_bytes = 1000;
    server.serve(c.path, answer);
    auto r = fetch(*f, server.url(c.path));
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_FALSE(r.error) << c.path << ": " << r.error->second;
    EXPECT_EQ(body_text(r), first + rest) << c.path;
    EXPECT_EQ(server.requests_for(c.path).size(), 1u) << c.path;
  }
}

// A request that timed out is asked again within the retry budget, as any
// other transport failure is: the server may have answered at once while
// this process stood still (Ctrl-Z). So is a body that stalls after its
// headers.
TEST_F(FixtureTest, TimedOutRequestsAreAskedAgain) {
  const Response whole = Response::html("<p>whole</p>");
  Response late = whole;
  late.header_delay = std::chrono::seconds(5);
  Response stalled = whole;
  stalled.stall_after = 3;
  server.serve_sequence("/late", {late, whole});
  server.serve_sequence("/stalled", {stalled, whole});
  core::CrawlConfig c;
  c.timeout_secs = 1;
  c.retries_5xx = 1;
  auto f = make(c);
  for (std::string path : {"/late", "/stalled"}) {
    auto r = fetch(*f, server.url(path));
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_FALSE(r.error) << path << ": " << r.error->second;
    EXPECT_EQ(body_text(r), "<p>whole</p>") << path;
    EXPECT_EQ(server.requests_for(path).size(), 2u) << path;
  }
}

// A body that broke off after the headers is asked for again within the
// retry budget, as a request that got no answer is; one refused or cut for
// its size, or one in a coding we do not know, is not: the next answer
// would be the same.
TEST_F(FixtureTest, BodiesThatMayComeWholeNextTimeAreRetried) {
  const std::string page = linked_page().substr(0, 4000);
  Response reset = Response::html(page);
  reset.reset_after = 1000;
  Response closed = Response::html(page.substr(0, 1000));
  closed.declared_length = page.size();
  Response unknown = Response::html("\x1f\x9d\x90 lzw");
  unknown.header("Content-Encoding", "compress");
  Response bomb = quarnel::testing::encoded_response("gzip", std::string(4 << 20, 'z'));
  Response exact = quarnel::testing::encoded_response("gzip", std::string(5000, 'e'));
  struct Case {
    std::string path;
    Response answer;
    std::size_t requests;
    std::string message;  // the error's, or a part of it
    std::size_t body;
  } cases[] = {
      {"/reset", reset, 3, "Connection reset by peer", 1000},
      {"/closed", closed, 3, "transfer closed", 1000},
      {"/unknown", unknown, 1, unsupported_coding_message("compress"), 0},
      {"/bomb", bomb, 1, "body exceeds limit of 5000 bytes", 5000},
      {"/exact", exact, 1, "", 5000},  // exactly the limit, decoded
  };
  core::CrawlConfig c;
  c.retries_5xx = 2;
  c.max_page_bytes = 5000;
  auto f = make(c);
  for (const auto& test : cases) {
    server.serve(test.path, test.answer);
    auto r = fetch(*f, server.url(test.path));
    EXPECT_EQ(r.status, 200) << test.path;
    EXPECT_EQ(server.requests_for(test.path).size(), test.requests) << test.path;
    EXPECT_EQ(r.body.size(), test.body) << test.path;
    if (test.message.empty()) {
      EXPECT_FALSE(r.error) << test.path << ": " << r.error->second;
    } else {
      ASSERT_TRUE(r.error) << test.path;
      EXPECT_NE(r.error->second.find(test.message), std::string::npos) << r.error->second;
    }
  }
}

TEST_F(FixtureTest, DigestVariantsTheServerVerifies) {
  struct Case {
    std::vector<std::string> algorithms;
    std::string qop;
    DigestOptions::Basic basic;
    bool single_header;
  } cases[] = {
      {{"MD5"}, "auth", DigestOptions::Basic::kNo, false},
      {{"SHA-256"}, "auth", DigestOptions::Basic::kBefore, false},
      {{"MD5-sess"}, "auth", DigestOptions::Basic::kAfter, false},
      {{"SHA-256-sess"}, "auth", DigestOptions::Basic::kNo, false},
      {{"MD5"}, "", DigestOptions::Basic::kNo, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string path = "/d" + std::to_string(n++) + "/page";
    DigestOptions options;
    options.username = "user";
    options.password = "pw";
    options.algorithms = c.algorithms;
    options.qop = c.qop;
    options.basic = c.basic;
    options.single_header = c.single_header;
    server.digest_auth(path, options, Response::text(200, "welcome"));
  }
  auto f = make(with_credentials("user", "pw"));
  for (int i = 0; i < n; ++i) {
    std::string path = "/d" + std::to_string(i) + "/page";
    auto r = fetch(*f, server.url(path + "?x=" + std::to_string(i)));
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(body_text(r), "welcome") << path;
    auto auth = server.requests_for(path).back().header("Authorization");
    ASSERT_TRUE(auth) << path;
    EXPECT_TRUE(auth->starts_with("Digest ")) << *auth;
  }
  auto wrong = make(with_credentials("user", "nope"));
  EXPECT_EQ(fetch(*wrong, server.url("/d0/page")).status, 401);
}

TEST_F(FixtureTest, ThrottledThenServed) {
  server.throttle("/slow-down", 429, "0", 2, Response::text(200, "finally"));
  server.throttle("/busy", 503, std::string("0"), 1, Response::text(200, "ok"));
  core::CrawlConfig c;
  c.retries_5xx = 0;
  auto f = make(c);
  auto r = fetch(*f, server.url("/slow-down"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(body_text(r), "finally");
  EXPECT_EQ(server.requests_for("/slow-down").size(), 3u);
  EXPECT_EQ(fetch(*f, server.url("/busy")).status, 200);
}

// A 503 is throttling when it says when to come back, in either form of
// Retry-After; without one it is a server failure (no retries here).
TEST_F(FixtureTest, BusyAnswersSayWhenToComeBackInEitherForm) {
  struct Case {
    std::optional<std::string> retry_after;
    int status;
  } cases[] = {
      {"0", 200},
      {"0.25", 200},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 200},
      {"Sun Nov  6 08:49:37 1994", 200},
      {"soon", 503},
      {std::nullopt, 503},
  };
  core::CrawlConfig c;
  c.retries_5xx = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = "/busy" + std::to_string(i);
    server.throttle(path, 503, cases[i].retry_after, 1, Response::text(200, "ok"));
    auto f = make(c);
    EXPECT_EQ(fetch(*f, server.url(path)).status, cases[i].status) << cases[i].retry_after.value_or("none");
  }
}

TEST_F(FixtureTest, DroppedConnectionsAreRetriedAsTransportErrors) {
  server.serve_sequence("/flaky", {Response::aborted(Response::Abort::kReset),
                                   Response::aborted(Response::Abort::kClose),
                                   Response::text(200, "back")});
  server.serve("/gone", Response::aborted(Response::Abort::kClose));
  core::CrawlConfig c;
  c.retries_5xx = 2;
  auto f = make(c);
  auto r = fetch(*f, server.url("/flaky"));
  EXPECT_EQ(r.status, 200) << (r.error ? r.error->second : "");
  EXPECT_EQ(body_text(r), "back");
  auto gone = fetch(*f, server.url("/gone"));
  EXPECT_EQ(gone.status, 0);
  ASSERT_TRUE(gone.error);
  EXPECT_EQ(gone.error->first, core::FetchErrorKind::other);
  // Three attempts of ours; curl adds a fresh connection of its own when a
  // reused one dies before answering.
  EXPECT_GE(server.requests_for("/gone").size(), 3u);
  EXPECT_LE(server.requests_for("/gone").size(), 6u);
  // A reset names its reason once, however many layers report it.
  server.serve("/reset", Response::aborted(Response::Abort::kReset));
  auto reset = fetch(*f, server.url("/reset"));
  ASSERT_TRUE(reset.error);
  EXPECT_EQ(reset.error->first, core::FetchErrorKind::other);
  const std::string& text = reset.error->second;
  const auto first = text.find("Connection reset by peer");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("Connection reset by peer", first + 1), std::string::npos) << text;
}

TEST_F(FixtureTest, LargeGeneratedBodiesAndChunkedFraming) {
  Response big = Response::text(200, "");
  big.generated_size = 3 << 20;
  server.serve("/big", big);
  Response chunked = Response::text(200, std::string(70000, 'c'));
  chunked.framing = Response::Framing::kChunked;
  chunked.chunk_bytes = 8192;
  server.serve("/chunked", chunked);
  core::CrawlConfig c;
  c.max_page_bytes = 1 << 20;
  auto f = make(c);
  auto announced = fetch(*f, server.url("/big"));
  EXPECT_EQ(announced.size_bytes, 3u << 20);
  EXPECT_EQ(announced.body.size(), 1u << 20);
  EXPECT_EQ(announced.error->second, "content-length 3145728 exceeds limit 1048576");
  auto r = fetch(*f, server.url("/chunked"));
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.body.size(), 70000u);
  c.max_page_bytes = 0;
  auto unlimited = make(c);
  EXPECT_EQ(fetch(*unlimited, server.url("/big")).body.size(), 3u << 20);
}

}  // namespace
}  // namespace quarnel::fetch
