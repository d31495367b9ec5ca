#include "fetch/response_headers.h"

#include <gtest/gtest.h>

#include <memory>

#include "fetch/header_text.h"
#include "testing/external_server.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"

namespace quarnel::fetch {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Response;

// What one collector saw: the status of every head handed over, and the
// fields read afterwards.
struct Seen {
  std::vector<long> heads;
  long status = 0;
  HeaderPairs pairs;
};

Seen feed(const std::vector<std::string>& lines, long refuse = 0) {
  Seen seen;
  ResponseHeaders head([&](const ResponseHeaders& h) {
    seen.heads.push_back(h.status());
    return h.status() != refuse;
  });
  for (const std::string& line : lines) {
    if (!head.read_line(line)) break;
  }
  seen.status = head.status();
  seen.pairs = head.pairs();
  return seen;
}

TEST(ResponseHeaders, KeepsOnlyTheLastHead) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::vector<long> heads;
    long status;
    HeaderPairs pairs;
  };
  const Case cases[] = {
      {"interim answers are not heads",
       {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n", "HTTP/1.1 103 Early Hints\r\n",
        "Link: </a.css>\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "\r\n"},
       {200},
       200,
       {{"Content-Length", "5"}}},
      {"a followed redirect's fields go",
       {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "Content-Length: 17\r\n", "ETag: \"hop\"\r\n", "\r\n",
        "HTTP/2 200\r\n", "content-type: application/zip\r\n", "\r\n"},
       {302, 200},
       200,
       {{"content-type", "application/zip"}}},
      {"a trailer after the body is not a field of the head",
       {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n", "X-Checksum: late\r\n", "\r\n"},
       {200},
       200,
       {{"Transfer-Encoding", "chunked"}}},
      {"folded lines join the field before them; blanks around values go",
       {"HTTP/1.1 200 OK\r\n", " orphan\r\n", "X-Long:  one \r\n", "\t two\r\n", "not a field\r\n",
        "Empty:\r\n", "\r\n"},
       {200},
       200,
       {{"X-Long", "one two"}, {"Empty", ""}}},
      {"a status line without a code",
       {"HTTP/1.1 2x0 Odd\r\n", "\r\n"},
       {0},
       0,
       {}},
      {"a head that has not ended yet",
       {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n", "Via: x\r\n"},
       {302},
       404,
       {{"Via", "x"}}},
  };
  for (const Case& c : cases) {
    const Seen seen = feed(c.lines);
    EXPECT_EQ(seen.heads, c.heads) << c.name;
    EXPECT_EQ(seen.status, c.status) << c.name;
    EXPECT_EQ(seen.pairs, c.pairs) << c.name;
  }
}

TEST(ResponseHeaders, AHandlerThatRefusesStopsTheTransfer) {
  const Seen seen = feed({"HTTP/1.1 503 Service Unavailable\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"}, 503);
  EXPECT_EQ(seen.heads, std::vector<long>{503});
  EXPECT_EQ(seen.status, 503);
}

TEST(ResponseHeaders, LooksNamesUpIgnoringCase) {
  ResponseHeaders head;
  for (std::string_view line : {"HTTP/1.1 200 OK\r\n", "X-Goog-Hash: crc32c=AAAAAA==\r\n",
                                "x-goog-hash: md5=kAFQmDzST7DWlj99KOF/cg==\r\n", "\r\n"}) {
    ASSERT_TRUE(head.read_line(line));
  }
  EXPECT_EQ(head.value("X-GOOG-HASH"), "crc32c=AAAAAA==");
  EXPECT_EQ(head.values("x-goog-hash"),
            (std::vector<std::string>{"crc32c=AAAAAA==", "md5=kAFQmDzST7DWlj99KOF/cg=="}));
  EXPECT_EQ(head.value("content-length"), std::nullopt);
}

// A transfer on a real handle: the heads libcurl hands over, and the fields
// left at the end.
struct CurlRun {
  CURLcode code = CURLE_OK;
  std::vector<long> heads;
  long status = 0;
  HeaderPairs pairs;
  std::string body;
};

CurlRun transfer(const std::string& url, const std::function<void(CURL*)>& setup = {}) {
  CurlRun run;
  std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), &curl_easy_cleanup);
  ResponseHeaders head([&](const ResponseHeaders& r) {
    run.heads.push_back(r.status());
    return true;
  });
  head.attach(h.get());
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &run.body);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
  });
  if (setup) setup(h.get());
  run.code = curl_easy_perform(h.get());
  run.status = head.status();
  run.pairs = head.pairs();
  return run;
}

TEST(ResponseHeaders, ARedirectChainLeavesTheFinalAnswersFields) {
  FixtureServer server;
  Response hop = Response::text(302, "moved elsewhere", "text/html");
  hop.header("Location", "/file").header("ETag", "\"hop\"").header("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT");
  server.serve("/start", hop);
  server.serve("/file", Response::text(200, "archive", "application/zip"));
  const CurlRun run = transfer(server.url("/start"), [](CURL* h) { curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L); });
  ASSERT_EQ(run.code, CURLE_OK);
  EXPECT_EQ(run.heads, (std::vector<long>{302, 200}));
  EXPECT_EQ(run.status, 200);
  EXPECT_EQ(run.body, "archive");
  EXPECT_EQ(header_value(run.pairs, "content-length"), "7");
  EXPECT_EQ(header_value(run.pairs, "content-type"), "application/zip");
  EXPECT_EQ(header_value(run.pairs, "etag"), std::nullopt);
  EXPECT_EQ(header_value(run.pairs, "last-modified"), std::nullopt);
  EXPECT_EQ(header_value(run.pairs, "location"), std::nullopt);
}

TEST(ResponseHeaders, AProxyTunnelsAnswerIsNotAHead) {
  FixtureServer server;
  server.serve("/file", Response::text(200, "archive", "application/zip"));
  auto proxy = quarnel::testing::start_tinyproxy();
  QUARNEL_NEEDS_SERVER(proxy, "tinyproxy", "tinyproxy");
  const std::string proxy_url = "http://" + (*proxy)->host();
  const CurlRun run = transfer(server.url("/file"), [&](CURL* h) {
    curl_easy_setopt(h, CURLOPT_PROXY, proxy_url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
  });
  ASSERT_EQ(run.code, CURLE_OK) << (*proxy)->output();
  EXPECT_EQ(run.heads, std::vector<long>{200});
  EXPECT_EQ(run.body, "archive");
  EXPECT_EQ(header_value(run.pairs, "content-type"), "application/zip");
  EXPECT_EQ(server.requests_for("/file").size(), 1u);
}

}  // namespace
}  // namespace quarnel::fetch
