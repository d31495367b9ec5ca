/*
 * Exercises the HTTP transport over real loopback sockets, and the token, address and allow-list
 * helpers directly. Most transport tests build a Server, which runs an McpHandle on two threads of
 * its own and hands it a FakeHandler for each factory call. The test thread is a blocking client:
 * send() and its wrappers fetch whole replies, Raw reads exact bytes and open streams. State that
 * both sides touch sits behind a mutex or an atomic. A session starts with initialize, whose reply
 * gives the id later requests carry. The last test puts a real McpServer behind the transport and
 * compares whole conversations with a golden file.
 */
#include "mcp/server/http_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/json/json.h"
#include "core/text/unicode.h"
#include "mcp/server/mcp_server.h"
#include "service/runtime/block_on.h"
#include "service/service_testing.h"
#include "testing/temp_dir.h"
#include "mcp/server/http_bearer.h"

namespace quarnel::mcp {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = core::json;
using tcp = asio::ip::tcp;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Twelve characters long; the CheckBearerToken cases cut it and change its last character, so a
// new value has to keep those cases meaningful.
constexpr std::string_view kToken = "s3cret-token";

// Answers a few methods; keeps the notifier of `notifications/initialized`
// so a test can send on the session's own event stream.
class FakeHandler : public SessionHandler {
 public:
  // A method left out here is answered with -32601 before it gets a result: the "name in base64"
  // case sends tools/call and relies on it being absent.
  std::set<std::string, std::less<>> methods() const override {
    return {"tools/list", "notify", "wait"};
  }
  // A coroutine run on the server's threads. The request and the context are taken by value, so
  // they live in the coroutine frame and stay valid across the co_await.
  Awaitable<CallResult> call(Message request, CallContext context) override {
    if (request.method == "wait") {
      // Counted before the suspension, so a test that sees a non-zero value knows the call has
      // arrived and will end through its cancel signal.
      ++waiting;
      co_await context.cancel->wait();
      co_return json::Value(json::Object{});
    }
    if (request.method == "notify") {
      context.notify(notification_message("notifications/progress"));
    }
    // Echoes the revision the transport worked out for this request, which lets a test read it
    // back from the body: a session opened with 2025-06-18 yields {"revision":"2025-06-18"}.
    co_return json::Value(json::Object{{"revision", json::Value(revision_name(context.revision))}});
  }
  // Runs on a server thread while the test thread may be in notifier(), hence the lock. Other
  // notifications return early and leave the stored function as it was.
  void notified(const Message& notification, const CallContext& context) override {
    if (notification.method != "notifications/initialized") return;
    std::lock_guard lock(mutex);
    session_notify = context.notify;
  }
  // Returns a copy, so the caller can use it without holding the lock and even after the session
  // has ended. It is empty until notifications/initialized has come in.
  std::function<bool(json::Value)> notifier() {
    std::lock_guard lock(mutex);
    return session_notify;
  }
  std::mutex mutex;
  std::function<bool(json::Value)> session_notify;
  // Atomic because the test thread polls it without taking the mutex, which guards session_notify
  // alone.
  std::atomic<int> waiting{0};
};

// A whole answer, detached from the connection it came on.
struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  // Expects a lower-case name, since that is how send() stores them. An absent header and an empty
  // one both give "", which is how tests check that no session id was sent.
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// Runs a transport for the length of a test. The factory given to start() captures this and is
// called when a session opens, so the object must stay at its address until the listener has
// stopped.
class Server {
 public:
  explicit Server(HttpLimits limits = {}, std::string host = "127.0.0.1",
                  std::function<asio::awaitable<std::string>()> current_token = {}) {
    // The members are all built by now, work_ among them, so run() has something to wait for and
    // does not return before the listener exists.
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { context_.run(); });
    auto handle = McpHandle::start(
        context_.get_executor(), {host, 0, std::string(kToken), std::move(current_token)},
        [this] {
          auto handler = std::make_shared<FakeHandler>();
          // Sessions are created on the server's threads while the test thread reads the list
          // through handler(), so both take this mutex.
          std::lock_guard lock(mutex_);
          handlers_.push_back(handler);
          return handler;
        },
        quarnel_server_info(), std::move(limits));
    EXPECT_TRUE(handle) << (handle ? "" : handle.error());
    handle_.emplace(std::move(*handle));
  }
  // The order matters: stop() needs the threads still running to make progress, the guard must go
  // before run() can return, and only then can join() finish. handle_ stays set after an explicit
  // stop(), so a test that called it has the handle stopped a second time here.
  ~Server() {
    if (handle_) stop();
    work_.reset();
    for (auto& t : threads_) t.join();
  }
  void stop() {
    // Runs the coroutine on the server's threads and blocks the calling thread until it has ended;
    // an exception thrown in it comes out of get().
    asio::co_spawn(context_, handle_->stop(), asio::use_future).get();
  }
  McpHandle& handle() { return *handle_; }
  std::uint16_t port() const { return handle_->addr().port; }
  // The first session a test opens is handler(1), the second handler(2). at() throws if no such
  // handler was made yet. The list shares ownership, so a handler can still be inspected after its
  // session is gone.
  std::shared_ptr<FakeHandler> handler(std::size_t i) {
    std::lock_guard lock(mutex_);
    return handlers_.at(i);
  }

