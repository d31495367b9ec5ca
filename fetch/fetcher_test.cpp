#include "fetch/fetcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "fetch/fetch_test_support.h"
#include "fetch/header_text.h"
#include "fetch/test_server.h"
#include "testing/compression.h"

namespace quarnel::fetch {
namespace {

namespace asio = boost::asio;
using testing::body_text;
using testing::reply;
using testing::Reply;
using testing::Request;
using testing::run;
using testing::TestServer;

class FetcherTest : public testing::FetcherTestBase {
 protected:
  core::CrawlConfig config() {
    core::CrawlConfig c;
    c.user_agent = "QuarnelTest/1";
    c.retries_5xx = 0;
    c.timeout_secs = 20;
    return c;
  }
};

TEST_F(FetcherTest, FetchesAPageAndRecordsTheExchange) {
  TestServer server([](const Request&) {
    return reply(200, "<p>hi</p>",
                 {{"Content-Type", "text/html"}, {"Set-Cookie", "a=1"}, {"X-Multi", "one"},
                  {"Set-Cookie", "b=2; Path=/"}, {"X-Bytes", "caf\xe9"}});
  });
  auto c = config();
  c.headers = {{" X-Test ", "yes"}, {"Accept", "text/html"}};
  c.start_urls = {server.url("/")};  // the configured headers go to the crawled site
  auto f = make(c);
  auto r = fetch(*f, "  " + server.url("/page#frag") + " ");
  EXPECT_EQ(r.url, "  " + server.url("/page#frag") + " ");
  EXPECT_EQ(r.final_url, server.url("/page"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.status_text, "OK");
  EXPECT_EQ(r.content_type, "text/html");
  EXPECT_EQ(body_text(r), "<p>hi</p>");
  EXPECT_EQ(r.size_bytes, 9u);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.cookies, (std::vector<std::string>{"a=1", "b=2; Path=/"}));
  // Values of one name together, in order of the name's first appearance.
  std::vector<std::string> names;
  for (const auto& [n, v] : r.headers) names.push_back(n);
  auto sc = std::find(names.begin(), names.end(), "set-cookie");
  ASSERT_NE(sc, names.end());
  EXPECT_EQ(*(sc + 1), "set-cookie");
  EXPECT_EQ(header_value(r.headers, "x-bytes"), "caf\xef\xbf\xbd");

  std::string host = "127.0.0.1:" + std::to_string(server.port());
  HeaderPairs expected = {{"Host", host},
                          {"user-agent", "QuarnelTest/1"},
                          {"accept", "text/html"},
                          {"x-test", "[redacted]"},
                          {"Accept-Encoding", "gzip, br, deflate"}};
  // The record masks what may be a secret; the site gets the value.
  EXPECT_EQ(r.request_headers, expected);

  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.target, "/page");
  EXPECT_EQ(seen.header("user-agent"), "QuarnelTest/1");
  EXPECT_EQ(seen.header("accept"), "text/html");
  EXPECT_EQ(seen.header("x-test"), "yes");
  EXPECT_EQ(seen.header("accept-encoding"), "gzip, br, deflate");

