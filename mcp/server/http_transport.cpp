/*
 * Answers JSON-RPC messages over HTTP, with sessions, event streams and a session-less mode.
 * McpHandle::start binds the port and launches the accept and expiry loops. Each accepted
 * connection reads one request at a time, checks it and passes it to the POST, GET or DELETE
 * handler. A Session turns a POST body into steps, and answer_exchange runs the calls as separate
 * coroutines whose answers and notifications come back through a Mailbox. Stopping raises a flag
 * first and then closes the acceptor, the sessions, the mailboxes and the waiting connections.
 */
#include "mcp/server/http_transport.h"

// Every task of the server (the accept loop, each connection) holds the
// shared state and is counted in `live`, so that stop() can wait for the last
// one. Sessions are touched by many connections at once: a session's protocol
// state and its event stream are changed only under its mutex, and no lock is
// held across an await.

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/async/notifier.h"
#include "core/json/json.h"
#include "core/log.h"
#include "core/text/unicode.h"
#include "mcp/server/http_bearer.h"
#include "mcp/server/session.h"
#include "render/base64.h"

namespace quarnel::mcp {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = core::json;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

// Makes an awaited operation return its error code in a tuple instead of throwing, so a broken
// connection is handled by a plain check.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kSessionHeader = "Mcp-Session-Id";
constexpr std::string_view kVersionHeader = "MCP-Protocol-Version";
constexpr std::string_view kMethodHeader = "Mcp-Method";
constexpr std::string_view kNameHeader = "Mcp-Name";
constexpr int kServerError = -32000;
constexpr int kSessionNotFound = -32001;
constexpr int kHeaderMismatch = -32020;
constexpr int kUnsupportedVersion = -32022;
// Set anew before each write, so it limits a single response or chunk and not the life of a
// stream.
constexpr auto kWriteTimeout = std::chrono::seconds(30);
constexpr auto kStopWait = std::chrono::seconds(3);
constexpr std::size_t kMaxDrain = 1 << 20;

auto log() {
  static auto logger = core::module_log("quarnel::mcp");
  return logger;
}

// One message for a stream or an answer: an answer of the exchange (empty
// when its call was cancelled by the client and gets none) or a notification.
struct Item {
  std::string text;
  // answer_exchange counts these to know when it is done, so an answer with empty text still has
  // to be queued.
  bool answer = false;
};

class BoxRegistry;

// What is waiting to go out on one answer or event stream. A client that
// reads too slowly fills it; past the cap it closes, so the server never
// holds more than the cap for one stream.
class Mailbox {
 public:
  Mailbox(std::size_t cap, std::shared_ptr<BoxRegistry> registry, std::uint64_t id)
      : cap_(cap), registry_(std::move(registry)), id_(id) {}
  ~Mailbox();

  // A closed box refuses the item. With a cap of 2 and two items waiting, a further notification
  // closes the box and empties it, while an answer is queued whatever the count, because an
  // exchange waits for it.
  bool push(Item item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      if (!item.answer && queue_.size() >= cap_) {
        closed_ = true;
        queue_.clear();
      } else {
        queue_.push_back(std::move(item));
      }
    }
    notifier_.notify_all();
    return true;
  }

  // Queued items stay in place: take() hands them over together with the closed mark, so a reader
  // can still send what came before the end.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    notifier_.notify_all();
  }

  struct Taken {
    std::deque<Item> items;
    bool closed = false;
  };

  // What is queued, waiting at most `timeout` for something to come.
  asio::awaitable<Taken> take(Clock::duration timeout) {
    // The ticket is drawn before the queue is looked at. The other way round, a push between the
    // two would come before the ticket and could be slept through until the timeout.
    auto ticket = notifier_.ticket();
    if (auto taken = take_now(); !taken.items.empty() || taken.closed) co_return taken;
    co_await notifier_.wait_for(ticket, timeout);
    // After a timeout this is empty and not closed, which the stream writers take as the cue for a
    // keep-alive and expire_loop as its tick.
    co_return take_now();
  }

 private:
  Taken take_now() {
    std::lock_guard lock(mutex_);
    Taken taken;
    // The swap leaves the queue empty, so an item is handed out once and the cap counts what has
    // come since the last take.
    taken.items.swap(queue_);
    taken.closed = closed_;
    return taken;
  }

  std::size_t cap_;
  // Shared, so the registry outlives its boxes and the destructor can still reach it.
  std::shared_ptr<BoxRegistry> registry_;
  std::uint64_t id_;
  std::mutex mutex_;
  std::deque<Item> queue_;
  bool closed_ = false;
  core::async::Notifier notifier_;
};

// Every open mailbox, so that stopping the server ends every stream.
class BoxRegistry : public std::enable_shared_from_this<BoxRegistry> {
 public:
  // Once the registry is closed, a new box is closed from the start, so a stream opened while the
  // server stops ends at its first take(). The registry must itself be owned by a shared_ptr,
  // because the box gets one from shared_from_this().
  std::shared_ptr<Mailbox> open(std::size_t cap) {
    std::lock_guard lock(mutex_);
    auto box = std::make_shared<Mailbox>(cap, shared_from_this(), ++next_id_);
    if (closed_) box->close();
    boxes_.emplace(next_id_, box);
    return box;
  }
  void forget(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    boxes_.erase(id);
  }
  void close_all() {
    // The boxes are released outside the lock: the last owner's destructor
    // takes it to forget its box.
    std::vector<std::shared_ptr<Mailbox>> open;
    {
      std::lock_guard lock(mutex_);
      // Set under the lock that open() takes: a box is either in the map by now and closed below,
      // or opened later and closed at once.
      closed_ = true;
      for (auto& [id, weak] : boxes_) {
        // lock() gives null for a box whose destructor is already waiting for this mutex to erase
        // its entry; such a box needs no closing.
        if (auto box = weak.lock()) open.push_back(std::move(box));
      }
    }
    for (auto& box : open) box->close();
  }

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, std::weak_ptr<Mailbox>> boxes_;
  std::uint64_t next_id_ = 0;
  bool closed_ = false;
};

// Defined down here because forget() can be called only where BoxRegistry is a complete type.
Mailbox::~Mailbox() { registry_->forget(id_); }

// The calls running for one session (or one session-less request), by id.
class InFlight {
 public:
  // False when a call with this id is still running: emplace leaves the first entry as it is, and
  // the caller has to answer the second call with an error.
  bool add(const std::string& key, std::shared_ptr<CancelSignal> signal) {
    std::lock_guard lock(mutex_);
    return calls_.emplace(key, Call{std::move(signal), false}).second;
  }
  // The call has ended: whether the client cancelled it (then it gets no answer).
  bool finish(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(key);
    if (it == calls_.end()) return false;
    bool by_client = it->second.by_client;
    calls_.erase(it);
    return by_client;
  }
  // The client mark is or-ed in, so once set it stays until finish() reads it. An unknown id is
  // ignored, which covers a cancel that arrives after the call has ended. The signal fires with
  // the mutex held, and std::mutex is not recursive, so whatever it runs directly must not call
  // back into this object.
  void cancel(const std::string& key, bool by_client) {
    std::lock_guard lock(mutex_);
    if (auto it = calls_.find(key); it != calls_.end()) {
      it->second.by_client = it->second.by_client || by_client;
      it->second.signal->cancel();
    }
  }
  // The client mark is left alone, so a call ended because its session closed still gets an answer
  // while its mailbox is open.
  void cancel_all() {
    std::lock_guard lock(mutex_);
    for (auto& [key, call] : calls_) call.signal->cancel();
  }