 private:
  asio::io_context context_;
  // Keeps run() from returning while no connection is active; the destructor resets it to let the
  // threads finish.
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(context_);
  std::vector<std::thread> threads_;
  std::optional<McpHandle> handle_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<FakeHandler>> handlers_;  // [0] serves the session-less requests
};

Headers with_token(Headers headers = {}) {
  headers.emplace_back("Authorization", "Bearer " + std::string(kToken));
  return headers;
}

// The complete set a POST needs: another content type is answered with 415, and an Accept without
// text/event-stream with 406. Tests of those refusals build their headers from with_token()
// instead, because send() would add a second header and not replace this one.
Headers post_headers(Headers extra = {}) {
  Headers headers = with_token(std::move(extra));
  headers.emplace_back("Content-Type", "application/json");
  headers.emplace_back("Accept", "application/json, text/event-stream");
  return headers;
}

Reply send(std::uint16_t port, http::verb method, std::string target, const Headers& headers,
           std::string body = {}, std::string host = "127.0.0.1") {
  asio::io_context context;
  beast::tcp_stream stream(context);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> request{method, target, 11};
  request.set(http::field::host, host);
  // insert() adds a field where set() would replace it, so two headers of one name both go out, as
  // the test with two Authorization headers requires.
  for (const auto& [name, value] : headers) request.insert(name, value);
  request.body() = std::move(body);
  // Derives Content-Length from the body, so it has to follow the assignment above.
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Raises Beast's default limit to 64 MiB, so a long answer is not cut off by the client side.
  parser.body_limit(64 * 1024 * 1024);
  // Returns once the whole message has ended. A POST answered as an event stream ends after its
  // result, but a session's GET stream stays open and would block here; those tests use Raw.
  http::read(stream, buffer, parser);
  auto& response = parser.get();
  Reply reply;
  reply.status = static_cast<int>(response.result_int());
  for (const auto& field : response) {
    std::string name(field.name_string());
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // If a name occurs more than once in the answer, the last value is the one kept.
    reply.headers[name] = std::string(field.value());
  }
  reply.body = response.body();
  return reply;
}

Reply post(std::uint16_t port, const std::string& body, Headers extra = {}) {
  return send(port, http::verb::post, "/mcp", post_headers(std::move(extra)), body);
}

// The revision is pasted into the JSON unescaped, so it must not hold quotes or backslashes. The
// plain date strings used here are fine.
std::string initialize_body(std::string_view revision) {
  return R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" +
         std::string(revision) + R"(","capabilities":{},"clientInfo":{"name":"t","version":"0"}}})";
}

// Opens a session and says it is initialized.
std::string open_session(std::uint16_t port, std::string_view revision = "2025-06-18") {
  // Starts without a session header; the id comes back in the answer's headers and not in its JSON
  // body.
  auto reply = post(port, initialize_body(revision));
  EXPECT_EQ(reply.status, 200);
  auto id = reply.header("mcp-session-id");
  EXPECT_FALSE(id.empty());
  // With a Server behind it, this message is what makes FakeHandler store its notifier, so tests
  // that push events need it. A notification has no answer, hence the 202 and no result.
  auto ready = post(port, R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                    {{"Mcp-Session-Id", id}});
  EXPECT_EQ(ready.status, 202);
  return id;
}

