#include "render/cdp_connection.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <unordered_map>

#include "core/async/wait_list.h"
#include "core/json/json.h"

extern char** environ;

namespace asio = boost::asio;
namespace json = quarnel::core::json;

namespace quarnel::render {

namespace {

struct Pending {
  core::async::WaitList waits;
  std::optional<CdpResult> result;  // under waits.mutex()
};

void complete(const std::shared_ptr<Pending>& pending, CdpResult result) {
  std::lock_guard lock(pending->waits.mutex());
  if (pending->result) return;
  pending->result.emplace(std::move(result));
  pending->waits.wake_all_locked();
}

std::string system_text(int error) {
  return std::strerror(error);
}

// A descriptor number of at least 10, so that moving it to 3 or 4 in the
// child never overwrites the other one.
int high_descriptor(int fd) {
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return moved;
}

}  // namespace

struct CdpConnection::Impl {
  Impl(asio::any_io_executor executor, std::chrono::milliseconds timeout)
      : strand(asio::make_strand(executor)), in(strand), out(strand), command_timeout(timeout) {}

  asio::strand<asio::any_io_executor> strand;
  asio::posix::stream_descriptor in;   // answers and events from the browser
  asio::posix::stream_descriptor out;  // commands to the browser
  std::chrono::milliseconds command_timeout;
  std::filesystem::path error_log;

  std::mutex write_mutex;
  std::deque<std::string> outgoing;
  std::string current;
  bool writing = false;
  bool write_closed = false;

  std::mutex pending_mutex;
  std::unordered_map<std::uint64_t, std::shared_ptr<Pending>> pending;
  bool closed = false;
  std::atomic<std::uint64_t> next_id{1};

  std::mutex handler_mutex;
  std::unordered_map<std::string, std::shared_ptr<EventHandler>> handlers;
  std::vector<std::function<void()>> finished_callbacks;

  std::atomic<bool> reaped{false};

  // Under write_mutex: queues one message and starts a write when none runs.
  void enqueue_locked(std::string text, const std::shared_ptr<CdpConnection>& self) {
    outgoing.push_back(std::move(text));
    if (writing) return;
    writing = true;
    asio::post(strand, [self] {
      std::lock_guard lock(self->impl_->write_mutex);
      self->impl_->start_write_locked(self);
    });
  }

