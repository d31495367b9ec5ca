/*
 * Runs an HTTP/1.1 server on loopback inside the test process, with replies scripted down to
 * framing, delays, stalls and resets. The constructor binds a port and starts threads that run one
 * io_context; accept_loop() spawns a session() coroutine per connection, which parses a request,
 * logs it, asks route() for the handler and passes the result to write_response(). Methods such as
 * serve() and digest_auth() wrap a behaviour in a handler and register it. Routes and log are
 * shared with the test's thread under one mutex, which is not held while a handler runs.
 */
#include "testing/fixture_server.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/text/ascii.h"

// g++ 12 mistakes Asio's coroutine frame allocator for a mismatched delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace quarnel::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
// co_await with this token returns the error code as the first element of a tuple instead of
// throwing, so a dropped connection is an ordinary branch in the coroutines below.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

using core::text::ascii_iequals;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string hex(const unsigned char* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string random_hex(size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  if (RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1) throw std::runtime_error("RAND_bytes");
  return hex(buffer.data(), bytes);
}

// The digest of `text` in lower-case hex; `algorithm` is MD5 or SHA-256
// with or without the -sess suffix.
std::string digest_hash(std::string_view algorithm, std::string_view text) {
  // The prefix test lets "SHA-256-sess" pick SHA-256 too; other names, "MD5-sess" included, fall
  // to MD5.
  const EVP_MD* md = lower(algorithm).starts_with("sha-256") ? EVP_sha256() : EVP_md5();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), out, &size, md, nullptr) != 1) {
    throw std::runtime_error("EVP_Digest");
  }
  return hex(out, size);
}

std::string base64(std::string_view text) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock appends: 11 bytes give 4 * 4 + 1 = 17. The returned length leaves the NUL out,
  // so the resize keeps 16.
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  out.resize(n);
  return out;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both hex digits must lie inside the string, or the "%" is copied as it stands: "%41" becomes
    // "A", while "%4" and "%zz" stay unchanged. A "+" is not turned into a space.
    if (s[i] == '%' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string reason_phrase(int status) {
  auto known = http::int_to_status(static_cast<unsigned>(status));
  if (known == http::status::unknown) return "Unknown";
  return std::string(http::obsolete_reason(known));
}

std::string content_type_for(const std::filesystem::path& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".css", "text/css"},                  {".js", "application/javascript"},
      {".json", "application/json"},         {".xml", "application/xml"},
      {".txt", "text/plain; charset=utf-8"}, {".png", "image/png"},
      {".jpg", "image/jpeg"},                {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                 {".svg", "image/svg+xml"},
      {".webp", "image/webp"},               {".ico", "image/x-icon"},
      {".pdf", "application/pdf"},           {".gz", "application/gzip"},
  };
  auto it = types.find(lower(path.extension().string()));
  return it == types.end() ? "application/octet-stream" : it->second;
}

}  // namespace

// Returns the first match in list order, ignoring the case of names; find_headers() serves names
// that may repeat.
std::optional<std::string> find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (ascii_iequals(n, name)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> find_headers(const HeaderList& headers, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers) {
    if (ascii_iequals(n, name)) out.push_back(v);
  }
  return out;
}

Response Response::text(int status, std::string body, std::string content_type) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", std::move(content_type));
  return r;
}

Response Response::html(std::string body, int status) {
  return text(status, std::move(body), "text/html; charset=utf-8");
}

Response Response::empty(int status) {
  Response r;
  r.status = status;
  return r;
}

Response Response::aborted(Abort how) {
  Response r;
  r.abort = how;
  return r;
}

Response encoded_response(std::string_view coding, std::string_view body,
                          std::string content_type) {
  Response r = Response::text(200, "", std::move(content_type));
  if (coding == "gzip") {
    r.body = gzip_compress(body);
  } else if (coding == "deflate") {
    r.body = deflate_compress(body);
  } else if (coding == "br") {
    r.body = brotli_compress(body);
  } else if (coding == "zstd") {
    r.body = zstd_compress(body);
  } else {
    // A coding not listed above leaves the body as given but is still announced in
    // Content-Encoding, so the label and the bytes can be chosen apart.
    r.body = std::string(body);
  }
  r.headers.emplace_back("Content-Encoding", std::string(coding));
  return r;
}