// A raw connection, for byte-exact answers and open event streams.
class Raw {
 public:
  explicit Raw(std::uint16_t port) : socket_(context_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  // Sends the text as it stands, so the caller writes the request line, the headers and the
  // closing blank line itself.
  void write(const std::string& text) { asio::write(socket_, asio::buffer(text)); }
  // Reads until `needle` has arrived; returns everything read so far.
  std::string read_until(const std::string& needle) {
    // data_ is kept between calls, so text that has already arrived is found without reading, and
    // a later result still includes the response headers. On an error or a closed connection the
    // loop ends and returns what there is, which turns into a failed comparison in the test. There
    // is no timeout: an open but silent connection blocks.
    while (data_.find(needle) == std::string::npos) {
      char buffer[4096];
      boost::system::error_code error;
      auto n = socket_.read_some(asio::buffer(buffer), error);
      if (error) break;
      data_.append(buffer, n);
    }
    return data_;
  }

 private:
  // Declared before socket_, which is built on it and has to be destroyed first.
  asio::io_context context_;
  tcp::socket socket_;
  std::string data_;
};

TEST(CheckBearerToken, TakesTheSchemeInAnyCaseAndNothingElse) {
  struct Case {
    // nullopt stands for a request without the header, "" for one whose header is empty; both must
    // be refused.
    std::optional<std::string> header;
    bool passes;
  };
  const std::string token(kToken);
  // Spaces before, after and between the parts are accepted. The entries ending in "T" and "\x01"
  // are exactly as long as the token, twelve characters, so they are refused on their content and
  // could not be caught by comparing lengths.
  const std::vector<Case> cases = {
      {"Bearer " + token, true},
      {"bEaReR " + token, true},
      {"  Bearer    " + token + "  ", true},
      {"Bearer\t" + token, false},  // a tab does not separate the scheme
      {"Bearer" + token, false},
      {"Bearer " + token + "x", false},
      {"Bearer " + token.substr(1), false},
      // A strict prefix, down to one character, is not the token.
      {"Bearer " + token.substr(0, token.size() - 1), false},
      {"Bearer " + token.substr(0, 1), false},
      {"Bearer " + token.substr(0, token.size() - 1) + "T", false},
      {"Basic " + token, false},
      {"Bearers " + token, false},
      {"Bearer " + token + "\xc3\xa9", false},  // a byte above 126
      {"Bearer " + std::string("s3cret-toke\x01"), false},
      {std::nullopt, false},
      {"", false},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> header;
    // The view points into the case's own string, which outlives the call; without a header it
    // stays empty.
    if (c.header) header = *c.header;
    EXPECT_EQ(check_bearer_token(header, kToken), c.passes) << (c.header ? *c.header : "(none)");
  }
}

TEST(HttpAddress, BindHostsAndTheLoopbackTest) {
  struct Case {
    std::string host;
    std::string ip;  // empty: refused
    bool loopback;
  };
  const std::vector<Case> cases = {
      {"", "127.0.0.1", true},          {"localhost", "127.0.0.1", true},
      {"  localhost ", "127.0.0.1", true}, {"127.1.2.3", "127.1.2.3", true},
      {"::1", "::1", true},             {"[::1]", "::1", true},
      {"0.0.0.0", "0.0.0.0", false},    {"::", "::", false},
      {"::ffff:127.0.0.1", "::ffff:127.0.0.1", false},
      {"LOCALHOST", "", false},         {"myhost", "", false},
      {"127.0.0", "", false},
  };
  for (const auto& c : cases) {
    auto address = bind_address(c.host, 8765);
    if (c.ip.empty()) {
      ASSERT_FALSE(address) << c.host;
      std::string trimmed(core::text::trim_white_space(c.host));
      EXPECT_EQ(address.error(), "invalid bind address '" + trimmed + "': use an IP address such as 127.0.0.1");
      // A refused host has no address to compare, so the checks below are left to the accepted
      // ones.
      continue;
    }
    ASSERT_TRUE(address) << c.host;
    EXPECT_EQ(address->ip, c.ip);
    EXPECT_EQ(is_loopback(*address), c.loopback) << c.host;
  }
  EXPECT_EQ(socket_address_text({"::1", 8765, true}), "[::1]:8765");
  EXPECT_EQ(socket_address_text(reachable_address({"::", 7000, true})), "[::1]:7000");
  EXPECT_EQ(socket_address_text(reachable_address({"0.0.0.0", 7000, false})), "127.0.0.1:7000");
}

TEST(HttpAddress, HostAndOriginAllowLists) {
  // The port may be missing and the case of the name does not matter, unlike in bind_address(),
  // which refuses "LOCALHOST".
  for (std::string_view host : {"localhost", "127.0.0.1:8765", "[::1]:8765", "[::1]", "LocalHost:1"}) {
    EXPECT_TRUE(host_allowed(host)) << host;
  }
  for (std::string_view host : {"example.com", "127.0.0.2", "evil.com:8765", "localhost.evil.com",
                                "[::2]:1", "localhost:x", ""}) {
    EXPECT_FALSE(host_allowed(host)) << host;
  }
  // An origin needs the http scheme and a bare host with an optional port. https, a trailing path,
  // and "null", which browsers send for an opaque origin, all fail below.
  for (std::string_view origin : {"http://localhost:3000", "http://127.0.0.1:1", "http://[::1]:9",
                                  "http://localhost"}) {
    EXPECT_TRUE(origin_allowed(origin)) << origin;
  }
  for (std::string_view origin : {"https://localhost:3000", "http://evil.com:3000",
                                  "http://localhost.evil.com", "http://localhost:3000/x", "null"}) {
    EXPECT_FALSE(origin_allowed(origin)) << origin;
  }
}

TEST(McpHandleStart, RefusesBeforeBindingInTheOrderTokenHostBind) {
  // This context is never run: start() has to report these failures directly, without any work
  // done on the executor.
  asio::io_context context;
  auto factory = [] { return std::make_shared<FakeHandler>(); };
  // Both the token and the host are bad here, so the token message shows that the token is looked
  // at first.
  auto blank = McpHandle::start(context.get_executor(), {"myhost", 0, "   "}, factory, quarnel_server_info());
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "an MCP bearer token is required (use Service::ensure_mcp_token)");
  auto host = McpHandle::start(context.get_executor(), {"LOCALHOST", 0, "t"}, factory, quarnel_server_info());
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error(), "invalid bind address 'LOCALHOST': use an IP address such as 127.0.0.1");

  Server server;
  auto again = McpHandle::start(context.get_executor(), {"", server.port(), "t"}, factory,
                                quarnel_server_info());
  ASSERT_FALSE(again);
  // The system's own error text stands between the two checked parts and differs by platform, so
  // it is not compared.
  EXPECT_THAT(again.error(), ::testing::StartsWith("cannot listen on 127.0.0.1:" +
                                                   std::to_string(server.port()) + ": "));
  EXPECT_THAT(again.error(), ::testing::EndsWith(". Is the port already in use? Pick another port."));
}