 private:
  struct Call {
    std::shared_ptr<CancelSignal> signal;
    bool by_client;
  };
  std::mutex mutex_;
  std::map<std::string, Call> calls_;
};

// Owned by the session table and by the requests being served. Taking it out of the table
// therefore does not destroy it under a request that still uses it; the last holder does that.
struct HttpSession {
  // The server pointer is moved into handler first, so methods() is asked through the member. This
  // relies on handler being declared before protocol, as members are initialised in the order of
  // declaration.
  HttpSession(std::string session_id, std::shared_ptr<SessionHandler> server, const ServerInfo& info)
      : id(std::move(session_id)), handler(std::move(server)), protocol(info, handler->methods()) {}

  const std::string id;
  const std::shared_ptr<SessionHandler> handler;
  // Has its own mutex and its own owners: a running call holds this table without holding the
  // session, and can still finish() in it after the session is gone.
  const std::shared_ptr<InFlight> calls = std::make_shared<InFlight>();
  std::mutex mutex;  // guards everything below
  Session protocol;
  std::shared_ptr<Mailbox> stream;  // the GET event stream, when one is open
  Clock::time_point last_used;
  // While this is not zero, expire_idle_sessions leaves the session alone, however old last_used
  // is.
  std::size_t busy = 0;  // requests being served and open streams
  bool closed = false;

  // Ends the session: its calls are cancelled and its event stream closes;
  // the server object learns it from a notification that no longer goes out.
  void close() {
    std::shared_ptr<Mailbox> open_stream;
    {
      std::lock_guard lock(mutex);
      closed = true;
      // Taken out under the lock and closed after it, so no lock of a mailbox or call table is
      // acquired while the session's mutex is held. A second close() finds no stream and does no
      // harm.
      open_stream = std::move(stream);
    }
    calls->cancel_all();
    if (open_stream) open_stream->close();
  }
};

// Four 32-bit words give eight hex digits each, lowest digit first, for 32 characters in all: the
// word 0x1234abcd becomes "dcba4321". Each thread has its own random_device, since one device must
// not be used by several threads at once.
std::string new_session_id() {
  static thread_local std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t word = device();
    for (int j = 0; j < 8; ++j) {
      id += kHex[word & 15];
      word >>= 4;
    }
  }
  return id;
}

struct Connection {
  explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
  beast::tcp_stream stream;
  // Written by the connection's own task and read by close_connections, possibly on another
  // thread, hence atomic. It is true while the task waits for a request and false while it answers
  // one.
  std::atomic<bool> idle{true};
};

}  // namespace

// Each task holds this through its LiveTask, so it can outlive the handle. Where the table mutex
// and a session's mutex are both needed, the table mutex is taken first; the reverse order could
// deadlock with expire_idle_sessions or acquire_session.
struct McpHandle::State : std::enable_shared_from_this<McpHandle::State> {
  State(asio::any_io_executor executor_, tcp::acceptor acceptor_)
      : executor(std::move(executor_)), acceptor(std::move(acceptor_)) {}

  asio::any_io_executor executor;
  tcp::acceptor acceptor;  // used on its own strand only
  SocketAddress addr;
  bool loopback = false;
  std::string token;
  std::function<asio::awaitable<std::string>()> current_token;
  HandlerFactory handlers;
  ServerInfo info;
  HttpLimits limits;
  std::shared_ptr<SessionHandler> sessionless;  // for the session-less requests
  std::set<std::string, std::less<>> sessionless_methods;
  std::shared_ptr<BoxRegistry> boxes = std::make_shared<BoxRegistry>();

  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> live{0};
  core::async::Notifier live_changed;

  std::mutex mutex;  // guards the tables below
  std::unordered_map<std::string, std::shared_ptr<HttpSession>> sessions;
  std::map<std::uint64_t, std::weak_ptr<Connection>> connections;
  std::uint64_t next_connection = 0;

  // A clock given in the limits drives the session times only; mailbox waits and the deadlines of
  // stop() run on the steady clock itself.
  Clock::time_point now() const { return limits.now ? limits.now() : Clock::now(); }

  // Counts one task of the server until it ends.
  struct LiveTask {
    std::shared_ptr<State> state;
    explicit LiveTask(std::shared_ptr<State> s) : state(std::move(s)) {}
    // The moved-from task is left with a null state and its destructor counts nothing, so one
    // count_task() is matched by exactly one decrement however often the task is moved.
    LiveTask(LiveTask&& other) noexcept : state(std::move(other.state)) {}
    ~LiveTask() {
      // fetch_sub returns the value before the subtraction, so 1 means that this was the last task
      // and stop() can be woken.
      if (state && state->live.fetch_sub(1) == 1) state->live_changed.notify_all();
    }
  };
  // The count goes up before the coroutine is spawned, so stop() cannot see zero between the spawn
  // and the first step of the task.
  LiveTask count_task() {
    live.fetch_add(1);
    return LiveTask(shared_from_this());
  }