  // Under write_mutex.
  void start_write_locked(std::shared_ptr<CdpConnection> self) {
    current.clear();
    for (std::string& message : outgoing) current += message;
    outgoing.clear();
    asio::async_write(out, asio::buffer(current), [self](boost::system::error_code ec, std::size_t) {
      Impl& impl = *self->impl_;
      std::lock_guard lock(impl.write_mutex);
      if (ec) {
        impl.write_closed = true;
        impl.writing = false;
        impl.outgoing.clear();
        return;
      }
      if (impl.outgoing.empty()) {
        impl.writing = false;
        return;
      }
      impl.start_write_locked(self);
    });
  }
};

CdpConnection::CdpConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CdpConnection::~CdpConnection() {
  // A browser nobody closed properly must not outlive its connection.
  kill();
}

core::Result<std::shared_ptr<CdpConnection>, std::string> CdpConnection::start(
    asio::any_io_executor executor, Process process, std::chrono::milliseconds command_timeout) {
  // A write to a pipe whose reader died must fail, not end the program.
  static std::once_flag ignore_sigpipe;
  std::call_once(ignore_sigpipe, [] { ::signal(SIGPIPE, SIG_IGN); });

  int commands[2];
  int answers[2];
  if (::pipe2(commands, O_CLOEXEC) != 0) return core::fail("pipe: " + system_text(errno));
  if (::pipe2(answers, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(commands[0]);
    ::close(commands[1]);
    return core::fail("pipe: " + system_text(error));
  }
  const int child_in = high_descriptor(commands[0]);
  const int child_out = high_descriptor(answers[1]);
  const int parent_out = commands[1];
  const int parent_in = answers[0];
  auto close_all = [&] {
    for (int fd : {child_in, child_out, parent_out, parent_in}) {
      if (fd >= 0) ::close(fd);
    }
  };
  if (child_in < 0 || child_out < 0) {
    close_all();
    return core::fail("pipe: " + system_text(errno));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, process.error_log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, child_in, 3);
  posix_spawn_file_actions_adddup2(&actions, child_out, 4);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_text;
  argv_text.push_back(process.executable.string());
  for (std::string& a : process.arguments) argv_text.push_back(std::move(a));
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, argv_text[0].c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(child_in);
  ::close(child_out);
  if (spawned != 0) {
    ::close(parent_in);
    ::close(parent_out);
    return core::fail(argv_text[0] + ": " + system_text(spawned));
  }

  auto impl = std::make_unique<Impl>(std::move(executor), command_timeout);
  impl->error_log = process.error_log;
  boost::system::error_code ec;
  impl->in.assign(parent_in, ec);
  impl->out.assign(parent_out, ec);
  impl->in.non_blocking(true, ec);
  impl->out.non_blocking(true, ec);
  std::shared_ptr<CdpConnection> connection(new CdpConnection(std::move(impl)));
  connection->pid_ = pid;
  asio::co_spawn(connection->impl_->strand, connection->run(), asio::detached);
  return connection;
}

asio::awaitable<void> CdpConnection::run() {
  auto self = shared_from_this();
  Impl& impl = *impl_;
  std::string buffer;
  std::size_t scanned = 0;
  std::vector<char> chunk(1 << 16);
  int errors_in_a_row = 0;
  bool stop = false;
  while (!stop) {
    boost::system::error_code ec;
    const std::size_t n = co_await impl.in.async_read_some(
        asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) break;
    buffer.append(chunk.data(), n);
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = buffer.find('\0', scanned);
      if (end == std::string::npos) {
        scanned = buffer.size();
        break;
      }
      const std::string_view message(buffer.data() + start, end - start);
      start = end + 1;
      scanned = start;

      auto parsed = json::parse(message);
      if (!parsed || !parsed->is_object()) {
        if (++errors_in_a_row > 100) {
          stop = true;
          break;
        }
        continue;
      }
      errors_in_a_row = 0;
      const json::Object& object = parsed->as_object();
      if (const json::Value* id = object.find("id"); id && id->kind() == json::Value::Kind::unsigned_integer) {
        std::shared_ptr<Pending> pending;
        {
          std::lock_guard lock(impl.pending_mutex);
          auto it = impl.pending.find(id->as_unsigned());
          if (it != impl.pending.end()) {
            pending = std::move(it->second);
            impl.pending.erase(it);
          }
        }
        if (!pending) continue;
        if (const json::Value* error = object.find("error")) {
          std::string text = "unknown protocol error";
          if (error->is_object()) {
            if (const json::Value* m = error->as_object().find("message"); m && m->is_string()) text = m->as_string();
            if (const json::Value* d = error->as_object().find("data"); d && d->is_string()) text += " (" + d->as_string() + ")";
          }
          complete(pending, core::fail(CdpError{std::move(text), false}));
        } else {
          const json::Value* result = object.find("result");
          complete(pending, result ? *result : json::Value(json::Object{}));
        }
        continue;
      }
      const json::Value* method = object.find("method");
      if (!method || !method->is_string()) continue;
      std::string session;
      if (const json::Value* s = object.find("sessionId"); s && s->is_string()) session = s->as_string();
      std::shared_ptr<EventHandler> handler;
      {
        std::lock_guard lock(impl.handler_mutex);
        if (auto it = impl.handlers.find(session); it != impl.handlers.end()) handler = it->second;
      }
      if (!handler) continue;
      static const json::Value kNoParams{json::Object{}};
      const json::Value* params = object.find("params");
      (*handler)(method->as_string(), params ? *params : kNoParams);
    }
    buffer.erase(0, start);
    scanned -= start;
  }

  std::unordered_map<std::uint64_t, std::shared_ptr<Pending>> waiting;
  {
    std::lock_guard lock(impl.pending_mutex);
    impl.closed = true;
    waiting.swap(impl.pending);
  }
  for (auto& [id, pending] : waiting) complete(pending, core::fail(CdpError{std::string(kConnectionClosed), false}));
  finished_.store(true);
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(impl.handler_mutex);
    callbacks.swap(impl.finished_callbacks);
    impl.handlers.clear();
  }
  for (auto& callback : callbacks) callback();
}

namespace {

std::string command_text(std::uint64_t id, std::string_view method, json::Object params,
                         std::string_view session) {
  json::Object message;
  message.insert_or_assign("id", json::Value(id));
  message.insert_or_assign("method", json::Value(method));
  if (!session.empty()) message.insert_or_assign("sessionId", json::Value(session));
  message.insert_or_assign("params", json::Value(std::move(params)));
  std::string text = json::serialize(json::Value(std::move(message)));
  text.push_back('\0');
  return text;
}

}  // namespace