TEST(McpHttp, EveryRequestWithoutTheTokenGetsTheFixedUnauthorizedAnswer) {
  Server server;
  const std::string body(kUnauthorizedBody);
  // Compared byte for byte, so the order of the headers counts and any extra header, such as Date
  // or Server, fails the test.
  const std::string expected = "HTTP/1.1 401 Unauthorized\r\n"
                               "WWW-Authenticate: Bearer realm=\"quarnel\"\r\n"
                               "Content-Type: application/json\r\n"
                               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // /other is unknown to the server, yet it gets 401 and not 404: without the token a client does
  // not learn which paths exist.
  for (std::string target : {"/mcp", "/other"}) {
    Raw raw(server.port());
    raw.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer wrong\r\n\r\n");
    EXPECT_EQ(raw.read_until(body), expected) << target;
  }
  // Of two Authorization headers only the first counts.
  auto twice = send(server.port(), http::verb::delete_, "/mcp",
                    {{"Authorization", "Basic x"}, {"Authorization", "Bearer " + std::string(kToken)}});
  EXPECT_EQ(twice.status, 401);
  EXPECT_EQ(twice.body, body);
  EXPECT_THAT(twice.body, ::testing::Not(::testing::HasSubstr(std::string(kToken))));

  // With the right token the unknown path shows itself as a 404.
  // AChangedTokenHoldsFromTheNextRequest uses this answer to tell an accepted token from a refused
  // one.
  auto other = send(server.port(), http::verb::get, "/other", with_token());
  EXPECT_EQ(other.status, 404);
  EXPECT_EQ(other.body, "");
}

// The token as another part of the program holds it now.
struct TokenBox {
  // The test thread changes the token while a server thread may be reading it.
  std::mutex mutex;
  std::string token;
};

// Takes the pointer by value, so the coroutine frame owns a share of the box for as long as it
// runs. The lock is safe to hold in a coroutine here because nothing is awaited under it.
asio::awaitable<std::string> token_in(std::shared_ptr<TokenBox> box) {
  std::lock_guard lock(box->mutex);
  co_return box->token;
}

// A server asked for the token at each request takes a changed one at the
// next request, with no restart: the old one is refused from then on, and
// with none at all every request is.
TEST(McpHttp, AChangedTokenHoldsFromTheNextRequest) {
  auto box = std::make_shared<TokenBox>();
  box->token = std::string(kToken);
  Server server({}, "127.0.0.1", [box] { return token_in(box); });
  // Asks for a path that does not exist: 404 means the token passed, 401 that it was refused. No
  // session or body is needed for that.
  const auto status_with = [&](const std::string& token) {
    return send(server.port(), http::verb::get, "/other", {{"Authorization", "Bearer " + token}}).status;
  };
  EXPECT_EQ(status_with(std::string(kToken)), 404);
  {
    std::lock_guard lock(box->mutex);
    box->token = "tok-bbb";
  }
  EXPECT_EQ(status_with(std::string(kToken)), 401);
  EXPECT_EQ(status_with("tok-bbb"), 404);
  {
    std::lock_guard lock(box->mutex);
    box->token.clear();
  }
  // With the box empty, the token accepted a moment ago is refused, and so is a request with an
  // empty credential: an empty string does not match an empty token.
  EXPECT_EQ(status_with("tok-bbb"), 401);
  EXPECT_EQ(send(server.port(), http::verb::get, "/other", {{"Authorization", "Bearer "}}).status, 401);
}

TEST(McpHttp, LoopbackServerChecksHostAndOriginAfterTheToken) {
  Server server;
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string host;
    std::optional<std::string> origin;
    int status;
  };
  // The token is right in all of these, so a 403 comes from the allow-lists alone. A missing
  // Origin passes, as clients that are not browsers send none; an https origin fails even for
  // localhost.
  const std::vector<Case> cases = {
      {"127.0.0.1:" + port, std::nullopt, 200},
      {"localhost:" + port, "http://localhost:5173", 200},
      {"evil.example:" + port, std::nullopt, 403},
      {"127.0.0.1:" + port, "https://localhost:5173", 403},
      {"127.0.0.1:" + port, "http://evil.example:5173", 403},
  };
  for (const auto& c : cases) {
    Headers headers = post_headers();
    if (c.origin) headers.emplace_back("Origin", *c.origin);
    auto reply = send(server.port(), http::verb::post, "/mcp", headers, initialize_body("2025-06-18"), c.host);
    EXPECT_EQ(reply.status, c.status) << c.host << " " << c.origin.value_or("");
  }
}

TEST(McpHttp, AServerOnEveryInterfaceLetsAnyHostAndOriginIn) {
  Server server({}, "0.0.0.0");
  EXPECT_EQ(server.handle().addr().ip, "0.0.0.0");
  Headers headers = post_headers({{"Origin", "https://elsewhere.example"}});
  auto reply = send(server.port(), http::verb::post, "/mcp", headers, initialize_body("2025-06-18"),
                    "elsewhere.example");
  EXPECT_EQ(reply.status, 200);
}

