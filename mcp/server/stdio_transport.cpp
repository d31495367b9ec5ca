#include "mcp/server/stdio_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>

#include "core/json/json.h"
#include "mcp/server/session.h"

namespace quarnel::mcp {
namespace asio = boost::asio;
namespace json = core::json;
namespace {

// Lines go out from a thread of their own, so that a client slow to read
// never holds up the runtime's threads.
class Output {
 public:
  explicit Output(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~Output() { close(); }

  // False once writing has failed.
  bool push(std::string line) {
    std::lock_guard lock(mutex_);
    if (failed_ || closed_) return false;
    line += '\n';
    queued_bytes_ += line.size();
    queue_.push_back(std::move(line));
    ready_.notify_one();
    return true;
  }

  // Blocks the reader while more than `limit` bytes wait to be written.
  void wait_below(std::size_t limit) {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [&] { return queued_bytes_ <= limit || failed_ || closed_; });
  }

  // Writes what is queued, then stops; true when everything was written.
  bool close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      ready_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return !failed_;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      ready_.wait(lock, [this] { return !queue_.empty() || closed_; });
      if (queue_.empty()) return;
      std::string line = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      bool written = write_all(line);
      lock.lock();
      queued_bytes_ -= line.size();
      if (!written) {
        failed_ = true;
        queue_.clear();
        queued_bytes_ = 0;
      }
      drained_.notify_all();
    }
  }

  bool write_all(std::string_view bytes) const {
    while (!bytes.empty()) {
      auto n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable drained_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  bool closed_ = false;
  bool failed_ = false;
  std::thread thread_;
};

// The answers of one batch, sent together in one array once every entry is
// settled; a batch of notifications only is answered with nothing.
class BatchAnswers {
 public:
  BatchAnswers(std::shared_ptr<Output> output, std::size_t entries)
      : output_(std::move(output)), pending_(entries) {}

  void settle(std::optional<json::Value> answer) {
    std::lock_guard lock(mutex_);
    if (answer) answers_.push_back(std::move(*answer));
    if (--pending_ == 0 && !answers_.empty()) {
      output_->push(json::serialize(json::Value(std::move(answers_))));
    }
  }

 private:
  std::shared_ptr<Output> output_;
  std::mutex mutex_;
  json::Array answers_;
  std::size_t pending_;
};

// The calls running now, by request id, and a wait for all of them to end.
// A call the client cancelled gets no answer; one cancelled because the
// input ended still answers what it has.
class InFlight {
 public:
  // False when a call with this id is already running.
  bool add(const std::string& key, std::shared_ptr<CancelSignal> signal) {
    std::lock_guard lock(mutex_);
    if (!calls_.emplace(key, Call{std::move(signal), false}).second) return false;
    ++running_;
    return true;
  }
  // The call has its answer: whether the client cancelled it. The session
  // still waits for the call until done().
  bool finish(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(key);
    if (it == calls_.end()) return false;
    bool by_client = it->second.by_client;
    calls_.erase(it);
    return by_client;
  }
  void done() {
    std::lock_guard lock(mutex_);
    --running_;
    idle_.notify_all();
  }
  void wait_below(std::size_t limit) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return running_ < limit; });
  }
  void cancel_by_client(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (auto it = calls_.find(key); it != calls_.end()) {
      it->second.by_client = true;
      it->second.signal->cancel();
    }
  }
  void cancel_all_and_wait() {
    std::unique_lock lock(mutex_);
    for (auto& [key, call] : calls_) call.signal->cancel();
    idle_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  struct Call {
    std::shared_ptr<CancelSignal> signal;
    bool by_client;
  };
  std::mutex mutex_;
  std::condition_variable idle_;
  std::map<std::string, Call> calls_;
  std::size_t running_ = 0;
};

// Wakes the reader, blocked on its input, when a call ends the session.
class SessionEnd {
 public:
  SessionEnd() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  }
  ~SessionEnd() {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  void end() {
    ended_.store(true, std::memory_order_release);
    if (fds_[1] >= 0) {
      const char byte = 1;
      (void)!::write(fds_[1], &byte, 1);
    }
  }
  bool ended() const { return ended_.load(std::memory_order_acquire); }
  int wake_fd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
  std::atomic<bool> ended_{false};
};

struct Shared {
  std::shared_ptr<Output> output;
  InFlight in_flight;
  SessionEnd end;
};

