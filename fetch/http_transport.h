// HttpTransport: libcurl's multi interface driven by Asio. Curl's socket and
// timer callbacks become waits on the executor, so any number of requests
// are in flight on the threads that run it, and each request is an
// awaitable. One GET per call: no redirects, no retries, no cookies (the
// fetcher owns those). Requests are shared out in turn among several multi
// handles, each with its own strand, sockets and idle connections, so no
// section of the transfer path is serial across the whole crawl. A request
// may also be opened as a stream: it completes once the headers are in, and
// its body is then read piece by piece; a reader that falls behind pauses the
// transfer instead of letting the body pile up in memory.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>

#include <atomic>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "fetch/fetch_records.h"

namespace quarnel::fetch {

struct TransportSettings {
  std::string proxy;             // "" uses none (the environment's is ignored too)
  std::uint64_t timeout_secs = 30;  // connect and whole request; 0: none
  long max_connections = 4;      // idle connections kept, over all multi handles
  std::size_t multi_handles = 1;  // 0 counts as 1
  std::string accept_encoding = "gzip, br, deflate";
  // For clients that time the waits of a request rather than the whole of
  // it (timeout_secs 0): the longest connection set-up and the longest
  // silence while the answer is awaited or read. 0: none.
  std::chrono::milliseconds connect_timeout{0};
  std::chrono::milliseconds idle_timeout{0};
  bool decode_content = true;      // false: bodies as sent, no Accept-Encoding of curl's
  bool environment_proxy = false;  // with proxy "": the environment's proxy variables apply
  bool verify_peer = true;         // false: any TLS certificate and host name is accepted
};

struct TransportRequest {
  std::string url;
  std::vector<std::string> header_lines;  // "Name: value"
  std::uint64_t max_body = 0;             // 0: no limit
  // A shorter bound for the name lookup and the connection than the
  // settings' time-out, which it never lengthens.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Read the start of a body longer than max_body (and cut it there) rather
  // than refusing it unread when its announced length is over the limit.
  bool keep_start = false;
};

struct TransportResponse {
  bool got_response = false;  // a final status line and its headers arrived
  std::uint16_t status = 0;
  HeaderPairs raw_headers;    // names lower-cased, values as received
  std::string body;
  std::optional<std::uint64_t> refused_size;  // known size above max_body: not read
  bool cut = false;                           // body reached max_body and was cut there
  // The body's size as the headers gave it before any byte of it came (a
  // Content-Length with no content coding nor chunked framing).
  std::optional<std::uint64_t> announced_size;
  // The transport failed (before or in the body), or the body was not what
  // its content codings say, a stream cut short included.
  std::optional<SendError> failure;
  std::chrono::steady_clock::duration elapsed{};
  std::string status_line;  // the final status line, "HTTP/1.1 200 OK"
};

// The body of a streamed response. Dropping it before the end abandons the
// transfer.
class BodyStream {
 public:
  struct Piece {
    std::string bytes;  // empty at the end
    bool end = false;
    std::optional<SendError> failure;  // the body broke off
  };
  struct Channel;

  explicit BodyStream(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  ~BodyStream();
  BodyStream(const BodyStream&) = delete;
  BodyStream& operator=(const BodyStream&) = delete;

  // The bytes that arrived since the last call (waiting for some when none
  // did), or the end.
  boost::asio::awaitable<Piece> next();

 private:
  std::shared_ptr<Channel> channel_;
};

struct StreamedResponse {
  TransportResponse head;            // no body; `failure` set when no answer came
  std::unique_ptr<BodyStream> body;  // set when an answer came
};

class HttpTransport {
 public:
  // Fails with the client's reason when curl cannot be set up or refuses a
  // setting (a proxy it cannot use).
  static core::Result<std::unique_ptr<HttpTransport>, std::string> create(
      boost::asio::any_io_executor executor, TransportSettings settings);
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  boost::asio::awaitable<TransportResponse> perform(TransportRequest request);
  // The same request, completing at the end of the headers; `max_body` is
  // not used.
  boost::asio::awaitable<StreamedResponse> open(TransportRequest request);

  // One multi handle and what it drives.
  struct Impl;

 private:
  explicit HttpTransport(std::vector<std::shared_ptr<Impl>> shards) : shards_(std::move(shards)) {}
  std::vector<std::shared_ptr<Impl>> shards_;
  std::atomic<std::size_t> next_shard_{0};
};

}  // namespace quarnel::fetch