TEST(McpHttp, ASessionAnswersInJsonOrAsAnEventStreamAndEndsWithDelete) {
  Server server;
  auto first = post(server.port(), initialize_body("2025-06-18"));
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.header("content-type"), "application/json");
  auto answer = json::parse(first.body);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->as_object().find("result")->as_object().find("protocolVersion")->as_string(), "2025-06-18");
  const std::string id = first.header("mcp-session-id");
  // ASSERT and not EXPECT, because the requests below are pointless without a valid id.
  ASSERT_EQ(id.size(), 32u);

  // Unlike the id, the revision header is checked for its value: further down the same id with
  // 2099-01-01 gives 400.
  Headers session = {{"Mcp-Session-Id", id}, {"MCP-Protocol-Version", "2025-06-18"}};
  EXPECT_EQ(post(server.port(), R"({"jsonrpc":"2.0","method":"notifications/initialized"})", session).status, 202);
  auto list = post(server.port(), R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", session);
  EXPECT_EQ(list.status, 200);
  // Compared as text, so the order of the JSON members counts as well.
  EXPECT_EQ(list.body, R"({"jsonrpc":"2.0","id":1,"result":{"revision":"2025-06-18"}})");

  // A call that notifies before it answers: the answer comes as an event stream.
  auto streamed = post(server.port(), R"({"jsonrpc":"2.0","id":2,"method":"notify"})", session);
  EXPECT_EQ(streamed.status, 200);
  EXPECT_EQ(streamed.header("content-type"), "text/event-stream");
  // Two events and nothing more, each closed by a blank line: the notification first, then the
  // result, after which the stream ends.
  EXPECT_EQ(streamed.body,
            "event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n"
            "event: message\ndata: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"revision\":\"2025-06-18\"}}\n\n");

  // A malformed message is answered and the session goes on.
  // A body that is no JSON, or a batch this revision refuses, is a bad request.
  auto broken = post(server.port(), R"({"jsonrpc":"2.0","id":3,)", session);
  EXPECT_EQ(broken.status, 400);
  EXPECT_THAT(broken.body, ::testing::HasSubstr(R"("code":-32700)"));
  auto batch = post(server.port(), R"([{"jsonrpc":"2.0","id":30,"method":"tools/list"}])", session);
  EXPECT_EQ(batch.status, 400);
  EXPECT_THAT(batch.body, ::testing::HasSubstr("batches are not supported"));
  auto invalid = post(server.port(), R"({"jsonrpc":"1.0","id":4,"method":"tools/list"})", session);
  EXPECT_THAT(invalid.body, ::testing::HasSubstr(R"("code":-32600)"));
  // The same session still answers after the three bad messages above.
  EXPECT_EQ(post(server.port(), R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})", session).status, 200);

  auto bad_version = post(server.port(), R"({"jsonrpc":"2.0","id":6,"method":"tools/list"})",
                          {{"Mcp-Session-Id", id}, {"MCP-Protocol-Version", "2099-01-01"}});
  EXPECT_EQ(bad_version.status, 400);

  EXPECT_EQ(send(server.port(), http::verb::delete_, "/mcp", with_token(session)).status, 200);
  // A deleted session is answered like an unknown one, with 404; a request that names no session
  // gets 400, as the next test shows.
  EXPECT_EQ(post(server.port(), R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})", session).status, 404);
  EXPECT_EQ(server.handle().session_count(), 0u);
}

TEST(McpHttp, RefusesWhatNoSessionOrHeaderAllows) {
  Server server;
  const std::string list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
  struct Case {
    std::string name;
    Reply reply;
    int status;
  };
  // The requests are sent while this list is built, in the order written; the loop below only
  // compares.
  const std::vector<Case> cases = {
      {"no session", post(server.port(), list), 400},
      {"unknown session", post(server.port(), list, {{"Mcp-Session-Id", "nope"}}), 404},
      {"text body", send(server.port(), http::verb::post, "/mcp",
                         with_token({{"Content-Type", "text/plain"},
                                     {"Accept", "application/json, text/event-stream"}}),
                         list),
       415},
      {"json only", send(server.port(), http::verb::post, "/mcp",
                         with_token({{"Content-Type", "application/json"}, {"Accept", "application/json"}}),
                         list),
       406},
      {"GET without session", send(server.port(), http::verb::get, "/mcp", with_token({{"Accept", "text/event-stream"}})), 400},
      {"PUT", send(server.port(), http::verb::put, "/mcp", with_token()), 405},
      {"unparsable", post(server.port(), "{"), 400},
  };
  for (const auto& c : cases) EXPECT_EQ(c.reply.status, c.status) << c.name;
  // Reads the last entry, so "unparsable" has to stay at the end of the list. It names no session
  // either, yet the answer is the parse error.
  EXPECT_THAT(cases.back().reply.body, ::testing::HasSubstr(R"("code":-32700)"));
}