// Reads the scheme word, then name=value pairs separated by commas or blanks, with names
// lower-cased. For `Digest realm="a, b", qop=auth` the scheme is "Digest", realm is "a, b" and qop
// is "auth". A name given twice keeps its last value. A word without "=" becomes a name with an
// empty value, which is also what happens to a second scheme's name in a joined header.
std::map<std::string, std::string> parse_auth_params(std::string_view value, std::string* scheme) {
  std::map<std::string, std::string> params;
  size_t i = 0;
  auto skip_space = [&] {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  };
  skip_space();
  size_t word = i;
  while (i < value.size() && value[i] != ' ' && value[i] != '\t') ++i;
  if (scheme) *scheme = std::string(value.substr(word, i - word));
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == ',')) ++i;
    size_t name_start = i;
    while (i < value.size() && value[i] != '=' && value[i] != ',' && value[i] != ' ') ++i;
    std::string name = lower(value.substr(name_start, i - name_start));
    skip_space();
    if (i >= value.size() || value[i] != '=') {
      if (!name.empty()) params[name] = "";
      continue;
    }
    ++i;
    skip_space();
    std::string v;
    if (i < value.size() && value[i] == '"') {
      ++i;
      while (i < value.size() && value[i] != '"') {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        v += value[i++];
      }
      // Steps over the closing quote. When it is missing, `i` passes the end and the outer loop
      // stops with what was read.
      ++i;
    } else {
      while (i < value.size() && value[i] != ',' && value[i] != ' ' && value[i] != '\t') {
        v += value[i++];
      }
    }
    if (!name.empty()) params[name] = v;
  }
  return params;
}

// Holds what the coroutines and threads use through plain pointers, so it must stay at one address
// while they run. `ioc` is declared before `acceptor`, which is built from it and has to be
// destroyed first.
struct FixtureServer::Impl {
  Options options;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::vector<std::thread> threads;
  uint16_t port = 0;

  mutable std::mutex mutex;  // routes and log
  std::map<std::string, std::shared_ptr<const Handler>> exact;
  std::map<std::string, std::shared_ptr<const Handler>> prefixes;
  std::shared_ptr<const Handler> fallback;
  std::vector<Request> log;
  std::atomic<uint64_t> connections{0};