// Waits until `fd` can be read or the session is ended; false for the end.
bool wait_for_input(int fd, const SessionEnd& end) {
  if (end.ended()) return false;
  if (end.wake_fd() < 0) return true;
  pollfd fds[2] = {{fd, POLLIN, 0}, {end.wake_fd(), POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return true;  // the read then tells what is wrong
  }
  return !end.ended();
}

void deliver(Shared& shared, const std::shared_ptr<BatchAnswers>& batch,
             std::optional<json::Value> answer) {
  if (batch) {
    batch->settle(std::move(answer));
  } else if (answer) {
    shared.output->push(json::serialize(*answer));
  }
}

// `shared` is held by every call, so that the last call's unlock never
// touches a table the session already dropped.
Awaitable<void> run_call(SessionHandler& handler, const ServerInfo& info, std::shared_ptr<Shared> shared,
                         std::shared_ptr<BatchAnswers> batch, Message request,
                         CallContext context, std::string key) {
  json::Value id = request.id;
  const std::string method = request.method;
  const Revision revision = context.revision;
  std::optional<json::Value> answer;
  try {
    auto result = co_await handler.call(std::move(request), context);
    answer = result ? result_answer(id, revision_result(info, revision, method, std::move(*result)))
                    : error_answer(id, result.error());
  } catch (const std::exception&) {
    answer = error_answer(id, {rpc_code::internal_error, "Internal error", std::nullopt});
  }
  // The answer is queued before done(), so that the session's end waits for it.
  if (shared->in_flight.finish(key)) answer.reset();
  deliver(*shared, batch, std::move(answer));
  shared->in_flight.done();
}

// Ends the session once `end` is set; ends by itself when `finished` is.
Awaitable<void> end_when_set(std::shared_ptr<CancelSignal> end, std::shared_ptr<CancelSignal> finished,
                             std::shared_ptr<Shared> shared) {
  using namespace asio::experimental::awaitable_operators;
  co_await (end->wait() || finished->wait());
  if (end->cancelled()) shared->end.end();
}

// Sets `finished` however serve_stdio returns.
struct FinishedOnReturn {
  std::shared_ptr<CancelSignal> finished;
  ~FinishedOnReturn() { finished->cancel(); }
};

}  // namespace

StdioEnd serve_stdio(SessionHandler& handler, const ServerInfo& info, asio::any_io_executor executor,
                 const StdioOptions& options) {
  Session session(info, handler.methods());
  auto owned = std::make_shared<Shared>();
  owned->output = std::make_shared<Output>(options.output_fd);
  Shared& shared = *owned;
  auto output = shared.output;
  const FinishedOnReturn on_return{std::make_shared<CancelSignal>()};
  if (options.end) {
    asio::co_spawn(asio::make_strand(executor), end_when_set(options.end, on_return.finished, owned),
                   asio::detached);
  }
  auto context_for = [&](const Step& step) {
    CallContext context;
    context.revision = step.revision;
    context.id = step.message.id;
    context.client_capabilities = step.client_capabilities;
    context.cancel = std::make_shared<CancelSignal>();
    context.notify = [output](json::Value notification) {
      return output->push(json::serialize(notification));
    };
    context.end_session = [owned] { owned->end.end(); };
    return context;
  };

  bool initialised = false;
  auto handle_line = [&](const FramedLine& line) {
    if (line.too_long) {
      output->push(json::serialize(error_answer(
          {}, {rpc_code::invalid_request, too_long_message(options.max_line), std::nullopt})));
      return;
    }
    auto received = session.receive(line.text);
    for (const auto& step : received.steps) {
      // A revision without `initialize` starts with its first request.
      if (step.kind == StepKind::call && !opens_with_initialize(step.revision)) initialised = true;
    }
    auto batch = received.batch && !received.steps.empty()
                     ? std::make_shared<BatchAnswers>(output, received.steps.size())
                     : nullptr;
    for (auto& step : received.steps) {
      switch (step.kind) {
        case StepKind::answer:
          deliver(shared, batch, std::move(step.answer));
          break;
        case StepKind::notification:
          handler.notified(step.message, context_for(step));
          deliver(shared, batch, std::nullopt);
          break;
        case StepKind::cancel:
          shared.in_flight.cancel_by_client(request_id_key(step.message.id));
          deliver(shared, batch, std::nullopt);
          break;
        case StepKind::call: {
          auto context = context_for(step);
          auto key = request_id_key(step.message.id);
          if (!shared.in_flight.add(key, context.cancel)) {
            deliver(shared, batch,
                    error_answer(step.message.id,
                                 {rpc_code::invalid_request,
                                  invalid_request_message("request id already in use"),
                                  std::nullopt}));
            break;
          }
          asio::co_spawn(asio::make_strand(executor),
                         run_call(handler, info, owned, batch, std::move(step.message),
                                  std::move(context), std::move(key)),
                         asio::detached);
          break;
        }
      }
    }
  };

  LineFramer framer(options.max_line);
  std::vector<char> buffer(64 * 1024);
  while (wait_for_input(options.input_fd, shared.end)) {
    auto n = ::read(options.input_fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    framer.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    while (auto line = framer.next()) {
      // A client that stops reading its answers stops being read.
      output->wait_below(options.max_queued_output);
      shared.in_flight.wait_below(options.max_in_flight);
      if (shared.end.ended()) break;
      handle_line(*line);
    }
  }
  if (!shared.end.ended()) {
    while (auto line = framer.finish()) handle_line(*line);
  }

  shared.in_flight.cancel_all_and_wait();
  if (session.negotiated()) initialised = true;
  if (!output->close()) return StdioEnd::output_failed;
  if (shared.end.ended()) return StdioEnd::ended_by_server;
  return initialised ? StdioEnd::ended : StdioEnd::not_initialised;
}

}  // namespace quarnel::mcp
