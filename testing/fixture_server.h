// A scripted HTTP/1.1 server on loopback for tests and benchmarks.
//
// It listens on 127.0.0.1 at a port the system picks, runs on its own
// threads and stops in its destructor. Routes answer by exact path, by path
// prefix, or through a fallback; every request is logged before its handler
// runs. Responses are written byte by byte as scripted, so they can lie about
// their length, arrive slowly, stall, or drop the connection.
//
//   FixtureServer server;
//   server.serve("/a", Response::text(200, "hello"));
//   server.redirect("/old", 301, "/a");
//   fetch(server.url("/old"));
//   EXPECT_EQ(server.requests_for("/a").size(), 1u);
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/compression.h"

namespace quarnel::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first value of `name` (ASCII case ignored), or none.
std::optional<std::string> find_header(const HeaderList& headers, std::string_view name);
// Every value of `name` in order.
std::vector<std::string> find_headers(const HeaderList& headers, std::string_view name);

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // target up to "?"
  std::string query;   // after "?", without it; empty when absent
  HeaderList headers;  // as received, in order, names in their own case
  std::string body;
  // Which connection carried the request (1, 2, ... in accept order), so
  // tests can tell whether a client reused its connection.
  uint64_t connection = 0;
  // When the request was complete, for checking the order and spacing of
  // requests.
  std::chrono::steady_clock::time_point received_at;

  std::optional<std::string> header(std::string_view name) const {
    return find_header(headers, name);
  }
  std::vector<std::string> header_values(std::string_view name) const {
    return find_headers(headers, name);
  }
};

struct Response {
  // How the end of the body is made known.
  enum class Framing {
    kContentLength,  // Content-Length (or `declared_length`)
    kChunked,        // Transfer-Encoding: chunked
    kClose,          // no length: the body ends when the connection closes
  };

  int status = 200;
  std::string reason;  // empty: the registered phrase of the status
  HeaderList headers;  // written in order; framing headers are added
  std::string body;
  // When set, the body is this many bytes of filler instead of `body`,
  // produced while writing (large bodies cost no memory).
  std::optional<uint64_t> generated_size;
  Framing framing = Framing::kContentLength;
  // Content-Length to announce instead of the real size. A larger value
  // than the body makes the connection close after the body: a cut body.
  std::optional<uint64_t> declared_length;
  // Wait before writing anything (a slow server).
  std::chrono::milliseconds header_delay{0};
  // Body written in pieces of `chunk_bytes` with `chunk_delay` between them
  // (a slow body); 0 writes it at once.
  size_t chunk_bytes = 0;
  std::chrono::milliseconds chunk_delay{0};
  // Before each piece after the first, wait (polling, up to 30 seconds)
  // until this holds for the body bytes written so far: a client that has
  // taken one piece before the next is sent, however slowly it reads.
  std::function<bool(uint64_t written)> paced_by;
  // Write only this many body bytes, then send nothing more until the
  // client hangs up or the server stops (a stalled body).
  std::optional<uint64_t> stall_after;
  // Write only this many body bytes, then reset the connection: a body
  // broken off after the headers.
  std::optional<uint64_t> reset_after;
  bool close_connection = false;
  // Instead of answering: close the connection (the client gets nothing)
  // or reset it.
  enum class Abort { kNone, kClose, kReset } abort = Abort::kNone;

  static Response text(int status, std::string body,
                       std::string content_type = "text/plain; charset=utf-8");
  static Response html(std::string body, int status = 200);
  static Response empty(int status);
  static Response aborted(Abort how = Abort::kClose);
  Response& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

// `body` compressed by `coding` ("gzip", "deflate", "br" or "zstd") with the
// Content-Encoding header set; any other coding is sent as written.
Response encoded_response(std::string_view coding, std::string_view body,
                          std::string content_type = "text/html; charset=utf-8");

// The parameters of an auth header value after its scheme word
// (`realm="x", nonce="y", qop=auth`): quoted strings unescaped, names
// lower-cased. `scheme` gets the first word when given.
std::map<std::string, std::string> parse_auth_params(std::string_view value,
                                                     std::string* scheme = nullptr);

struct DigestOptions {
  std::string realm = "fixture";
  std::string username;
  std::string password;
  // One WWW-Authenticate challenge per algorithm, in this order: "MD5",
  // "SHA-256", "MD5-sess", "SHA-256-sess".
  std::vector<std::string> algorithms = {"MD5"};
  // "auth", or empty for the old form without qop.
  std::string qop = "auth";
  std::string opaque = "5ccc069c403ebaf9f0171e9517f40e41";
  // Also offer Basic, before or after the Digest challenges.
  enum class Basic { kNo, kBefore, kAfter } basic = Basic::kNo;
  // Challenges written in one header, comma-separated, instead of one
  // header each.
  bool single_header = false;
};

class FixtureServer {
 public:
  using Handler = std::function<Response(const Request&)>;

  struct Options {
    int threads = 2;  // handler threads; slow and stalled bodies take none
    // Largest request body read; larger requests are answered 413.
    size_t max_request_body = 16 << 20;
  };

  FixtureServer();
  explicit FixtureServer(Options options);
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  uint16_t port() const;
  // "http://127.0.0.1:PORT"
  std::string base_url() const;
  // base_url() + path_and_query (which starts with "/").
  std::string url(std::string_view path_and_query) const;
  // "127.0.0.1:PORT"
  std::string host() const;

  // Routes. A path answers through its exact route, else the longest
  // matching prefix route, else the fallback (404 by default). Adding a
  // route again replaces it; routes may change while the server runs.
  void on(std::string path, Handler handler);
  void on_prefix(std::string prefix, Handler handler);
  void set_fallback(Handler handler);
  void remove(const std::string& path);

  // The same response every time.
  void serve(std::string path, Response response);
  // Responses in turn; the last one repeats.
  void serve_sequence(std::string path, std::vector<Response> responses);
  void redirect(std::string path, int status, std::string location);
  // 401 with a Basic challenge until the right credentials come, then `ok`.
  void basic_auth(std::string path, std::string realm, std::string username,
                  std::string password, Response ok);
  // 401 with Digest challenges (RFC 7616, qop=auth or none) until an answer
  // with the right credentials, uri, a nonce of ours and an unused nonce
  // count arrives, then `ok`. Also answers Basic when it is offered.
  void digest_auth(std::string path, DigestOptions options, Response ok);
  // `status` (429 or 503) with an optional Retry-After, `times` times, then
  // `ok` for good.
  void throttle(std::string path, int status, std::optional<std::string> retry_after,
                int times, Response ok);
  // Files under `root` below the URL prefix ("/" or "/site/"); directories
  // answer their index.html; paths that leave the root are 404.
  void serve_directory(std::string prefix, std::filesystem::path root);

  // The request log, oldest first.
  std::vector<Request> requests() const;
  std::vector<Request> requests_for(std::string_view path) const;
  size_t request_count() const;
  void clear_requests();
  // Connections accepted so far.
  uint64_t connection_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel::testing