TEST(McpHttp, SessionsEventStreamCarriesTheServersOwnNotifications) {
  Server server;
  const std::string id = open_session(server.port());
  Raw stream(server.port());
  // Written by hand because send() would wait for the end of a stream that stays open.
  stream.write("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + std::string(kToken) +
               "\r\nAccept: text/event-stream\r\nMcp-Session-Id: " + id + "\r\n\r\n");
  EXPECT_THAT(stream.read_until("\r\n\r\n"), ::testing::StartsWith("HTTP/1.1 200 OK"));
  // One stream per session.
  auto second = send(server.port(), http::verb::get, "/mcp",
                     with_token({{"Accept", "text/event-stream"}, {"Mcp-Session-Id", id}}));
  EXPECT_EQ(second.status, 409);

  // Index 1 is the session opened above. The copy is kept past the DELETE below on purpose.
  auto notify = server.handler(1)->notifier();
  ASSERT_TRUE(notify);
  EXPECT_TRUE(notify(notification_message("notifications/resources/list_changed")));
  // The result also holds the response headers and whatever framing surrounds the event, so only
  // the data line is looked for.
  EXPECT_THAT(stream.read_until("list_changed\"}\n\n"),
              ::testing::HasSubstr("data: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/resources/list_changed\"}\n\n"));

  // Once the session is gone, the server object hears it from its notifier.
  EXPECT_EQ(send(server.port(), http::verb::delete_, "/mcp", with_token({{"Mcp-Session-Id", id}})).status, 200);
  // False tells the sender that its session is gone; the call itself stays valid after that.
  EXPECT_FALSE(notify(notification_message("notifications/resources/list_changed")));
}

TEST(McpHttp, SessionLessRequestsMustHaveHeadersThatAgreeWithTheBody) {
  Server server;
  // `params` goes in front of the _meta member, so it is either empty or ends with a comma, as in
  // "name":"list_plugins", below.
  auto request = [](std::string method, std::string params) {
    return R"({"jsonrpc":"2.0","id":9,"method":")" + method + R"(","params":{)" + params +
           R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})";
  };
  Headers modern = {{"MCP-Protocol-Version", "2026-07-28"}, {"Mcp-Method", "tools/list"}};
  auto listed = post(server.port(), request("tools/list", ""), modern);
  EXPECT_EQ(listed.status, 200);
  // Only the start is compared, up to the comma after the revision, because further members such
  // as resultType follow in the result.
  EXPECT_THAT(listed.body, ::testing::StartsWith(R"({"jsonrpc":"2.0","id":9,"result":{"revision":"2026-07-28",)"));
  EXPECT_THAT(listed.body, ::testing::HasSubstr(R"("resultType":"complete")"));
  EXPECT_EQ(listed.header("mcp-session-id"), "");
  // FakeHandler does not list server/discover, so this answer comes from the layers above it.
  auto discover = post(server.port(), request("server/discover", ""),
                       {{"MCP-Protocol-Version", "2026-07-28"}, {"Mcp-Method", "server/discover"}});
  EXPECT_THAT(discover.body, ::testing::HasSubstr(R"("supportedVersions":)"));

  struct Case {
    std::string name;
    std::string body;
    Headers headers;
    int status;
    int code;  // 0: a result
  };
  const std::string call = request("tools/call", R"("name":"list_plugins",)");
  // A missing header counts the same as one that disagrees, -32020. The revision is judged before
  // that: 2099-01-01 gives -32022 although the request has none of the headers. In the base64 case
  // the name is accepted, and the error is then only the unknown method, sent with status 200.
  const std::vector<Case> cases = {
      {"method disagrees", request("server/discover", ""),
       {{"MCP-Protocol-Version", "2026-07-28"}, {"Mcp-Method", "tools/list"}}, 400, -32020},
      {"method missing", request("server/discover", ""), {{"MCP-Protocol-Version", "2026-07-28"}}, 400, -32020},
      {"version disagrees", request("server/discover", ""),
       {{"MCP-Protocol-Version", "2025-11-25"}, {"Mcp-Method", "server/discover"}}, 400, -32020},
      {"name disagrees", call,
       {{"MCP-Protocol-Version", "2026-07-28"}, {"Mcp-Method", "tools/call"}, {"Mcp-Name", "echo"}}, 400, -32020},
      {"name missing", call, {{"MCP-Protocol-Version", "2026-07-28"}, {"Mcp-Method", "tools/call"}}, 400, -32020},
      // "list_plugins" in the Base64 form a client uses for values that are not plain ASCII.
      {"name in base64", call,
       {{"MCP-Protocol-Version", "2026-07-28"}, {"Mcp-Method", "tools/call"},
        {"Mcp-Name", "=?base64?bGlzdF9wbHVnaW5z?="}}, 200, -32601},
      {"unknown revision",
       R"({"jsonrpc":"2.0","id":9,"method":"server/discover","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2099-01-01"}}})",
       {}, 400, -32022},
      {"version header without _meta", R"({"jsonrpc":"2.0","id":9,"method":"server/discover"})",
       {{"MCP-Protocol-Version", "2026-07-28"}, {"Mcp-Method", "server/discover"}}, 400, -32602},
  };
  for (const auto& c : cases) {
    auto reply = post(server.port(), c.body, c.headers);
    EXPECT_EQ(reply.status, c.status) << c.name;
    auto parsed = json::parse(reply.body);
    // Stops the test here, since the lines below dereference the parsed value.
    ASSERT_TRUE(parsed) << c.name << ": " << reply.body;
    const auto* error = parsed->as_object().find("error");
    ASSERT_TRUE(error) << c.name << ": " << reply.body;
    EXPECT_EQ(static_cast<int>(error->as_object().find("code")->to_float()), c.code) << c.name;
    if (c.status == 400 && c.code == -32020) {
      // The refusal carries the request's own id, 9, so the client can match it although the
      // headers were wrong.
      EXPECT_EQ(static_cast<int>(parsed->as_object().find("id")->to_float()), 9) << c.name;
    }
  }
  // Notifications need no headers and are simply accepted.
  EXPECT_EQ(post(server.port(),
                 R"({"jsonrpc":"2.0","method":"notifications/x","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})")
                .status,
            202);
}