  // The jar sends the cookies back; the record redacts them.
  auto second = fetch(*f, server.url("/again"));
  EXPECT_EQ(server.requests().at(1).header("cookie"), "a=1; b=2");
  EXPECT_EQ(header_value(second.request_headers, "cookie"), "[redacted]");
}

TEST_F(FetcherTest, DecodesCompressedBodies) {
  std::string page(5000, 'x');
  TestServer server([&](const Request&) {
    return reply(200, quarnel::testing::gzip_compress(page), {{"Content-Encoding", "gzip"}});
  });
  auto c = config();
  c.max_page_bytes = 4000;  // the compressed size is small; the decoded body is cut
  auto f = make(config());
  auto r = fetch(*f, server.url("/"));
  EXPECT_EQ(body_text(r), page);
  auto g = make(c);
  auto cut = fetch(*g, server.url("/"));
  EXPECT_EQ(cut.body.size(), 4000u);
  ASSERT_TRUE(cut.error);
  EXPECT_EQ(cut.error->second, "body exceeds limit of 4000 bytes");
}

TEST_F(FetcherTest, BodyLimits) {
  TestServer server([](const Request& req) {
    if (req.target == "/exact") return reply(200, std::string(100, 'a'));
    if (req.target == "/announced") return reply(200, std::string(101, 'a'));
    if (req.target == "/big-header") return reply(200, "x", {{"X-Big", std::string(1u << 20, 'h')}});
    if (req.target == "/many-headers") {
      std::vector<std::pair<std::string, std::string>> many;
      for (int i = 0; i < 8; ++i) many.emplace_back("X-Many-" + std::to_string(i), std::string(60000, 'h'));
      return reply(200, "x", many);
    }
    // No length: the body ends when the connection closes.
    Reply r = reply(200, std::string(150, 'b'));
    r.framing = Reply::Framing::kClose;
    return r;
  });
  auto c = config();
  c.max_page_bytes = 100;
  auto f = make(c);
  auto exact = fetch(*f, server.url("/exact"));
  EXPECT_FALSE(exact.error);
  EXPECT_EQ(exact.body.size(), 100u);

  // Announced past the limit: read to the limit all the same, as a body
  // that grows past it is; the record keeps the announced size.
  auto announced = fetch(*f, server.url("/announced"));
  EXPECT_EQ(announced.status, 200);
  EXPECT_EQ(body_text(announced), std::string(100, 'a'));
  EXPECT_EQ(announced.size_bytes, 101u);
  ASSERT_TRUE(announced.error);
  EXPECT_EQ(announced.error->first, core::FetchErrorKind::too_large);
  EXPECT_EQ(announced.error->second, "content-length 101 exceeds limit 100");

  auto streamed = fetch(*f, server.url("/streamed"));
  EXPECT_EQ(streamed.body.size(), 100u);
  EXPECT_EQ(streamed.size_bytes, 100u);
  ASSERT_TRUE(streamed.error);
  EXPECT_EQ(streamed.error->second, "body exceeds limit of 100 bytes");

  // Headers larger than the client takes, in one line or in many, are no
  // answer and say so alike, with their size: not that the process ran out
  // of memory, nor curl's own words.
  for (const std::string path : {"/big-header", "/many-headers"}) {
    SCOPED_TRACE(path);
    auto header = fetch(*f, server.url(path));
    EXPECT_EQ(header.status, 0);
    ASSERT_TRUE(header.error);
    EXPECT_EQ(header.error->first, core::FetchErrorKind::too_large);
    const std::string& message = header.error->second;
    const std::string prefix = "response headers of at least ";
    const std::string suffix = " bytes exceed the limit of 102400 bytes";
    ASSERT_TRUE(message.starts_with(prefix) && message.ends_with(suffix)) << message;
    EXPECT_GT(std::stoull(message.substr(prefix.size(), message.size() - prefix.size() - suffix.size())), 102400u)
        << message;
    EXPECT_EQ(server.count(path), 1u) << "the same answer would come again";
  }

  c.max_page_bytes = 0;
  auto unlimited = make(c);
  EXPECT_EQ(fetch(*unlimited, server.url("/streamed")).body.size(), 150u);
}

// No setting reads a body past the read cap: 0 (no limit of its own) and a
// setting above the cap are held to it however the body is framed, as
// every reader after the fetch is. The cap is made small here; the real one
// is 50 MiB.
TEST_F(FetcherTest, EveryBodyIsReadWithinTheReadCap) {
  TestServer server([](const Request& req) {
    Reply r = reply(200, std::string(150, 'b'));
    if (req.target == "/streamed") r.framing = Reply::Framing::kClose;
    return r;
  });
  const struct {
    std::uint64_t max_page_bytes;
    const char* path;
    std::size_t kept;
    const char* error;
  } cases[] = {
      {0, "/announced", 120, "content-length 150 exceeds limit 120"},
      {0, "/streamed", 120, "body exceeds limit of 120 bytes"},
      {4096, "/announced", 120, "content-length 150 exceeds limit 120"},
      {4096, "/streamed", 120, "body exceeds limit of 120 bytes"},
      {100, "/announced", 100, "content-length 150 exceeds limit 100"},
      {0, "/small", 150, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.max_page_bytes) + " " + c.path);
    auto settings = config();
    settings.max_page_bytes = c.max_page_bytes;
    FetcherOptions options;
    options.page_read_cap = std::string_view(c.path) == "/small" ? 150 : 120;
    auto f = make(settings, options);
    auto r = fetch(*f, server.url(c.path));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), c.kept);
    if (c.error) {
      ASSERT_TRUE(r.error);
      EXPECT_EQ(r.error->first, core::FetchErrorKind::too_large);
      EXPECT_EQ(r.error->second, c.error);
    } else {
      EXPECT_FALSE(r.error);
    }
  }
}