  // Looks for the whole path, then the longest registered prefix, then the fallback, which may be
  // null. The shared pointer lets the caller run the handler without the lock, and keeps a handler
  // alive until its call ends even if it is replaced or removed meanwhile.
  std::shared_ptr<const Handler> route(const std::string& path) {
    std::lock_guard lock(mutex);
    if (auto it = exact.find(path); it != exact.end()) return it->second;
    // Longest prefix first: map order puts a prefix before its extensions.
    for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
      if (path.starts_with(it->first)) return it->second;
    }
    return fallback;
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kAwait);
      if (ec) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
        continue;
      }
      socket.set_option(tcp::no_delay(true));
      uint64_t id = ++connections;
      asio::co_spawn(ioc, session(std::move(socket), id), asio::detached);
    }
  }

  asio::awaitable<void> session(tcp::socket socket, uint64_t id) {
    // Kept across requests, since a read may already take in the start of the next pipelined one.
    // The parser is new each time because it holds a single message.
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(options.max_request_body);
      parser.header_limit(256 * 1024);
      auto [hec, hn] = co_await http::async_read_header(socket, buffer, parser, kAwait);
      beast::error_code ec = hec;
      if (!ec) {
        auto expect = parser.get()[http::field::expect];
        // A client that sends this header may hold its body back until the go-ahead, so the
        // interim reply must go out before the body is read.
        if (ascii_iequals(expect, "100-continue")) {
          static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
          auto [cec, cn] = co_await asio::async_write(socket, asio::buffer(kContinue), kAwait);
          ec = cec;
        }
      }
      if (!ec && !parser.is_done()) {
        auto [bec, bn] = co_await http::async_read(socket, buffer, parser, kAwait);
        ec = bec;
      }
      // `ec` holds the first failure of the steps above. An oversized body gets 413 and a
      // malformed request 400, both closing the connection; a client that left or reset the
      // connection gets no reply. None of these requests reaches the log.
      if (ec) {
        if (ec == http::error::body_limit) {
          co_await write_response(socket, Response::text(413, "request body too large"), false,
                                  false);
        } else if (ec != http::error::end_of_stream && ec != asio::error::eof &&
                   ec != asio::error::connection_reset && ec != asio::error::operation_aborted) {
          co_await write_response(socket, Response::text(400, ec.message()), false, false);
        }
        break;
      }
      auto& message = parser.get();
      Request request;
      request.method = std::string(message.method_string());
      request.target = std::string(message.target());
      // "/a?x=1" splits into path "/a" and query "x=1", neither of them percent-decoded. Without a
      // "?" find() gives npos, and substr(0, npos) takes the whole target.
      size_t q = request.target.find('?');
      request.path = request.target.substr(0, q);
      if (q != std::string::npos) request.query = request.target.substr(q + 1);
      for (const auto& field : message) {
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      }
      request.body = std::move(message.body());
      request.connection = id;
      request.received_at = std::chrono::steady_clock::now();
      {
        // Logged before the handler runs, so a request whose handler throws or whose connection is
        // aborted still counts.
        std::lock_guard lock(mutex);
        log.push_back(request);
      }
      Response response;
      try {
        auto handler = route(request.path);
        response = handler ? (*handler)(request) : Response::text(404, "not found");
      } catch (const std::exception& e) {
        // Turned into a reply so that the test sees what the handler threw and not just a closed
        // connection.
        response = Response::text(500, std::string("handler failed: ") + e.what());
      }
      if (response.abort != Response::Abort::kNone) {
        beast::error_code ignored;
        if (response.abort == Response::Abort::kReset) {
          // A linger time of zero makes close() send a reset instead of the normal end of stream.
          socket.set_option(asio::socket_base::linger(true, 0), ignored);
        }
        socket.close(ignored);
        co_return;
      }
      bool keep_alive = message.keep_alive() && !response.close_connection;
      bool reusable = co_await write_response(socket, response, request.method == "HEAD", keep_alive);
      if (!reusable) break;
    }
    beast::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    socket.close(ignored);
  }

  // Counts the bytes in the send queue that the peer has not acknowledged. A failing ioctl counts
  // as an empty queue, so the wait that polls this ends at once.
  static int unsent_bytes(tcp::socket& socket) {
    int queued = 0;
    if (::ioctl(socket.native_handle(), SIOCOUTQ, &queued) != 0) return 0;
    return queued;
  }

  static asio::awaitable<void> sleep(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) co_return;
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(kAwait);
  }

  // Writes the response as scripted; true when the connection may carry
  // another request.
  asio::awaitable<bool> write_response(tcp::socket& socket, const Response& response, bool head,
                                       bool keep_alive) {
    co_await sleep(response.header_delay);
    const uint64_t size = response.generated_size ? *response.generated_size : response.body.size();
    const bool has_length = find_header(response.headers, "content-length").has_value();
    const bool has_coding = find_header(response.headers, "transfer-encoding").has_value();
    bool chunked = response.framing == Response::Framing::kChunked;
    bool close_after = !keep_alive || response.framing == Response::Framing::kClose;

    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      (response.reason.empty() ? reason_phrase(response.status) : response.reason) +
                      "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    if (response.framing == Response::Framing::kContentLength && !has_length && !has_coding) {
      uint64_t announced = response.declared_length.value_or(size);
      // Fewer bytes than announced will follow, so only closing the connection can end the
      // message: with 100 declared and a body of 40, the client sees the stream end 60 bytes
      // short.
      if (announced > size) close_after = true;
      out += "Content-Length: " + std::to_string(announced) + "\r\n";
    }
    if (chunked && !has_coding) out += "Transfer-Encoding: chunked\r\n";
    if (close_after) out += "Connection: close\r\n";
    out += "\r\n";
    auto [ec, n] = co_await asio::async_write(socket, asio::buffer(out), kAwait);
    if (ec) co_return false;
    // These replies end at the headers whatever the framing. A HEAD reply still announces the
    // length computed for the body it leaves out.
    const bool no_body = head || response.status == 204 || response.status == 304 ||
                         (response.status >= 100 && response.status < 200);
    if (no_body) co_return !close_after;

    // Both limits cut the body short, and the smaller wins. Of 100000 bytes with stall_after 70000
    // and no chunk_bytes, one piece of 65536 and one of 4464 go out, although the headers were
    // built from the full size.
    uint64_t to_write = response.stall_after ? std::min(size, *response.stall_after) : size;
    if (response.reset_after) to_write = std::min(to_write, *response.reset_after);
    const uint64_t piece = response.chunk_bytes ? response.chunk_bytes : 64 * 1024;
    std::string filler;
    for (uint64_t written = 0; written < to_write;) {
      uint64_t count = std::min(piece, to_write - written);
      std::string_view data;
      if (response.generated_size) {
        // The filler is no larger than one piece, so a huge generated body costs little memory.
        // Each piece starts again at "a", which makes the bytes depend on the piece size.
        if (filler.size() < count) {
          filler.resize(count);
          for (size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<char>('a' + i % 26);
        }
        data = std::string_view(filler).substr(0, count);
      } else {
        data = std::string_view(response.body).substr(written, count);
      }
      std::string frame;
      if (chunked) {
        // A chunk is its length in hex, the data and a line end: 65536 bytes go out as "10000" and
        // CRLF, then the data and CRLF. `frame` has to outlive the write, because `data` now
        // points into it.
        std::ostringstream size_line;
        size_line << std::hex << count << "\r\n";
        frame = size_line.str();
        frame.append(data);
        frame += "\r\n";
        data = frame;
      }
      auto [wec, wn] = co_await asio::async_write(socket, asio::buffer(data.data(), data.size()),
                                                  kAwait);
      if (wec) co_return false;
      written += count;
      if (written < to_write && response.chunk_bytes) co_await sleep(response.chunk_delay);
      if (written < to_write && response.paced_by) {
        // Holds back the next piece until the test's callback agrees, asking about every
        // millisecond. After 30 seconds the piece goes out anyway, so a callback that stays false
        // delays the reply but does not block it for good.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!response.paced_by(written) && std::chrono::steady_clock::now() < limit) {
          co_await sleep(std::chrono::milliseconds(1));
        }
      }
    }
    // Tested before stall_after, so a reset wins when both are set. The wait for the queue below
    // gives up after 2000 steps of 1 ms.
    if (response.reset_after) {
      // What was written reaches the client before the reset does: a reset
      // with bytes still queued would drop them.
      for (int i = 0; i < 2000 && unsent_bytes(socket) > 0; ++i) co_await sleep(std::chrono::milliseconds(1));
      beast::error_code ignored;
      socket.set_option(asio::socket_base::linger(true, 0), ignored);
      socket.close(ignored);
      co_return false;
    }
    if (response.stall_after) {
      // Hold the connection open, sending nothing, until the client gives up.
      char sink[1024];
      // Reading is how the server notices that the client left: whatever arrives is dropped, and
      // an end of stream or an error ends the loop. The connection is held like this even when
      // stall_after lies beyond the end of the body.
      for (;;) {
        auto [rec, rn] = co_await socket.async_read_some(asio::buffer(sink), kAwait);
        if (rec) break;
      }
      co_return false;
    }
    // The zero-length chunk marks the end of the body. Resets and stalls have returned above, so
    // their chunked bodies stay unfinished.
    if (chunked) {
      auto [cec, cn] = co_await asio::async_write(socket, asio::buffer("0\r\n\r\n", 5), kAwait);
      if (cec) co_return false;
    }
    co_return !close_after;
  }

  void set_exact(std::string path, Handler handler) {
    std::lock_guard lock(mutex);
    exact[std::move(path)] = std::make_shared<const Handler>(std::move(handler));
  }
};