TEST(McpHttp, CapsBodiesAndSessionsAndExpiresIdleSessions) {
  // Fake seconds, shared with the server through limits.now. Atomic because the test thread stores
  // it while server threads read it.
  auto clock = std::make_shared<std::atomic<std::int64_t>>(0);
  HttpLimits limits;
  // Small enough for the 600 filler characters below to pass it on their own. That request also
  // names no session, so the 413 shows that the size is judged first.
  limits.max_body = 512;
  limits.max_sessions = 2;
  limits.session_idle = std::chrono::minutes(30);
  limits.now = [clock] { return std::chrono::steady_clock::time_point(std::chrono::seconds(clock->load())); };
  Server server(limits);

  auto big = post(server.port(), R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"x":")" +
                                     std::string(600, 'x') + "\"}}");
  EXPECT_EQ(big.status, 413);
  EXPECT_THAT(big.body, ::testing::HasSubstr("a message must not be longer than 512 bytes"));

  const std::string first = open_session(server.port());
  open_session(server.port());
  // The two sessions opened above fill max_sessions, and neither is idle at second 0, so nothing
  // can be freed for a third.
  auto refused = post(server.port(), initialize_body("2025-11-25"));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(server.handle().session_count(), 2u);

  // The first one is used again after 20 minutes, so only the second expires.
  clock->store(20 * 60);
  // A request renews the session's idle time: at minute 31 the first has been idle for 11 minutes,
  // the second for 31, which is over the limit of 30.
  EXPECT_EQ(post(server.port(), R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
                 {{"Mcp-Session-Id", first}}).status,
            200);
  clock->store(31 * 60);
  // The server frees a session just after its answer went out, so under load
  // the idle one may still count as serving for a moment.
  int status = 0;
  // Gives up after 100 attempts, about two seconds of sleeping. It ends at the first 200, so
  // exactly one session is added.
  for (int tries = 0; tries < 100 && status != 200; ++tries) {
    if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status = post(server.port(), initialize_body("2025-11-25")).status;
  }
  EXPECT_EQ(status, 200);
  // The first session and the new one; the expired one no longer counts.
  EXPECT_EQ(server.handle().session_count(), 2u);
  EXPECT_EQ(post(server.port(), R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})",
                 {{"Mcp-Session-Id", first}}).status,
            200);
}

TEST(McpHttp, StopEndsOpenStreamsAndFreesThePort) {
  auto server = std::make_unique<Server>();
  const auto port = server->port();
  const std::string id = open_session(port);
  Raw stream(port);
  stream.write("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + std::string(kToken) +
               "\r\nAccept: text/event-stream\r\nMcp-Session-Id: " + id + "\r\n\r\n");
  stream.read_until("\r\n\r\n");
  // A call that only ends when cancelled, on a connection of its own.
  std::thread waiting([port, id] {
    // Stopping may drop this connection, and send() then throws. An exception that left the
    // thread's function would end the whole test program.
    try {
      post(port, R"({"jsonrpc":"2.0","id":1,"method":"wait"})", {{"Mcp-Session-Id", id}});
    } catch (const std::exception&) {
    }
  });
  while (server->handler(1)->waiting == 0) std::this_thread::yield();
  // Taken once the waiting call is known to be running, so the time measured is that of stopping
  // with a stream and a call still open.
  const auto started = std::chrono::steady_clock::now();
  server->stop();
  // The three seconds stop() allows itself, plus half a second for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3500));
  // Can end only after stop(), which cancels the call or closes its connection.
  waiting.join();

  // The old Server object still exists at this point, so a successful bind shows that stop()
  // itself released the port and not the destructor.
  asio::io_context context;
  auto again = McpHandle::start(context.get_executor(), {"127.0.0.1", port, "t"},
                                [] { return std::make_shared<FakeHandler>(); }, quarnel_server_info());
  EXPECT_TRUE(again) << (again ? "" : again.error());
}