TEST_F(FetcherTest, BrokenAndStalledBodiesKeepTheResponse) {
  TestServer server([](const Request& req) {
    Reply r = reply(200, req.target == "/short" ? "only part" : "slow");
    if (req.target == "/short") {
      r.declared_length = 50;  // the connection closes after the shorter body
    } else {
      r.declared_length = 50;
      r.stall_after = 4;
    }
    return r;
  });
  auto c = config();
  auto f = make(c);
  auto r = fetch(*f, server.url("/short"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(body_text(r), "only part");
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->first, core::FetchErrorKind::other);

  c.timeout_secs = 1;
  auto g = make(c);
  auto stalled = fetch(*g, server.url("/stall"));
  EXPECT_EQ(stalled.status, 200);
  EXPECT_EQ(body_text(stalled), "slow");
  ASSERT_TRUE(stalled.error);
  EXPECT_EQ(stalled.error->first, core::FetchErrorKind::timeout);
}

TEST_F(FetcherTest, FollowsRedirectsAndRecordsEachHop) {
  TestServer server([](const Request& req) {
    if (req.target == "/a") return reply(302, "", {{"Location", "/b#x"}, {"Set-Cookie", "c1=1"}});
    if (req.target == "/b") return reply(200, "B", {{"Set-Cookie", "c2=2"}});
    if (req.target == "/loop1") return reply(301, "", {{"Location", "/loop2"}});
    if (req.target == "/loop2") return reply(301, "", {{"Location", "loop1"}});
    if (req.target == "/noloc") return reply(302, "");
    if (req.target == "/mail") return reply(303, "", {{"Location", "mailto:a@b.c"}});
    if (req.target == "/bad") return reply(301, "", {{"Location", "http://[::1/"}});
    if (req.target == "/big") return reply(301, std::string(200, 'z'), {{"Location", "/b"}});
    if (req.target == "/refused") return reply(307, "", {{"Location", "http://127.0.0.1:1/x"}});
    if (req.target.starts_with("/chain")) {
      int n = std::stoi(req.target.substr(6));
      return reply(308, "", {{"Location", "/chain" + std::to_string(n + 1)}});
    }
    return reply(404, "none");
  });
  auto c = config();
  c.max_redirects = 2;
  c.max_page_bytes = 100;
  auto f = make(c);

  auto r = fetch(*f, server.url("/a"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.final_url, server.url("/b"));
  ASSERT_EQ(r.redirect_chain.size(), 1u);
  EXPECT_EQ(r.redirect_chain[0], (core::RedirectHop{server.url("/a"), 302, "/b#x"}));
  EXPECT_EQ(r.cookies, (std::vector<std::string>{"c1=1", "c2=2"}));
  EXPECT_EQ(body_text(r), "B");

  auto loop = fetch(*f, server.url("/loop1"));
  EXPECT_EQ(loop.redirect_chain.size(), 2u);
  EXPECT_EQ(loop.final_url, server.url("/loop2"));
  EXPECT_EQ(loop.error->second, "redirect loop detected at " + server.url("/loop1"));

  auto many = fetch(*f, server.url("/chain0"));
  EXPECT_EQ(many.redirect_chain.size(), 3u);
  EXPECT_EQ(many.status, 308);
  EXPECT_EQ(many.final_url, server.url("/chain2"));
  EXPECT_EQ(many.error->second, "too many redirects (limit 2)");

  auto noloc = fetch(*f, server.url("/noloc"));
  EXPECT_EQ(noloc.status, 302);
  EXPECT_TRUE(noloc.redirect_chain.empty());
  EXPECT_FALSE(noloc.error);

  EXPECT_EQ(fetch(*f, server.url("/mail")).error->second, "redirect to unsupported scheme mailto");
  EXPECT_TRUE(fetch(*f, server.url("/bad")).error->second.starts_with(
      "invalid redirect location http://[::1/: "));

  auto big = fetch(*f, server.url("/big"));
  EXPECT_EQ(big.redirect_chain.size(), 1u);
  EXPECT_EQ(big.error->first, core::FetchErrorKind::too_large);
  EXPECT_EQ(big.final_url, server.url("/big"));

  auto refused = fetch(*f, server.url("/refused"));
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.status_text, "");
  EXPECT_EQ(refused.error->first, core::FetchErrorKind::connection_refused);
  EXPECT_EQ(refused.redirect_chain.size(), 1u);
  EXPECT_EQ(header_value(refused.headers, "location"), "http://127.0.0.1:1/x");

  c.max_redirects = 0;
  auto none = make(c);
  auto zero = fetch(*none, server.url("/a"));
  EXPECT_EQ(zero.redirect_chain.size(), 1u);
  EXPECT_EQ(zero.error->second, "too many redirects (limit 0)");
}

TEST_F(FetcherTest, RefusesWhatIsNotAnHttpUrl) {
  auto f = make(config());
  auto bad = fetch(*f, "not a url");
  EXPECT_EQ(bad.status, 0);
  EXPECT_EQ(bad.error->first, core::FetchErrorKind::other);
  EXPECT_TRUE(bad.error->second.starts_with("invalid url: ")) << bad.error->second;
  EXPECT_EQ(fetch(*f, "ftp://example.com/x").error->second, "unsupported url scheme ftp");
  EXPECT_EQ(fetch(*f, "mailto:a@b.c").error->second, "unsupported url scheme mailto");
}

TEST_F(FetcherTest, TransportErrorsAndTheirRetries) {
  auto c = config();
  c.retries_5xx = 3;
  c.timeout_secs = 5;
  // A connection closed without an answer: tried once and repeated three times.
  TestServer closing([](const Request&) { return Reply::aborted(); });
  auto f = make(c);
  auto dropped = fetch(*f, closing.url("/gone"));
  EXPECT_EQ(dropped.status, 0);
  ASSERT_TRUE(dropped.error);
  EXPECT_EQ(dropped.error->first, core::FetchErrorKind::other) << dropped.error->second;
  EXPECT_EQ(closing.count("/gone"), 4u);

  // Nothing listens on port 1: refused, repeated three times. A refusal
  // leaves no trace to count, but the waits between the tries do: 100, 200
  // and 400 ms, while a fourth repetition would wait 800 ms more.
  FetcherOptions spaced;
  spaced.retry_base_delay = std::chrono::milliseconds(100);
  auto slow = Fetcher::create(c, ctx.get_executor(), spaced);
  ASSERT_TRUE(slow.ok());
  const auto started = std::chrono::steady_clock::now();
  auto refused = fetch(**slow, "http://127.0.0.1:1/");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(refused.status, 0);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->first, core::FetchErrorKind::connection_refused);
  EXPECT_GE(took, std::chrono::milliseconds(700)) << "fewer than three repetitions";
  EXPECT_LT(took, std::chrono::milliseconds(1500)) << "more than three repetitions";

  auto dns = fetch(*f, "http://no-such-host.invalid/");
  ASSERT_TRUE(dns.error);
  EXPECT_EQ(dns.error->first, core::FetchErrorKind::dns) << dns.error->second;
}