void CdpConnection::send(std::string_view method, json::Object params, std::string_view session) {
  Impl& impl = *impl_;
  std::string text = command_text(impl.next_id.fetch_add(1), method, std::move(params), session);
  std::lock_guard lock(impl.write_mutex);
  if (impl.write_closed) return;
  impl.enqueue_locked(std::move(text), shared_from_this());
}

namespace {

struct CallState {
  std::shared_ptr<Pending> pending;
  std::uint64_t id = 0;
  std::weak_ptr<CdpConnection> connection;
  bool closed = false;  // the connection was gone before the command was sent
};

}  // namespace

CdpConnection::PendingCall CdpConnection::begin(std::string_view method, json::Object params,
                                                std::string_view session,
                                                std::optional<std::chrono::milliseconds> timeout) {
  Impl& impl = *impl_;
  auto state = std::make_shared<CallState>();
  state->pending = std::make_shared<Pending>();
  state->id = impl.next_id.fetch_add(1);
  state->connection = weak_from_this();
  PendingCall call{state, std::string(method),
                   core::async::Clock::now() + timeout.value_or(impl.command_timeout)};
  {
    std::lock_guard lock(impl.pending_mutex);
    if (impl.closed) {
      state->closed = true;
      return call;
    }
    impl.pending.emplace(state->id, state->pending);
  }
  std::string text = command_text(state->id, method, std::move(params), session);
  std::lock_guard lock(impl.write_mutex);
  if (impl.write_closed) {
    std::lock_guard plock(impl.pending_mutex);
    impl.pending.erase(state->id);
    state->closed = true;
    return call;
  }
  impl.enqueue_locked(std::move(text), shared_from_this());
  return call;
}

asio::awaitable<CdpResult> CdpConnection::finish(PendingCall call) {
  auto state = std::static_pointer_cast<CallState>(call.state);
  if (state->closed) co_return core::fail(CdpError{std::string(kConnectionClosed), false});
  // Whatever ends the wait (an answer, the time limit, a cancelled caller),
  // the command's entry goes.
  struct Forget {
    CdpConnection& connection;
    std::uint64_t id;
    ~Forget() {
      std::lock_guard lock(connection.impl_->pending_mutex);
      connection.impl_->pending.erase(id);
    }
  } forget{*this, state->id};
  const std::shared_ptr<Pending>& pending = state->pending;
  (void)co_await pending->waits.wait([&pending] { return pending->result.has_value(); }, call.deadline);
  std::lock_guard lock(pending->waits.mutex());
  if (pending->result) co_return std::move(*pending->result);
  co_return core::fail(CdpError{call.method + " timed out", true});
}

asio::awaitable<CdpResult> CdpConnection::call(std::string_view method, json::Object params,
                                               std::string_view session,
                                               std::optional<std::chrono::milliseconds> timeout) {
  PendingCall pending = begin(method, std::move(params), session, timeout);
  co_return co_await finish(std::move(pending));
}

void CdpConnection::set_handler(const std::string& session, EventHandler handler) {
  std::lock_guard lock(impl_->handler_mutex);
  impl_->handlers[session] = std::make_shared<EventHandler>(std::move(handler));
}

void CdpConnection::remove_handler(const std::string& session) {
  std::lock_guard lock(impl_->handler_mutex);
  impl_->handlers.erase(session);
}

void CdpConnection::on_finished(std::function<void()> callback) {
  {
    std::lock_guard lock(impl_->handler_mutex);
    if (!finished_.load()) {
      impl_->finished_callbacks.push_back(std::move(callback));
      return;
    }
  }
  callback();
}

asio::awaitable<bool> CdpConnection::wait_for_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    if (impl_->reaped.load()) co_return true;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno == ECHILD)) {
      impl_->reaped.store(true);
      co_return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) co_return false;
    timer.expires_after(std::chrono::milliseconds(20));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

void CdpConnection::kill() {
  if (pid_ <= 0 || impl_->reaped.exchange(true)) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

void CdpConnection::abort() {
  asio::post(impl_->strand, [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->impl_->in.close(ignored);
    self->impl_->out.close(ignored);
  });
}

std::string CdpConnection::error_log_tail() const {
  std::ifstream in(impl_->error_log, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > 1500) text = text.substr(text.size() - 1500);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace quarnel::render