  // Sessions nobody used for `session_idle` and that serve nothing now.
  void expire_idle_sessions() {
    std::vector<std::shared_ptr<HttpSession>> expired;
    {
      std::lock_guard lock(mutex);
      // With session_idle at 30 minutes and the time at 12:00 the cutoff is 11:30: a session last
      // used at 11:29 goes, one used at exactly 11:30 stays.
      const auto cutoff = now() - limits.session_idle;
      for (auto it = sessions.begin(); it != sessions.end();) {
        bool idle;
        {
          // The test and the removal happen under the table mutex, which acquire_session also
          // takes. A request either marks the session busy before this look or no longer finds it.
          std::lock_guard session_lock(it->second->mutex);
          idle = it->second->busy == 0 && it->second->last_used < cutoff;
        }
        if (idle) {
          expired.push_back(std::move(it->second));
          it = sessions.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& session : expired) session->close();
  }

  std::shared_ptr<HttpSession> create_session() {
    // Frees places before the cap is tested. It has to run before the lock below, because it takes
    // the same mutex itself.
    expire_idle_sessions();
    std::lock_guard lock(mutex);
    // begin_stop raises the flag before it empties the table under this mutex, so a session is
    // either refused here or found and closed there.
    if (stopping || sessions.size() >= limits.max_sessions) return nullptr;
    std::string id = new_session_id();
    while (sessions.contains(id)) id = new_session_id();
    // The factory runs with the table locked, so it must not call anything that needs this mutex,
    // such as session_count().
    auto session = std::make_shared<HttpSession>(id, handlers(), info);
    // Set before the session enters the table; a default time point could make it look long unused
    // to another thread's expiry run.
    session->last_used = now();
    sessions.emplace(id, session);
    return session;
  }

  // The session, marked busy until `release`; none when unknown or closed.
  std::shared_ptr<HttpSession> acquire_session(std::string_view id) {
    std::lock_guard lock(mutex);
    auto it = sessions.find(std::string(id));
    if (it == sessions.end()) return nullptr;
    std::lock_guard session_lock(it->second->mutex);
    if (it->second->closed) return nullptr;
    // A caller that gets a session must pair this with release_session(), or the session would
    // never expire and would hold one of the max_sessions places until deleted.
    ++it->second->busy;
    it->second->last_used = now();
    return it->second;
  }

  // The idle time counts from the last answer (touch) or the end of a stream.
  void touch_session(HttpSession& session) {
    std::lock_guard lock(session.mutex);
    session.last_used = now();
  }
  void release_session(HttpSession& session) {
    std::lock_guard lock(session.mutex);
    --session.busy;
  }

  // Just takes the session out of the table. Closing it is left to the caller, who does so after
  // this lock is released.
  std::shared_ptr<HttpSession> remove_session(std::string_view id) {
    std::lock_guard lock(mutex);
    auto it = sessions.find(std::string(id));
    if (it == sessions.end()) return nullptr;
    auto session = std::move(it->second);
    sessions.erase(it);
    return session;
  }

  std::uint64_t add_connection(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex);
    connections.emplace(++next_connection, connection);
    return next_connection;
  }
  void remove_connection(std::uint64_t id) {
    std::lock_guard lock(mutex);
    connections.erase(id);
  }
  // Closes the connections waiting for a request (all of them when `all`),
  // each on its own strand.
  void close_connections(bool all) {
    std::lock_guard lock(mutex);
    for (auto& [id, weak] : connections) {
      auto connection = weak.lock();
      if (!connection || (!all && !connection->idle)) continue;
      // The captured pointer keeps the connection alive until this runs. Closing the socket ends a
      // pending read or write with an error, and that makes serve_connection leave its loop.
      asio::post(connection->stream.get_executor(), [connection] {
        beast::error_code ignored;
        connection->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        connection->stream.socket().close(ignored);
      });
    }
  }
};

namespace {

using State = McpHandle::State;

// ---- requests and plain answers ----

std::optional<std::string_view> header(const Request& request, std::string_view name) {
  auto it = request.find(name);
  if (it == request.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The media types of a header value, lower-cased, without parameters.
std::vector<std::string> media_types(std::string_view value) {
  std::vector<std::string> types;
  std::size_t start = 0;
  while (start <= value.size()) {
    auto comma = value.find(',', start);
    std::string_view item = value.substr(start, comma - start);
    item = item.substr(0, item.find(';'));
    item = core::text::trim_white_space(item);
    if (!item.empty()) types.push_back(lower_ascii(item));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return types;
}

bool accepts(const std::vector<std::string>& accepted, std::string_view type) {
  const std::string family = std::string(type.substr(0, type.find('/'))) + "/*";
  for (const auto& item : accepted) {
    if (item == type || item == family || item == "*/*") return true;
  }
  return false;
}

// Version and keep-alive are taken over from the request, so the answer agrees with what
// serve_connection does with the connection afterwards.
Response plain(const Request& request, http::status status) {
  Response response{status, request.version()};
  response.keep_alive(request.keep_alive());
  return response;
}

Response json_response(const Request& request, http::status status, std::string body) {
  Response response = plain(request, status);
  response.set(http::field::content_type, "application/json");
  response.body() = std::move(body);
  return response;
}

Response rpc_failure(const Request& request, http::status status, int code, std::string message,
                     const json::Value& id = {}, std::optional<json::Value> data = std::nullopt) {
  return json_response(request, status,
                       json::serialize(error_answer(id, {code, std::move(message), std::move(data)})));
}

Response unauthorized(const Request& request) {
  Response response = plain(request, http::status::unauthorized);
  response.set(http::field::www_authenticate, kUnauthorizedAuthenticate);
  response.set(http::field::content_type, "application/json");
  response.body() = std::string(kUnauthorizedBody);
  return response;
}

std::string supported_versions_text() {
  std::string text;
  // The revisions are listed by hand, so a new one has to be added here to show up in the error
  // messages.
  for (auto revision : {Revision::v2024_11_05, Revision::v2025_03_26, Revision::v2025_06_18,
                        Revision::v2025_11_25, Revision::v2026_07_28}) {
    if (!text.empty()) text += ", ";
    text += revision_name(revision);
  }
  return text;
}

// ---- writing ----

asio::awaitable<bool> write_response(Connection& connection, Response response) {
  // Derives Content-Length from the body, so it must run after the body has been set.
  response.prepare_payload();
  connection.stream.expires_after(kWriteTimeout);
  auto [error, bytes] = co_await http::async_write(connection.stream, response, kTuple);
  co_return !error;
}

// An event stream: chunked, one `message` event per JSON-RPC message.
class EventWriter {
 public:
  explicit EventWriter(Connection& connection) : connection_(connection) {}

  // Sends the header alone. It must succeed once before event() or keep_alive(), whose chunks form
  // the body.
  asio::awaitable<bool> open(const Request& request, const std::string& session_id) {
    http::response<http::empty_body> head{http::status::ok, request.version()};
    head.set(http::field::content_type, "text/event-stream");
    head.set(http::field::cache_control, "no-cache");
    if (!session_id.empty()) head.set(kSessionHeader, session_id);
    head.keep_alive(request.keep_alive());
    head.chunked(true);
    http::response_serializer<http::empty_body> serializer{head};
    connection_.stream.expires_after(kWriteTimeout);
    auto [error, bytes] = co_await http::async_write_header(connection_.stream, serializer, kTuple);
    co_return !error;
  }

  asio::awaitable<bool> event(std::string_view json_text) {
    // The blank line at the end closes the event, so json_text must not contain a line break: a
    // second line would need a "data:" of its own.
    std::string text = "event: message\ndata: ";
    text += json_text;
    text += "\n\n";
    co_return co_await chunk(text);
  }
  // In the event-stream format a line that begins with a colon is a comment, which clients skip.
  asio::awaitable<bool> keep_alive() { co_return co_await chunk(": keep-alive\n\n"); }

  // Writes the zero-size chunk that ends a chunked body. Without it the client could not tell a
  // finished stream from a broken one, nor could the connection carry another response.
  asio::awaitable<bool> finish() {
    connection_.stream.expires_after(kWriteTimeout);
    auto [error, bytes] = co_await asio::async_write(connection_.stream, http::make_chunk_last(), kTuple);
    co_return !error;
  }

 private:
  asio::awaitable<bool> chunk(std::string_view text) {
    connection_.stream.expires_after(kWriteTimeout);
    // The buffer refers to the text without copying it, so the text must live until the write is
    // done; event() keeps its string in its own frame while it awaits this.
    auto [error, bytes] = co_await asio::async_write(
        connection_.stream, http::make_chunk(asio::buffer(text.data(), text.size())), kTuple);
    co_return !error;
  }

  Connection& connection_;
};

// ---- one exchange: the messages of a POST and their answers ----

asio::awaitable<void> run_call(std::shared_ptr<SessionHandler> handler, std::shared_ptr<const State> state,
                               std::shared_ptr<InFlight> calls, std::shared_ptr<Mailbox> box,
                               Message request, CallContext context, std::string key) {
  // Copied out first, because the request is moved into the call and the answer still needs its id
  // and method.
  json::Value id = request.id;
  const std::string method = request.method;
  const Revision revision = context.revision;
  std::optional<json::Value> answer;
  try {
    auto result = co_await handler->call(std::move(request), context);
    answer = result ? result_answer(id, revision_result(state->info, revision, method, std::move(*result)))
                    : error_answer(id, result.error());
  } catch (const std::exception&) {
    // The exception's text is not passed on to the client. An answer must be made even here, since
    // answer_exchange waits for one from each call it started.
    answer = error_answer(id, {rpc_code::internal_error, "Internal error", std::nullopt});
  }
  // The id is freed before the answer is queued, so a client that has seen the answer can use the
  // same id again at once.
  const bool by_client = calls->finish(key);
  box->push(Item{by_client ? std::string() : json::serialize(*answer), true});
}

// Where the notifications a session's server object sends on its own go:
// the session's event stream when one is open; false once the session ended.
std::function<bool(json::Value)> session_notifier(const std::shared_ptr<HttpSession>& session) {
  // Held weakly, so a handler that keeps this function does not keep its own session alive.
  std::weak_ptr<HttpSession> weak = session;
  return [weak](json::Value notification) {
    auto session = weak.lock();
    if (!session) return false;
    std::shared_ptr<Mailbox> stream;
    {
      std::lock_guard lock(session->mutex);
      if (session->closed) return false;
      stream = session->stream;
    }
    // With no stream open the notification is dropped, and the result is still true because the
    // session lives on. The push happens outside the session's lock, on a pointer copied under it.
    if (stream) stream->push(Item{json::serialize(notification), false});
    return true;
  };
}

struct Exchange {
  std::shared_ptr<SessionHandler> handler;
  std::shared_ptr<InFlight> calls;
  std::function<bool(json::Value)> notify_session;  // for notifications/initialized and others
  std::string session_id;                           // sent back as Mcp-Session-Id when set
  // May be empty; session-less requests have no session to touch and pass nullptr.
  std::function<void()> answered;                   // runs before the last bytes go out
};

// Hands the steps on and answers the POST: 202 when nothing is to be
// answered, the answer (or a batch's array) as JSON when it is ready before
// any notification of its calls, else an event stream that carries the
// notifications and ends with the last answer.
asio::awaitable<bool> answer_exchange(State& state, Connection& connection, const Request& request,
                                      Received received, Exchange exchange) {
  auto box = state.boxes->open(state.limits.max_stream_events);
  // Counts the answers to wait for. Notifications and cancels add none, so a POST of nothing else
  // skips the loop below and ends in a 202.
  std::size_t expected = 0;
  for (auto& step : received.steps) {
    switch (step.kind) {
      case StepKind::answer:
        ++expected;
        box->push(Item{json::serialize(step.answer), true});
        break;
      case StepKind::notification: {
        CallContext context;
        context.revision = step.revision;
        context.client_capabilities = step.client_capabilities;
        context.cancel = std::make_shared<CancelSignal>();
        context.notify = exchange.notify_session;
        exchange.handler->notified(step.message, context);
        break;
      }
      case StepKind::cancel:
        // The table belongs to the session, so this also reaches a call that an earlier POST on
        // another connection started. A session-less exchange has a table of its own and can
        // cancel only what came in the same body.
        exchange.calls->cancel(request_id_key(step.message.id), true);
        break;
      case StepKind::call: {
        ++expected;
        CallContext context;
        context.revision = step.revision;
        context.id = step.message.id;
        context.client_capabilities = step.client_capabilities;
        context.cancel = std::make_shared<CancelSignal>();
        // Held weakly, so a handler that keeps the notify function past the end of its call does
        // not keep the mailbox alive; it then gets false.
        std::weak_ptr<Mailbox> weak_box = box;
        context.notify = [weak_box](json::Value notification) {
          auto target = weak_box.lock();
          return target && target->push(Item{json::serialize(notification), false});
        };
        auto key = request_id_key(step.message.id);
        // If id 7 is still running and another call with id 7 comes, the first runs on and the
        // second gets this error. It was already counted in expected, so the error must be queued
        // as an answer.
        if (!exchange.calls->add(key, context.cancel)) {
          box->push(Item{json::serialize(error_answer(
                             step.message.id, {rpc_code::invalid_request,
                                               invalid_request_message("request id already in use"),
                                               std::nullopt})),
                         true});
          break;
        }
        // Each call gets its own strand, so the calls of a batch can run side by side while this
        // coroutine goes on to collect their answers. The call holds the state itself, so the
        // server info it reads stays valid to its end.
        asio::co_spawn(asio::make_strand(state.executor),
                       run_call(exchange.handler, state.shared_from_this(), exchange.calls, box, std::move(step.message),
                                std::move(context), std::move(key)),
                       asio::detached);
        break;
      }
    }
  }

  std::vector<std::string> answers;
  std::optional<EventWriter> events;
  std::size_t settled = 0;
  bool ok = true;
  while (settled < expected) {
    auto taken = co_await box->take(state.limits.keep_alive);
    for (auto& item : taken.items) {
      if (item.answer) ++settled;
      // A call cancelled by the client settles its count but sends nothing.
      if (item.text.empty()) continue;
      // The first notification turns the reply into an event stream, and answers collected so far
      // go out ahead of it. If answer 1, a notification and answer 2 arrive in this order, they
      // are sent in this order; without the notification both answers would go into one JSON body.
      if (!events && !item.answer) {
        events.emplace(connection);
        ok = co_await events->open(request, exchange.session_id);
        for (std::size_t i = 0; ok && i < answers.size(); ++i) ok = co_await events->event(answers[i]);
        answers.clear();
      }
      if (events) {
        if (ok) ok = co_await events->event(item.text);
      } else {
        answers.push_back(std::move(item.text));
      }
    }
    if (!ok) break;
    // Looked at after the items, so a box that closes together with the last answer still counts
    // as a success.
    if (taken.closed && settled < expected) {
      ok = false;  // the server stops, or the client could not keep up
      break;
    }
    // Until the stream is open there is no response body that could carry a keep-alive, so a quiet
    // wait sends nothing.
    if (taken.items.empty() && events) ok = co_await events->keep_alive();
    if (!ok) break;
  }
  if (!ok) {
    // Nobody reads the answers any more: the calls stop.
    exchange.calls->cancel_all();
    // Calls that are still winding down now have their answers refused instead of queued for
    // nobody.
    box->close();
    co_return false;
  }
  // Before the client can see the end: its next request finds the session fresh.
  if (exchange.answered) exchange.answered();
  if (events) co_return co_await events->finish();
  // Also reached when the client cancelled every call: the count was settled by empty answers, and
  // nothing is left to send.
  if (answers.empty()) {
    Response response = plain(request, http::status::accepted);
    if (!exchange.session_id.empty()) response.set(kSessionHeader, exchange.session_id);
    co_return co_await write_response(connection, std::move(response));
  }
  std::string body;
  // A batch gets an array even for a single answer. The answers stand in the order they were
  // finished, not in the order of the requests, so a client matches them by id.
  if (received.batch) {
    body = "[";
    for (std::size_t i = 0; i < answers.size(); ++i) body += (i ? "," : "") + answers[i];
    body += "]";
  } else {
    body = std::move(answers.front());
  }
  // The 400 for a refused message is possible on this path alone; an event stream has already gone
  // out with status 200.
  Response response = json_response(request, received.refused ? http::status::bad_request : http::status::ok,
                                    std::move(body));
  if (!exchange.session_id.empty()) response.set(kSessionHeader, exchange.session_id);
  co_return co_await write_response(connection, std::move(response));
}

// ---- POST ----

const json::Value* member(const json::Value& value, std::string_view key) {
  return value.is_object() ? value.as_object().find(key) : nullptr;
}

// The revision a request names in its own `_meta`, if any.
const json::Value* envelope_revision(const json::Value& message) {
  const auto* params = member(message, "params");
  const auto* meta = params ? member(*params, "_meta") : nullptr;
  return meta ? member(*meta, kProtocolVersionMetaKey) : nullptr;
}

// The body member that the Mcp-Name header mirrors, for the methods that have one.
std::optional<std::string_view> name_source(std::string_view method) {
  if (method == "tools/call" || method == "prompts/get") return "name";
  if (method == "resources/read") return "uri";
  return std::nullopt;
}

// A header value that would not survive as plain ASCII travels as
// "=?base64?...?=".
std::optional<std::string> decode_header_value(std::string_view value) {
  constexpr std::string_view kPrefix = "=?base64?";
  constexpr std::string_view kSuffix = "?=";
  // "=?base64?SGk=?=" gives "Hi", and a value without the wrapping is returned as it is. The size
  // test keeps prefix and suffix from sharing a character: "=?base64?=" is 10 long where 11 are
  // needed, so it counts as plain text, and the subtraction below cannot wrap around.
  if (value.size() >= kPrefix.size() + kSuffix.size() && value.starts_with(kPrefix) &&
      value.ends_with(kSuffix)) {
    auto decoded = render::base64_decode(
        value.substr(kPrefix.size(), value.size() - kPrefix.size() - kSuffix.size()));
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
  }
  return std::string(value);
}

// The headers of a session-less request must say what its body says.
std::optional<std::string> header_mismatch(const Request& request, const json::Value& message,
                                           std::string_view revision) {
  auto version = header(request, kVersionHeader);
  if (!version) return "Header mismatch: the " + std::string(kVersionHeader) + " header is missing";
  if (*version != revision) {
    return "Header mismatch: the " + std::string(kVersionHeader) +
           " header does not match the request's protocol version " + std::string(revision);
  }
  const auto* method_value = member(message, "method");
  // A method that is missing or no string becomes an empty name, which a filled Mcp-Method header
  // then fails to match.
  std::string_view method = method_value && method_value->is_string()
                                ? std::string_view(method_value->as_string())
                                : std::string_view();
  auto method_header = header(request, kMethodHeader);
  if (!method_header) return "Header mismatch: the " + std::string(kMethodHeader) + " header is missing";
  if (*method_header != method) {
    return "Header mismatch: the " + std::string(kMethodHeader) +
           " header does not match the method \"" + std::string(method) + "\"";
  }
  auto source = name_source(method);
  if (!source) return std::nullopt;
  const auto* params = member(message, "params");
  const auto* named = params ? member(*params, *source) : nullptr;
  if (!named || !named->is_string()) return std::nullopt;  // the method's own check refuses it
  auto name_header = header(request, kNameHeader);
  if (!name_header) return "Header mismatch: the " + std::string(kNameHeader) + " header is missing";
  auto decoded = decode_header_value(*name_header);
  if (!decoded || *decoded != named->as_string()) {
    return "Header mismatch: the " + std::string(kNameHeader) + " header does not match params." +
           std::string(*source);
  }
  return std::nullopt;
}

// A batch is an array, for which member() gives null, so an initialize inside a batch does not
// open a session.
bool is_initialize_request(const json::Value& message) {
  const auto* method = member(message, "method");
  return method && method->is_string() && method->as_string() == "initialize" &&
         member(message, "id") != nullptr;
}

bool is_request(const json::Value& message) {
  return member(message, "method") != nullptr && member(message, "id") != nullptr;
}

// There are three ways through. A session header leads to that session; a revision in the body's
// _meta that does without initialize is served session-less; whatever is left must be an
// initialize request, which opens a session. The result is false when the connection should not be
// used again.
asio::awaitable<bool> handle_post(State& state, Connection& connection, const Request& request) {
  auto content_type = header(request, http::to_string(http::field::content_type));
  auto types = media_types(content_type.value_or(""));
  if (types.empty() || types.front() != "application/json") {
    {
    Response reply = rpc_failure(request, http::status::unsupported_media_type, kServerError,
                                "Unsupported Media Type: the body must be application/json");
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  auto accepted = media_types(header(request, http::to_string(http::field::accept)).value_or(""));
  if (!accepts(accepted, "application/json") || !accepts(accepted, "text/event-stream")) {
    {
    Response reply = rpc_failure(request, http::status::not_acceptable, kServerError,
                                "Not Acceptable: the client must accept both application/json and "
                                "text/event-stream");
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  const std::string& body = request.body();

  if (auto session_id = header(request, kSessionHeader)) {
    // The version header may be missing on a session request; only one that cannot be parsed is
    // refused.
    if (auto version = header(request, kVersionHeader); version && !parse_revision(*version)) {
      {
    Response reply = rpc_failure(request, http::status::bad_request, kServerError,
                                  "Bad Request: unsupported protocol version " + std::string(*version) +
                                      " (supported: " + supported_versions_text() + ")");
    co_return co_await write_response(connection, std::move(reply));
  }
    }
    auto session = state.acquire_session(*session_id);
    if (!session) {
      {
    Response reply = rpc_failure(request, http::status::not_found, kSessionNotFound, "Session not found");
    co_return co_await write_response(connection, std::move(reply));
  }
    }
    Received received;
    {
      // Two POSTs of one session can arrive on different connections. The lock makes receive() see
      // them one after the other, and their calls run after it is released.
      std::lock_guard lock(session->mutex);
      received = session->protocol.receive(body);
    }
    // The empty string means that no session id is sent back; only the answer that opens a session
    // carries it.
    Exchange exchange{session->handler, session->calls, session_notifier(session), std::string(),
                      [&state, session] { state.touch_session(*session); }};
    bool ok = co_await answer_exchange(state, connection, request, std::move(received), std::move(exchange));
    // Comes after the whole exchange, so the session cannot expire while a long call is still
    // running.
    state.release_session(*session);
    co_return ok;
  }

  // Read as the payload is (json_rpc.h): a number out of range costs its call.
  auto parsed = json::parse_record_file(body);
  if (!parsed) {
    // The body is read a second time just for the error answer that read_payload makes. The lines
    // below rely on a refused body giving at least one entry with an answer.
    auto payload = read_payload(body, false);
    {
    Response reply = json_response(request, http::status::bad_request,
                                  json::serialize(*payload.entries.front().answer));
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  const json::Value& message = *parsed;
  const auto* claimed = envelope_revision(message);
  auto header_revision = header(request, kVersionHeader);

  if (claimed && claimed->is_string() && !message.is_array()) {
    auto revision = parse_revision(claimed->as_string());
    if (!revision) {
      json::Object data{{"supported", supported_versions()}, {"requested", *claimed}};
      {
    Response reply = rpc_failure(request, http::status::bad_request, kUnsupportedVersion,
                                  "Unsupported protocol version " + claimed->as_string() +
                                      " (supported: " + supported_versions_text() + ")",
                                  member(message, "id") ? *member(message, "id") : json::Value(),
                                  json::Value(std::move(data)));
    co_return co_await write_response(connection, std::move(reply));
  }
    }
    // A revision that opens with initialize goes on to the session path further down; the others
    // are answered here without a session.
    if (!opens_with_initialize(*revision)) {
      if (is_request(message)) {
        if (auto mismatch = header_mismatch(request, message, claimed->as_string())) {
          {
    Response reply = rpc_failure(request, http::status::bad_request, kHeaderMismatch,
                                      std::move(*mismatch), *member(message, "id"));
    co_return co_await write_response(connection, std::move(reply));
  }
        }
      }
      // Each session-less request is a protocol session of its own.
      Session protocol(state.info, state.sessionless_methods);
      Received received = protocol.receive(body);
      // A fresh call table for each request, because ids are chosen by the clients: two of them
      // may both send id 1 at the same time. Session notifications have no stream to go to, so
      // that function reports false.
      Exchange exchange{state.sessionless, std::make_shared<InFlight>(),
                        [](const json::Value&) { return false; }, std::string(), nullptr};
      co_return co_await answer_exchange(state, connection, request, std::move(received),
                                         std::move(exchange));
    }
  }
  if (header_revision && !parse_revision(*header_revision)) {
    {
    Response reply = rpc_failure(request, http::status::bad_request, kServerError,
                                "Bad Request: unsupported protocol version " +
                                    std::string(*header_revision) +
                                    " (supported: " + supported_versions_text() + ")");
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  // Reached when the header names a revision that works without initialize while the body names
  // none, or one that does open with initialize. The dereference relies on the check above, which
  // has refused a header that does not parse.
  if (header_revision && !opens_with_initialize(*parse_revision(*header_revision)) &&
      is_request(message)) {
    {
    Response reply = rpc_failure(request, http::status::bad_request, rpc_code::invalid_params,
                    "Invalid params: a request for protocol version " +
                        std::string(*header_revision) + " must name it in _meta[\"" +
                        std::string(kProtocolVersionMetaKey) + "\"]",
                    *member(message, "id"));
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  if (!is_initialize_request(message)) {
    {
    Response reply = rpc_failure(request, http::status::bad_request, kServerError,
                                "Bad Request: the Mcp-Session-Id header is required (a session "
                                "opens with initialize)");
    co_return co_await write_response(connection, std::move(reply));
  }
  }

  auto session = state.create_session();
  // Null at the session cap, and also when the server has begun to stop.
  if (!session) {
    {
    Response reply = rpc_failure(request, http::status::service_unavailable, kServerError,
                                "Service Unavailable: too many MCP sessions (" +
                                    std::to_string(state.limits.max_sessions) +
                                    "); close one with DELETE or let an idle one expire",
                                *member(message, "id"));
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  Received received;
  bool opened;
  {
    std::lock_guard lock(session->mutex);
    // Raised by hand, since this session did not come from acquire_session; the release_session
    // below is the counterpart.
    ++session->busy;
    received = session->protocol.receive(body);
    opened = session->protocol.negotiated().has_value();
  }
  if (!opened) {
    // A refused initialize opens nothing: no session id goes out.
    if (auto removed = state.remove_session(session->id)) removed->close();
  }
  // After a refused initialize the session is already closed and out of the table. The pointer
  // held here keeps its handler and call table alive until the refusal has been written.
  Exchange exchange{session->handler, session->calls, session_notifier(session),
                    opened ? session->id : std::string(), [&state, session] { state.touch_session(*session); }};
  bool ok = co_await answer_exchange(state, connection, request, std::move(received), std::move(exchange));
  state.release_session(*session);
  co_return ok;
}

// ---- GET and DELETE ----

std::optional<Response> require_session_id(const Request& request) {
  if (header(request, kSessionHeader)) return std::nullopt;
  return rpc_failure(request, http::status::bad_request, kServerError,
                     "Bad Request: the Mcp-Session-Id header is required");
}

asio::awaitable<bool> handle_get(State& state, Connection& connection, const Request& request) {
  if (auto refused = require_session_id(request)) co_return co_await write_response(connection, *refused);
  auto accepted = media_types(header(request, http::to_string(http::field::accept)).value_or(""));
  if (!accepts(accepted, "text/event-stream")) {
    {
    Response reply = rpc_failure(request, http::status::not_acceptable, kServerError,
                                "Not Acceptable: the client must accept text/event-stream");
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  auto session = state.acquire_session(*header(request, kSessionHeader));
  if (!session) {
    {
    Response reply = rpc_failure(request, http::status::not_found, kSessionNotFound, "Session not found");
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  std::shared_ptr<Mailbox> box;
  {
    std::lock_guard lock(session->mutex);
    // The test and the assignment share one lock, so of two GETs arriving together just one gets a
    // box; the other is left with null and answers with a conflict.
    if (!session->stream) {
      box = state.boxes->open(state.limits.max_stream_events);
      session->stream = box;
    }
  }
  if (!box) {
    state.release_session(*session);
    {
    Response reply = rpc_failure(request, http::status::conflict, kServerError,
                                "Conflict: this session already has an open event stream");
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  EventWriter events(connection);
  bool ok = co_await events.open(request, std::string());
  while (ok) {
    auto taken = co_await box->take(state.limits.keep_alive);
    for (auto& item : taken.items) {
      if (ok) ok = co_await events.event(item.text);
    }
    // Checked after the items are sent, so what was queued before the close still reaches the
    // client and the stream then ends in the regular way through finish().
    if (taken.closed) break;
    if (ok && taken.items.empty()) ok = co_await events.keep_alive();
  }
  {
    std::lock_guard lock(session->mutex);
    // Closing the session may already have taken the box away, so the field is cleared only while
    // it still holds this one.
    if (session->stream == box) session->stream.reset();
  }
  // A notifier may have copied the pointer just before the reset; its push is now refused instead
  // of filling a queue nobody reads.
  box->close();
  // The time is renewed before the busy count drops. In the reverse order an expiry run in between
  // would see an unused session with an old time, and end it right after a long stream.
  state.touch_session(*session);
  state.release_session(*session);
  if (ok) ok = co_await events.finish();
  co_return ok;
}

asio::awaitable<bool> handle_delete(State& state, Connection& connection, const Request& request) {
  if (auto refused = require_session_id(request)) co_return co_await write_response(connection, *refused);
  // Taken out of the table before it is closed, so a second DELETE gets a 404. Requests still
  // being served keep the session through their own pointers.
  auto session = state.remove_session(*header(request, kSessionHeader));
  if (!session) {
    {
    Response reply = rpc_failure(request, http::status::not_found, kSessionNotFound, "Session not found");
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  session->close();
  {
    Response reply = plain(request, http::status::ok);
    co_return co_await write_response(connection, std::move(reply));
  }
}

// ---- routing ----

asio::awaitable<bool> handle_request(State& state, Connection& connection, const Request& request) {
  // Not a conditional expression: g++ 12 miscompiles a co_await inside one.
  std::string token = state.token;
  // Asked on each request, so a changed token counts from the next request on without a restart;
  // the fixed token is used when no such function was given.
  if (state.current_token) token = co_await state.current_token();
  // Tested before path and method, so a request without the right token gets the same 401 wherever
  // it points. An empty token lets nobody in.
  if (token.empty() || !check_bearer_token(header(request, http::to_string(http::field::authorization)), token)) {
    {
    Response reply = unauthorized(request);
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  std::string_view target(request.target().data(), request.target().size());
  // The query is ignored: "/mcp?x=1" matches, "/mcp/" does not.
  if (target.substr(0, target.find('?')) != "/mcp") {
    {
    Response reply = plain(request, http::status::not_found);
    co_return co_await write_response(connection, std::move(reply));
  }
  }
  if (state.loopback) {
    auto host = header(request, http::to_string(http::field::host));
    if (!host || !host_allowed(*host)) {
      {
    Response reply = rpc_failure(request, http::status::forbidden, kServerError,
                                  "Forbidden: the Host header must name localhost, 127.0.0.1 or ::1");
    co_return co_await write_response(connection, std::move(reply));
  }
    }
    // A missing Origin is accepted, as programs that are not browsers usually send none.
    if (auto origin = header(request, http::to_string(http::field::origin));
        origin && !origin_allowed(*origin)) {
      {
    Response reply = rpc_failure(request, http::status::forbidden, kServerError,
                                  "Forbidden: the Origin must be http://localhost, "
                                  "http://127.0.0.1 or http://[::1] with any port");
    co_return co_await write_response(connection, std::move(reply));
  }
    }
  }
  switch (request.method()) {
    case http::verb::post:
      co_return co_await handle_post(state, connection, request);
    case http::verb::get:
      co_return co_await handle_get(state, connection, request);
    case http::verb::delete_:
      co_return co_await handle_delete(state, connection, request);
    default: {
      Response response = rpc_failure(request, http::status::method_not_allowed, kServerError,
                                      "Method Not Allowed: use POST, GET or DELETE");
      response.set(http::field::allow, "GET, POST, DELETE");
      co_return co_await write_response(connection, std::move(response));
    }
  }
}

// The task is a parameter and so lives in the coroutine's frame: the reference to the state stays
// valid, and the connection counts as live, until the frame is gone.
asio::awaitable<void> serve_connection(State::LiveTask task, tcp::socket socket) {
  State& state = *task.state;
  auto connection = std::make_shared<Connection>(std::move(socket));
  const auto id = state.add_connection(connection);
  // Kept across requests, because one read can bring in the start of the next request; the parser
  // is new each time since it handles a single message.
  beast::flat_buffer buffer;
  while (!state.stopping) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(state.limits.max_body);
    connection->idle = true;
    // The order matters: idle is raised first and the flag tested after it, while begin_stop
    // raises the flag first and reads idle after it. So either this test sees the stop or
    // close_connections sees an idle connection, and the read below cannot be left waiting.
    if (state.stopping) break;
    // One limit for the wait and the reading of the whole request, body included.
    connection->stream.expires_after(state.limits.idle_connection);
    auto [error, bytes] = co_await http::async_read(connection->stream, buffer, parser, kTuple);
    connection->idle = false;
    if (error == http::error::body_limit) {
      // There is no complete request to answer, so a blank one marked as HTTP/1.1 supplies the
      // version for the reply.
      Request head;
      head.version(11);
      Response reply = rpc_failure(head, http::status::payload_too_large, rpc_code::invalid_request,
                                   invalid_request_message("a message must not be longer than " +
                                                           std::to_string(state.limits.max_body) + " bytes"));
      co_await write_response(*connection, std::move(reply));
      break;
    }
    if (error == http::error::header_limit) {
      Request head;
      head.version(11);
      Response reply = plain(head, http::status::request_header_fields_too_large);
      co_await write_response(*connection, std::move(reply));
      break;
    }
    // Covers a client that closed the connection between two requests as well as a read that ran
    // into the time limit.
    if (error) break;
    Request request = parser.release();
    const bool keep_alive = request.keep_alive();
    bool ok = co_await handle_request(state, *connection, request);
    if (!ok || !keep_alive) break;
  }
  beast::error_code ignored;
  if (!state.stopping) {
    // What the client still sends is read and dropped for a moment: closing
    // with unread bytes would reset the connection before it reads our answer.
    connection->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // Set once before the loop, so the one second is for all the draining together and not for
    // each read; the byte limit of kMaxDrain stops a fast sender earlier.
    connection->stream.expires_after(std::chrono::seconds(1));
    std::array<char, 4096> sink;
    for (std::size_t drained = 0; drained < kMaxDrain;) {
      auto [error, bytes] = co_await connection->stream.async_read_some(asio::buffer(sink), kTuple);
      if (error) break;
      drained += bytes;
    }
  }
  connection->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  connection->stream.socket().close(ignored);
  state.remove_connection(id);
}

asio::awaitable<void> accept_loop(State::LiveTask task) {
  State& state = *task.state;
  while (!state.stopping) {
    // The new socket gets a strand of its own: the work of one connection stays in sequence while
    // different connections can run in parallel.
    auto [error, socket] = co_await state.acceptor.async_accept(asio::make_strand(state.executor), kTuple);
    // Tested before the error, because closing the acceptor in begin_stop ends this wait with one,
    // and a wanted stop should not be logged as a failure.
    if (state.stopping) break;
    if (error == asio::error::connection_aborted || error == asio::error::no_descriptors ||
        error == asio::error::no_buffer_space) {
      // A client that gave up, or a full descriptor table: the next one may fit.
      asio::steady_timer pause(state.acceptor.get_executor(), std::chrono::milliseconds(50));
      co_await pause.async_wait(kTuple);
      continue;
    }
    if (error) {
      log()->warn("MCP HTTP server stopped with an error: {}", error.message());
      break;
    }
    // Fetched beforehand, since the socket is moved in the argument list below and the order in
    // which arguments are evaluated is not fixed.
    auto executor = socket.get_executor();
    asio::co_spawn(executor, serve_connection(state.count_task(), std::move(socket)), asio::detached);
  }
}

// Drops the sessions nobody used for a while, also when no new one comes.
asio::awaitable<void> expire_loop(State::LiveTask task) {
  State& state = *task.state;
  // Used as a sleep that can be cut short: nothing is pushed into this box, so take() lasts the
  // full period unless close_all() closes it.
  auto box = state.boxes->open(1);
  // With session_idle at 10 seconds the check runs every 10 seconds, with one hour every minute.
  auto period = std::min<Clock::duration>(state.limits.session_idle, std::chrono::minutes(1));
  while (!state.stopping) {
    auto taken = co_await box->take(period);
    if (taken.closed) break;
    state.expire_idle_sessions();
  }
}

// Stops accepting, ends every session and stream, and closes the connections
// that wait for a request; busy ones finish what they are writing.
void begin_stop(State& state) {
  // Both stop() and the destructor come here; the exchange lets one caller through. The flag is
  // raised before anything is closed, as the other tasks test it to know that nothing new may be
  // opened.
  if (state.stopping.exchange(true)) return;
  asio::post(state.acceptor.get_executor(), [self = state.shared_from_this()] {
    beast::error_code ignored;
    self->acceptor.close(ignored);
  });
  std::vector<std::shared_ptr<HttpSession>> sessions;
  {
    std::lock_guard lock(state.mutex);
    // Moved out so that they can be closed without the lock; whatever a cancelled call does in
    // response then cannot run into a held table mutex.
    for (auto& [id, session] : state.sessions) sessions.push_back(std::move(session));
    state.sessions.clear();
  }
  for (auto& session : sessions) session->close();
  state.boxes->close_all();
  state.close_connections(false);
}

}  // namespace

McpHandle::McpHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
McpHandle::McpHandle(McpHandle&&) noexcept = default;
McpHandle& McpHandle::operator=(McpHandle&&) noexcept = default;
// A handle dropped without stop() still stops the server, without waiting.
McpHandle::~McpHandle() {
  if (state_) begin_stop(*state_);
}

// The handle has no state after it was moved from or after stop() has run; neither this nor
// session_count() may be called then.
const SocketAddress& McpHandle::addr() const { return state_->addr; }

std::size_t McpHandle::session_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->sessions.size();
}

core::Result<McpHandle, std::string> McpHandle::start(asio::any_io_executor executor,
                                                      const McpHttpOptions& options,
                                                      HandlerFactory handlers, ServerInfo info,
                                                      HttpLimits limits) {
  // A token of nothing but white space is refused as well, before any socket is opened.
  if (core::text::trim_white_space(options.token).empty()) return core::fail(std::string(kTokenRequired));
  auto address = bind_address(options.host, options.port);
  if (!address) return core::fail(address.error());

  auto strand = asio::make_strand(executor);
  tcp::acceptor acceptor(strand);
  beast::error_code error;
  const tcp::endpoint endpoint(asio::ip::make_address(address->ip), options.port);
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
  // Keeps a server bound to :: from also taking IPv4 connections, so it listens just where its
  // address says. The option has to be set before bind.
  if (!error && address->is_v6) acceptor.set_option(asio::ip::v6_only(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    return core::fail("cannot listen on " + address->ip + ":" + std::to_string(options.port) + ": " +
                      error.message() + ". Is the port already in use? Pick another port.");
  }
  // Read back from the socket because port 0 lets the system choose; addr() then tells the real
  // port.
  auto local = acceptor.local_endpoint(error);
  if (error) return core::fail(error.message());

  auto state = std::make_shared<State>(executor, std::move(acceptor));
  state->addr = SocketAddress{local.address().to_string(), local.port(), local.address().is_v6()};
  state->loopback = is_loopback(state->addr);
  state->token = options.token;
  state->current_token = options.current_token;
  state->handlers = std::move(handlers);
  state->info = std::move(info);
  state->limits = std::move(limits);
  // One server object for all session-less requests, made at the start, so its calls can overlap
  // for different clients.
  state->sessionless = state->handlers();
  state->sessionless_methods = state->sessionless->methods();
  if (!state->loopback) {
    log()->warn("MCP server bound to non-loopback address {}: protected by the bearer token only",
                socket_address_text(state->addr));
  }
  // Spawned after all the fields are filled, because the tasks read them without a lock. The
  // accept loop runs on the acceptor's strand, where begin_stop also closes the acceptor.
  asio::co_spawn(strand, accept_loop(state->count_task()), asio::detached);
  asio::co_spawn(strand, expire_loop(state->count_task()), asio::detached);
  return McpHandle(std::move(state));
}

asio::awaitable<void> McpHandle::stop() {
  // Leaves the handle empty, so its destructor has nothing more to stop.
  auto state = std::move(state_);
  if (!state || state->stopping) co_return;
  const auto deadline = Clock::now() + kStopWait;
  begin_stop(*state);
  auto wait_until = [&](Clock::time_point until) -> asio::awaitable<void> {
    while (state->live.load() > 0) {
      // Drawn before the count is read again, so that the last task ending between the test and
      // the wait is not missed.
      auto ticket = state->live_changed.ticket();
      if (state->live.load() == 0) break;
      auto now = Clock::now();
      if (now >= until) break;
      co_await state->live_changed.wait_for(ticket, until - now);
    }
  };
  co_await wait_until(deadline);
  if (state->live.load() > 0) {
    // Connections still busy after the grace period are dropped.
    state->close_connections(true);
    // Three seconds of grace and two more here limit the whole wait to about five. A task that is
    // still not done keeps the state alive by itself after this returns.
    co_await wait_until(Clock::now() + std::chrono::seconds(2));
  }
}

}  // namespace quarnel::mcp