TEST_F(FetcherTest, TlsFailuresAreNotRetried) {
  TestServer server([](const Request&) { return reply(200, "plain"); });
  auto c = config();
  c.retries_5xx = 3;
  auto f = make(c);
  // An https request to a plain HTTP port fails in the handshake, which the
  // server never logs as a request: its connections tell the tries.
  auto r = fetch(*f, "https://127.0.0.1:" + std::to_string(server.port()) + "/");
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->first, core::FetchErrorKind::tls) << r.error->second;
  EXPECT_EQ(server.fixture().connection_count(), 1u);
}

TEST_F(FetcherTest, RetriesServerErrorsWithinTheirBudget) {
  std::atomic<int> hits{0};
  TestServer server([&](const Request& req) {
    if (req.target == "/flaky") return reply(++hits < 3 ? 500 : 200, "ok");
    if (req.target == "/404") return reply(404, "");
    return reply(503, "down");  // no Retry-After: a server error, not throttling
  });
  auto c = config();
  c.retries_5xx = 2;
  auto f = make(c);
  EXPECT_EQ(fetch(*f, server.url("/flaky")).status, 200);
  EXPECT_EQ(server.count("/flaky"), 3u);
  auto down = fetch(*f, server.url("/down"));
  EXPECT_EQ(down.status, 503);
  EXPECT_FALSE(down.error);
  EXPECT_EQ(server.count("/down"), 3u);
  std::string key = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(f->host_pacing().state(key)->throttles, 0u);
  EXPECT_EQ(fetch(*f, server.url("/404")).status, 404);
  EXPECT_EQ(server.count("/404"), 1u);
}

TEST_F(FetcherTest, ThrottlingPausesTheHostAndRepeatsFourTimes) {
  TestServer server([](const Request& req) {
    if (req.target == "/busy") return reply(429, "", {{"Retry-After", "0"}});
    if (req.target == "/later") return reply(503, "", {{"Retry-After", "0.01"}});
    return reply(200, "");
  });
  auto c = config();
  c.retries_5xx = 0;  // throttling repeats anyway
  auto f = make(c);
  auto r = fetch(*f, server.url("/busy"));
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(server.count("/busy"), 5u);
  std::string key = "127.0.0.1:" + std::to_string(server.port());
  auto state = f->host_pacing().state(key);
  EXPECT_EQ(state->throttles, 5u);
  EXPECT_EQ(state->pacing, std::chrono::seconds(4));  // 250 ms doubled four times
  // A 503 with Retry-After is throttling too (a fresh fetcher: no pacing yet).
  auto g = make(c);
  EXPECT_EQ(fetch(*g, server.url("/later")).status, 503);
  EXPECT_EQ(server.count("/later"), 5u);
}