FixtureServer::FixtureServer() : FixtureServer(Options{}) {}

FixtureServer::FixtureServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  // Port 0 lets the system choose a free one, which is read back after the bind. Listening starts
  // before the constructor returns, so an early client waits in the backlog and is not refused.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen(asio::socket_base::max_listen_connections);
  impl_->port = impl_->acceptor.local_endpoint().port();
  // The accept loop is queued before the threads start, because run() returns at once when there
  // is no work.
  asio::co_spawn(impl_->ioc, impl_->accept_loop(), asio::detached);
  // Starts at least one thread, even when the option is 0 or negative. The threads use a plain
  // pointer to Impl, so they must be joined before impl_ goes.
  for (int i = 0; i < std::max(1, options.threads); ++i) {
    impl_->threads.emplace_back([impl = impl_.get()] { impl->ioc.run(); });
  }
}

FixtureServer::~FixtureServer() {
  // A handler that is already running finishes, and the rest is dropped, so replies in progress
  // are cut off. A handler that blocks holds up the join below.
  impl_->ioc.stop();
  for (auto& thread : impl_->threads) thread.join();
  // Destroying the io_context destroys the suspended sessions, closing their sockets.
}

uint16_t FixtureServer::port() const {
  return impl_->port;
}

std::string FixtureServer::host() const {
  return "127.0.0.1:" + std::to_string(impl_->port);
}