// The server object over a real service, on the service's runtime.
struct LiveServer {
  // The order of the members counts: the handle goes first on destruction, then the service, and
  // the directory holding its data last.
  quarnel::testing::TempDir dir{"quarnel-mcp-http"};
  service::Service service = service::testing::open_or_die(service::testing::small_options(dir / "data"));
  std::optional<McpHandle> handle;
  LiveServer() {
    // Uses the service's own runtime as executor, so no threads are needed here. The factory keeps
    // its own copy of `service` and builds an McpServer over it at each call.
    auto started = McpHandle::start(
        service.runtime().executor(), {"127.0.0.1", 0, std::string(kToken)},
        [service = service] { return std::make_shared<McpServer>(service); }, quarnel_server_info());
    EXPECT_TRUE(started);
    handle.emplace(std::move(*started));
  }
  // Waits for the server to end while the service, whose runtime runs it, is still there.
  ~LiveServer() { service::block_on(service, handle->stop()); }
};

// One scripted session per revision that opens with initialize, each
// exchange written as the request and the answer's status, type and body.
TEST(McpHttp, ScriptedSessionsOfTheOlderRevisionsMatchTheirTranscripts) {
  LiveServer server;
  const auto port = server.handle->addr().port;
  std::string transcript;
  for (std::string revision : {"2024-11-05", "2025-03-26", "2025-06-18"}) {
    transcript += "=== " + revision + "\n";
    // Starts empty for each revision and is filled by the answer to initialize, so that exchange
    // has to come first.
    Headers session;
    auto exchange = [&](const std::string& label, http::verb method, const std::string& body, Headers extra = {}) {
      // The session's headers are added unless `extra` has one of exactly the same name, spelled
      // the same way. In the exchange with 1999-01-01 the session's own version header is thus
      // left out, and the server sees one value.
      Headers headers = extra;
      for (const auto& entry : session) {
        bool overridden = false;
        for (const auto& given : extra) overridden = overridden || given.first == entry.first;
        if (!overridden) headers.push_back(entry);
      }
      Reply reply = method == http::verb::post
                        ? post(port, body, headers)
                        : send(port, method, "/mcp", with_token(headers), body);
      std::string answer = reply.body;
      if (auto id = reply.header("mcp-session-id"); !id.empty()) {
        // Replaces the headers of the session as a whole. They are kept after the DELETE, so the
        // last ping goes out with an id that has ended.
        session = {{"Mcp-Session-Id", id}};
        // Compares dates as text, which orders them correctly because the year comes first:
        // 2024-11-05 and 2025-03-26 sort lower and send no version header.
        if (revision >= "2025-06-18") session.emplace_back("MCP-Protocol-Version", revision);
      }
      // Writes " +session" in place of the id, so the golden file does not depend on its value. An
      // empty request or answer body leaves no text of its own.
      transcript += "> " + label + (body.empty() ? "" : " " + body) + "\n< " + std::to_string(reply.status) +
                    " " + reply.header("content-type") + (reply.header("mcp-session-id").empty() ? "" : " +session") +
                    "\n" + (answer.empty() ? "" : answer + "\n");
    };
    // The exchanges form one conversation and the golden file records their order, so moving or
    // adding one means writing the file anew.
    exchange("POST", http::verb::post, initialize_body(revision));
    exchange("POST", http::verb::post, R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    exchange("POST", http::verb::post, R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    exchange("POST", http::verb::post, R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})");
    exchange("POST", http::verb::post, R"({"jsonrpc":"2.0","id":4,"method":"resources/templates/list"})");
    exchange("POST", http::verb::post,
             R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"no_such_tool","arguments":{}}})");
    exchange("POST", http::verb::post,
             R"({"jsonrpc":"2.0","id":6,"method":"prompts/get","params":{"name":"find_broken_links"}})");
    exchange("POST", http::verb::post, R"({"jsonrpc":"2.0","id":7,"method":"no/such/method"})");
    exchange("POST", http::verb::post, R"({"jsonrpc":"2.0","id":8,)");
    exchange("POST", http::verb::post,
             R"([{"jsonrpc":"2.0","id":9,"method":"ping"},{"jsonrpc":"2.0","id":10,"method":"resources/list"}])");
    exchange("POST (unknown version header)", http::verb::post, R"({"jsonrpc":"2.0","id":11,"method":"ping"})",
             {{"MCP-Protocol-Version", "1999-01-01"}});
    exchange("DELETE", http::verb::delete_, "");
    exchange("POST", http::verb::post, R"({"jsonrpc":"2.0","id":12,"method":"ping"})");
  }
  const std::string golden = QUARNEL_SOURCE_DIR "/mcp/server/testdata/http_sessions.txt";
  // With QUARNEL_UPDATE_GOLDEN set to 1 the transcript overwrites the golden file first, and the
  // comparison then reads back what was just written. Check the difference in the file before
  // keeping it.
  if (const char* update = std::getenv("QUARNEL_UPDATE_GOLDEN"); update && *update == '1') {
    // The temporary stream is closed at the end of the statement, so the text is on file before it
    // is read. Binary mode keeps line ends the same on all platforms.
    std::ofstream(golden, std::ios::binary) << transcript;
  }
  std::ifstream in(golden, std::ios::binary);
  std::ostringstream expected;
  // A golden file that cannot be opened leaves this empty, and the comparison fails.
  expected << in.rdbuf();
  EXPECT_EQ(transcript, expected.str());
}

}  // namespace
}  // namespace quarnel::mcp