TEST_F(FetcherTest, ConfigurationErrors) {
  struct Case {
    std::function<void(core::CrawlConfig&)> change;
    std::string message;
  } cases[] = {
      {[](auto& c) { c.user_agent = "a\nb"; }, "config: invalid header value a\nb: "},
      {[](auto& c) { c.headers = {{"X Bad", "v"}}; }, "config: invalid header name X Bad: "},
      {[](auto& c) { c.headers = {{"Accept-Language", "v\x7f"}}; }, "config: invalid header value v\x7f: "},
      {[](auto& c) { c.headers = {{"X-Ok", "v\x7f"}}; }, "config: invalid header value [redacted]: "},
      {[](auto& c) { c.headers = {{"Authorization", "Bearer s\r\n"}}; },
       "config: invalid header value [redacted]: "},
      {[](auto& c) { c.proxy = "ftp://u:secret@proxy:21"; },
       "config: invalid proxy ftp://u:[redacted]@proxy:21: unsupported proxy scheme ftp"},
      {[](auto& c) { c.proxy = "http://[::1"; }, "config: invalid proxy http://[::1: "},
  };
  for (const auto& c : cases) {
    auto cfg = config();
    c.change(cfg);
    auto f = Fetcher::create(cfg, ctx.get_executor());
    ASSERT_FALSE(f.ok()) << c.message;
    EXPECT_TRUE(f.error().to_string().starts_with(c.message)) << f.error().to_string();
  }
}

TEST_F(FetcherTest, ClientSettings) {
  auto c = config();
  c.headers = {{"User-Agent", "Custom"}, {"accept", "text/plain"}, {"X-A", "1"}};
  c.proxy = "127.0.0.1:3128";
  c.max_rps = 0.5;
  auto f = make(c);
  EXPECT_EQ(f->default_request_headers(),
            (HeaderPairs{{"user-agent", "Custom"}, {"accept", "text/plain"}, {"x-a", "1"}}));
  EXPECT_EQ(f->proxy(), "http://127.0.0.1:3128/");
  ASSERT_TRUE(f->rate_limiter());
  EXPECT_EQ(f->rate_limiter()->period(), std::chrono::seconds(2));

  c.proxy = "socks5h://user:pw@127.0.0.1";
  c.max_rps.reset();
  auto s = make(c);
  EXPECT_EQ(s->proxy(), "socks5h://user:pw@127.0.0.1:1080");
  EXPECT_FALSE(s->rate_limiter());

  c.proxy = "   ";
  EXPECT_EQ(make(c)->proxy(), "");
}

TEST_F(FetcherTest, EnvironmentProxiesNeverApply) {
  TestServer server([](const Request&) { return reply(200, "direct"); });
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  ::setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  ::setenv("ALL_PROXY", "http://127.0.0.1:1", 1);
  auto c = config();
  c.proxy = " ";
  auto f = make(c);
  auto r = fetch(*f, server.url("/"));
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  ::unsetenv("ALL_PROXY");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(body_text(r), "direct");
}

TEST_F(FetcherTest, ManyConcurrentFetches) {
  TestServer server([](const Request& req) { return reply(200, req.target); });
  // Four workers share one multi handle; sixteen spread over four.
  for (const std::uint64_t workers : {4, 16}) {
    SCOPED_TRACE(workers);
    auto c = config();
    c.threads = workers;
    auto f = make(c);
    constexpr int kCount = 200;
    std::atomic<int> ok{0};
    std::atomic<int> left{kCount};
    ctx.restart();
    for (int i = 0; i < kCount; ++i) {
      asio::co_spawn(ctx, f->fetch_url(server.url("/p" + std::to_string(i))),
                     [&, i](std::exception_ptr, core::FetchResult r) {
                       if (r.status == 200 && body_text(r) == "/p" + std::to_string(i)) ++ok;
                       if (--left == 0) ctx.stop();
                     });
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) threads.emplace_back([&] { ctx.run(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), kCount);
  }
}

}  // namespace
}  // namespace quarnel::fetch