std::string FixtureServer::base_url() const {
  return "http://" + host();
}

std::string FixtureServer::url(std::string_view path_and_query) const {
  return base_url() + std::string(path_and_query);
}

void FixtureServer::on(std::string path, Handler handler) {
  impl_->set_exact(std::move(path), std::move(handler));
}

void FixtureServer::on_prefix(std::string prefix, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->prefixes[std::move(prefix)] = std::make_shared<const Handler>(std::move(handler));
}

void FixtureServer::set_fallback(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->fallback = std::make_shared<const Handler>(std::move(handler));
}

// A path may be registered both as exact and as a prefix; both go, while the fallback stays.
void FixtureServer::remove(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->exact.erase(path);
  impl_->prefixes.erase(path);
}

void FixtureServer::serve(std::string path, Response response) {
  on(std::move(path), [response = std::move(response)](const Request&) { return response; });
}

void FixtureServer::serve_sequence(std::string path, std::vector<Response> responses) {
  if (responses.empty()) throw std::invalid_argument("serve_sequence needs a response");
  struct State {
    std::mutex mutex;
    size_t next = 0;
    std::vector<Response> responses;
  };
  // Copies of the handler share one counter through this pointer, and the mutex keeps two server
  // threads from taking the same step.
  auto state = std::make_shared<State>();
  state->responses = std::move(responses);
  on(std::move(path), [state](const Request&) {
    std::lock_guard lock(state->mutex);
    // The last response repeats: with three of them, requests 1 to 3 get indexes 0 to 2, and the
    // fourth gets index 2 again.
    size_t i = std::min(state->next, state->responses.size() - 1);
    ++state->next;
    return state->responses[i];
  });
}

void FixtureServer::redirect(std::string path, int status, std::string location) {
  Response r = Response::text(status, "redirect to " + location);
  r.header("Location", location);
  serve(std::move(path), std::move(r));
}

void FixtureServer::basic_auth(std::string path, std::string realm, std::string username,
                               std::string password, Response ok) {
  std::string expected = "Basic " + base64(username + ":" + password);
  on(std::move(path), [=](const Request& request) {
    auto authorization = request.header("Authorization");
    // The whole header value is compared, so the scheme must be spelled exactly "Basic".
    if (authorization && *authorization == expected) return ok;
    Response challenge = Response::text(401, "authorization required");
    challenge.header("WWW-Authenticate", "Basic realm=\"" + realm + "\"");
    return challenge;
  });
}

void FixtureServer::digest_auth(std::string path, DigestOptions options, Response ok) {
  struct State {
    std::mutex mutex;
    std::map<std::string, std::set<std::string>> nonces;  // nonce -> nonce counts used
  };
  auto state = std::make_shared<State>();
  std::string basic_expected = "Basic " + base64(options.username + ":" + options.password);

  // Recomputes the answer from the configured password and compares. To pass, a request needs an
  // offered algorithm, the right user, realm and target, the right hash, and a nonce that this
  // path handed out.
  auto verify = [state, options](const Request& request, const std::string& value) {
    std::string scheme;
    auto params = parse_auth_params(value, &scheme);
    if (!ascii_iequals(scheme, "digest")) return false;
    std::string algorithm = params.count("algorithm") ? params["algorithm"] : "MD5";
    bool offered = std::any_of(options.algorithms.begin(), options.algorithms.end(),
                               [&](const std::string& a) { return ascii_iequals(a, algorithm); });
    if (!offered) return false;
    if (params["username"] != options.username || params["realm"] != options.realm) return false;
    // The target includes the query, so an answer made for "/a?x=1" does not pass for "/a?x=2".
    if (params["uri"] != request.target) return false;
    if (params.count("opaque") && params["opaque"] != options.opaque) return false;
    const std::string& nonce = params["nonce"];
    std::string ha1 = digest_hash(algorithm, options.username + ":" + options.realm + ":" +
                                                 options.password);
    if (lower(algorithm).ends_with("-sess")) {
      ha1 = digest_hash(algorithm, ha1 + ":" + nonce + ":" + params["cnonce"]);
    }
    std::string ha2 = digest_hash(algorithm, request.method + ":" + params["uri"]);
    std::string expected;
    if (!options.qop.empty()) {
      // Only "auth" is accepted, whatever else options.qop lists, and the count must have 8
      // characters, such as "00000001".
      if (params["qop"] != "auth" || params["cnonce"].empty() || params["nc"].size() != 8) {
        return false;
      }
      expected = digest_hash(algorithm, ha1 + ":" + nonce + ":" + params["nc"] + ":" +
                                            params["cnonce"] + ":auth:" + ha2);
    } else {
      expected = digest_hash(algorithm, ha1 + ":" + nonce + ":" + ha2);
    }
    if (lower(params["response"]) != expected) return false;
    // The nonce is looked up after the hash matched, so a wrong answer does not use up a count.
    // Hashing needs no lock. Without a qop no count is kept, and a nonce serves repeatedly.
    std::lock_guard lock(state->mutex);
    auto it = state->nonces.find(nonce);
    if (it == state->nonces.end()) return false;
    // A nonce count is good once: a replayed answer is refused.
    return options.qop.empty() || it->second.insert(params["nc"]).second;
  };

  on(std::move(path), [=](const Request& request) {
    auto authorization = request.header("Authorization");
    if (authorization) {
      if (verify(request, *authorization)) return ok;
      if (options.basic != DigestOptions::Basic::kNo && *authorization == basic_expected) {
        return ok;
      }
    }
    std::string nonce = random_hex(16);
    {
      std::lock_guard lock(state->mutex);
      // operator[] enters the nonce with an empty set of counts, which marks it as handed out.
      // This must happen before the client can answer, or verify() would refuse the nonce.
      state->nonces[nonce];
    }
    std::vector<std::string> challenges;
    std::string basic = "Basic realm=\"" + options.realm + "\"";
    if (options.basic == DigestOptions::Basic::kBefore) challenges.push_back(basic);
    // Each algorithm gets its own challenge, in the order given and with the same nonce.
    for (const auto& algorithm : options.algorithms) {
      std::string c = "Digest realm=\"" + options.realm + "\"";
      if (!options.qop.empty()) c += ", qop=\"" + options.qop + "\"";
      c += ", algorithm=" + algorithm + ", nonce=\"" + nonce + "\", opaque=\"" + options.opaque +
           "\"";
      challenges.push_back(c);
    }
    if (options.basic == DigestOptions::Basic::kAfter) challenges.push_back(basic);
    Response challenge = Response::text(401, "authorization required");
    // In the joined form commas separate both parameters and challenges, so a client has to tell
    // the two apart.
    if (options.single_header) {
      std::string joined;
      for (const auto& c : challenges) joined += (joined.empty() ? "" : ", ") + c;
      challenge.header("WWW-Authenticate", joined);
    } else {
      for (const auto& c : challenges) challenge.header("WWW-Authenticate", c);
    }
    return challenge;
  });
}

void FixtureServer::throttle(std::string path, int status, std::optional<std::string> retry_after,
                             int times, Response ok) {
  Response busy = Response::text(status, "slow down");
  if (retry_after) busy.header("Retry-After", *retry_after);
  // With `times` 2 the path answers busy, busy, then `ok` from there on; zero or less gives `ok`
  // at once.
  std::vector<Response> sequence(std::max(0, times), busy);
  sequence.push_back(std::move(ok));
  serve_sequence(std::move(path), std::move(sequence));
}

void FixtureServer::serve_directory(std::string prefix, std::filesystem::path root) {
  std::error_code ec;
  // Links in the root are resolved once here, because requested files are resolved too and the two
  // are compared component by component.
  auto canonical_root = std::filesystem::weakly_canonical(root, ec);
  if (ec) throw std::invalid_argument("serve_directory: " + root.string() + ": " + ec.message());
  on_prefix(prefix, [prefix, canonical_root](const Request& request) {
    // The query was split off before decoding, so "%3F" can stand for a question mark in a file
    // name. The route matched this prefix, so the path is at least that long and substr() does not
    // throw.
    std::string relative = percent_decode(std::string_view(request.path).substr(prefix.size()));
    if (relative.find('\0') != std::string::npos) return Response::text(404, "not found");
    // relative_path() drops leading slashes; joining an absolute path would replace the root
    // instead of extending it.
    std::filesystem::path file = canonical_root / std::filesystem::path(relative).relative_path();
    std::error_code ec;
    file = std::filesystem::weakly_canonical(file, ec);
    // The resolved path must begin with all components of the root, so a ".." that leads out of it
    // ends in 404. Comparing components and not characters keeps "/site-old" from counting as
    // inside "/site".
    auto [root_end, file_it] =
        std::mismatch(canonical_root.begin(), canonical_root.end(), file.begin(), file.end());
    if (ec || root_end != canonical_root.end()) return Response::text(404, "not found");
    if (std::filesystem::is_directory(file, ec)) file /= "index.html";
    std::ifstream in(file, std::ios::binary);
    if (!in) return Response::text(404, "not found");
    std::ostringstream content;
    content << in.rdbuf();
    return Response::text(200, content.str(), content_type_for(file));
  });
}

// Returns a copy made under the lock, since sessions go on appending to the log.
std::vector<Request> FixtureServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::vector<Request> FixtureServer::requests_for(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<Request> out;
  for (const auto& r : impl_->log) {
    // The stored path has no query, so a request for "/a?x=1" is found under "/a".
    if (r.path == path) out.push_back(r);
  }
  return out;
}

size_t FixtureServer::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log.size();
}

void FixtureServer::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

// Counts accepted connections, also those that sent no request, and clear_requests() does not
// reset it. The counter is atomic, so no lock is needed.
uint64_t FixtureServer::connection_count() const {
  return impl_->connections.load();
}

}  // namespace quarnel::testing
