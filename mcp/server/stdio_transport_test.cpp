/*
 * Runs serve_stdio end to end over real pipes, against a scripted handler whose method names
 * choose the behaviour to test. The client's lines go into one pipe, the session reads them on the
 * thread that called serve_stdio, two io_context threads run the calls, and the answers are read
 * back from the other pipe. The write end of the output pipe is closed once serve_stdio has
 * returned, because whoever reads the answers stops at end of file and can't be joined sooner.
 * Expected answers are compared as whole JSON lines, so a change in key order or wording shows up
 * here.
 */
#include "mcp/server/stdio_transport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/json/json.h"

namespace quarnel::mcp {
namespace {

namespace json = core::json;

// Calls run on the io_context threads, while notified() runs on the thread that reads the input.
// That is why `calls` is atomic, and why `notifications` needs no lock as long as a test looks at
// it after serve_stdio has returned.
class FakeHandler : public SessionHandler {
 public:
  // A method outside this set never reaches call(): "nope" is answered with -32601, where call()
  // would have returned a revision.
  std::set<std::string, std::less<>> methods() const override {
    return {"tools/list", "wait", "boom", "notify", "big", "end"};
  }
  Awaitable<CallResult> call(Message request, CallContext context) override {
    ++calls;
    // Over 4 KiB per answer, so that a few unread answers are enough to fill a small output queue.
    if (request.method == "big") co_return json::Value(json::Object{{"pad", json::Value(std::string(4096, 'x'))}});
    if (request.method == "wait") {
      // Ends no sooner than its cancel signal fires, which lets a test hold a call in flight for
      // as long as it needs.
      co_await context.cancel->wait();
      co_return json::Value(json::Object{});
    }
    // The text thrown here stays inside the server: run_call catches it and answers -32603 with
    // "Internal error".
    if (request.method == "boom") throw std::runtime_error("boom");
    if (request.method == "end") {
      // The session is ended before the call has its answer. The answer still goes out, since
      // serve_stdio waits for running calls and then closes the output, which writes what is
      // queued.
      context.end_session();
      co_return core::fail(RpcError{rpc_code::internal_error, "switched off", std::nullopt});
    }
    if (request.method == "notify") {
      // Goes into the same output queue as the answer, ahead of it.
      context.notify(notification_message("notifications/resources/list_changed"));
    }
    // Echoes the revision, so the answer shows which one the session passed on in the context.
    co_return json::Value(json::Object{{"revision", json::Value(revision_name(context.revision))}});
  }
  void notified(const Message& notification, const CallContext&) override {
    notifications.push_back(notification.method);
  }
  std::vector<std::string> notifications;
  std::atomic<std::size_t> calls{0};
};

struct Run {
  StdioEnd end = StdioEnd::output_failed;
  std::vector<std::string> lines;  // sorted: calls answer in any order
};

// Serves `input` (then end of input, unless `end_input` is false: the
// input then stays open until the session has ended) and collects every
// output line.
Run serve(FakeHandler& handler, const std::string& input, std::size_t max_line, bool end_input = true) {
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  // A pipe holds a limited number of bytes and serve_stdio occupies the calling thread, so the
  // input is written from a thread of its own. Written up front, an input larger than the pipe
  // would block with nobody reading.
  std::thread feeder([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      auto n = ::write(in[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (end_input) ::close(in[1]);
  });
  std::string output;
  std::thread drainer([&] {
    char buffer[4096];
    // Reading goes on until end of file, which comes when out[1] is closed below; joining this
    // thread before that would hang.
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  });

  boost::asio::io_context context;
  // Keeps run() from returning while no call has been spawned yet.
  auto work = boost::asio::make_work_guard(context);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&] { context.run(); });

  Run run;
  // The braces fill the first three fields of StdioOptions by position: input, output and line
  // cap. The queue and in-flight limits keep their defaults, and no outside end signal is set.
  run.end = serve_stdio(handler, quarnel_server_info(), context.get_executor(),
                       {in[0], out[1], max_line});
  ::close(out[1]);
  work.reset();
  for (auto& t : threads) t.join();
  feeder.join();
  // Kept open until here so that the session can't have ended through end of input; closed after
  // the feeder is joined, as that thread writes to it.
  if (!end_input) ::close(in[1]);
  drainer.join();
  ::close(in[0]);
  ::close(out[0]);

  std::size_t start = 0;
  // Counts on each line ending in a newline, which Output::push appends. For "a\nb\n" the starts
  // are 0, 2 and 4, and 4 is the size, so the loop ends with two lines.
  while (start < output.size()) {
    auto end = output.find('\n', start);
    run.lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  std::sort(run.lines.begin(), run.lines.end());
  return run;
}

TEST(StdioTransport, ServesASessionLineByLineAndGoesOnAfterBadLines) {
  FakeHandler handler;
  // Covers in one session a truncated JSON line, a line above the cap, a CRLF ending, an unknown
  // method, a throwing handler, a mixed batch, a batch of notifications, and a call the client
  // cancels. The last line has no newline and is served when the framer is finished at end of
  // input.
  const std::string input =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})" "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
      "{\"jsonrpc\":\n"
      + std::string(200, 'x') + "\n"
      R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\r\n"
      R"({"jsonrpc":"2.0","id":2,"method":"nope"})" "\n"
      R"({"jsonrpc":"2.0","id":3,"method":"boom"})" "\n"
      R"({"jsonrpc":"2.0","id":4,"method":"notify"})" "\n"
      R"([{"jsonrpc":"2.0","id":5,"method":"ping"},{"jsonrpc":"2.0","method":"n"}])" "\n"
      R"([{"jsonrpc":"2.0","method":"n"}])" "\n"
      R"({"jsonrpc":"2.0","id":6,"method":"wait"})" "\n"
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":6}})" "\n"
      // Still waiting at end of input: cancelled then, and its answer still
      // written (only a call the client cancelled goes unanswered).
      R"({"jsonrpc":"2.0","id":7,"method":"wait"})" "\n"
      R"({"jsonrpc":"2.0","id":8,"method":"ping"})";
  // The cap of 120 lets the initialize line of 88 bytes through and refuses the line of 200 x's.
  auto run = serve(handler, input, 120);
  ASSERT_EQ(run.end, StdioEnd::ended);

  ASSERT_FALSE(run.lines.empty());
  // The initialize answer holds the instructions; the rest are short.
  auto initialize = std::find_if(run.lines.begin(), run.lines.end(), [](const std::string& line) {
    return line.starts_with(R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2025-03-26",)");
  });
  ASSERT_NE(initialize, run.lines.end());
  run.lines.erase(initialize);

  // Id 6 is missing because the client cancelled it, and the batch holding just a notification
  // leaves no line at all. The mixed batch is answered with an array of one, for its ping.
  std::vector<std::string> expected = {
      R"({"jsonrpc":"2.0","id":1,"result":{"revision":"2025-03-26"}})",
      R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})",
      R"({"jsonrpc":"2.0","id":3,"error":{"code":-32603,"message":"Internal error"}})",
      R"({"jsonrpc":"2.0","id":4,"result":{"revision":"2025-03-26"}})",
      R"({"jsonrpc":"2.0","id":7,"result":{}})",
      R"({"jsonrpc":"2.0","id":8,"result":{}})",
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: a message must not be longer than 120 bytes"}})",
      R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})",
      R"([{"jsonrpc":"2.0","id":5,"result":{}}])",
  };
  // Both sides are sorted the same way, so the order in the list above is free; the batch line
  // sorts first, as '[' comes before '{'.
  std::sort(expected.begin(), expected.end());
  // The parse error's text names the reader's position; compare its start.
  auto parse_error = std::find_if(run.lines.begin(), run.lines.end(), [](const std::string& line) {
    return line.starts_with(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )");
  });
  ASSERT_NE(parse_error, run.lines.end());
  run.lines.erase(parse_error);
  EXPECT_EQ(run.lines, expected);
  // The cancellation is absent: it is a step of its own kind and isn't handed to notified().
  EXPECT_EQ(handler.notifications, (std::vector<std::string>{"notifications/initialized", "n", "n"}));
}

// A call that ends the session (the console switched off) ends it with
// its input still open: its answer is written, what follows is not read.
TEST(StdioTransport, ACallThatEndsTheSessionEndsItsReading) {
  FakeHandler handler;
  const std::string input =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})" "\n"
      R"({"jsonrpc":"2.0","id":1,"method":"end"})" "\n";
  // With the input left open, poll has neither data nor end of file to report, so the session
  // returns here because end_session wakes it through its own pipe.
  auto run = serve(handler, input, 4096, false);
  EXPECT_EQ(run.end, StdioEnd::ended_by_server);
  ASSERT_EQ(run.lines.size(), 2u);
  // The lines are sorted, so id 0 comes first and the call's answer second.
  EXPECT_EQ(run.lines[1], R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"switched off"}})");
}

// Ended from outside while the client is idle (the console switched off
// between two calls): the reading stops with the input still open, and a
// call still running is cancelled and answered first.
TEST(StdioTransport, AnIdleSessionEndsWhenItsEndIsSet) {
  FakeHandler handler;
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  const std::string input =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})" "\n"
      R"({"jsonrpc":"2.0","id":1,"method":"wait"})" "\n";
  // Small enough to fit in the empty pipe, so no feeder thread is needed.
  ASSERT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));

  boost::asio::io_context context;
  auto work = boost::asio::make_work_guard(context);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&] { context.run(); });
  StdioOptions options{in[0], out[1], kMaxStdioLine};
  // Shared with the session through the pointer, so cancelling it below reaches the running
  // serve_stdio.
  options.end = std::make_shared<CancelSignal>();
  auto serving = std::async(std::launch::async,
                            [&] { return serve_stdio(handler, quarnel_server_info(), context.get_executor(), options); });
  // Once the initialize answer is out and the call runs, the session idles.
  std::string output;
  char buffer[4096];
  // The first newline must belong to the initialize answer, since the other call has nothing to
  // say until it is cancelled.
  while (output.find('\n') == std::string::npos) {
    auto n = ::read(out[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    output.append(buffer, static_cast<std::size_t>(n));
  }
  while (handler.calls.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  options.end->cancel();
  // A session that fails to end would block serving.get() forever. After ten seconds the failure
  // is recorded and the input closed, which ends the session by the ordinary way.
  if (serving.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the session did not end";
    ::close(in[1]);
    // Marks the descriptor as closed, so the loop at the end doesn't close it twice.
    in[1] = -1;
  }
  EXPECT_EQ(serving.get(), StdioEnd::ended_by_server);
  ::close(out[1]);
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  EXPECT_NE(output.find(R"("id":1,"result")"), std::string::npos) << output;
  work.reset();
  for (auto& t : threads) t.join();
  for (int fd : {in[0], in[1], out[0]}) {
    if (fd >= 0) ::close(fd);
  }
}

TEST(StdioTransport, EndOfInputBeforeAnyInitialisationIsToldApart) {
  struct Case {
    std::string name;
    std::string input;
    StdioEnd end;
  };
  // What counts is a successful opening, not traffic: a request or a refused initialize is
  // answered and still leaves the session uninitialised. A request that names a revision without
  // `initialize` opens the session by itself.
  const std::vector<Case> cases = {
      {"closed at once", "", StdioEnd::not_initialised},
      {"requests but no initialize", R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\nnot json\n",
       StdioEnd::not_initialised},
      {"initialize refused", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})" "\n",
       StdioEnd::not_initialised},
      {"initialised", R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})" "\n",
       StdioEnd::ended},
      {"a revision without initialize",
       R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})" "\n",
       StdioEnd::ended},
  };
  for (const auto& c : cases) {
    FakeHandler handler;
    EXPECT_EQ(serve(handler, c.input, kMaxStdioLine).end, c.end) << c.name;
  }
}

// A client that sends requests but never reads the answers: the transport
// stops reading instead of holding every answer in memory.
TEST(StdioTransport, StopsReadingWhileItsAnswersAreNotRead) {
  FakeHandler handler;
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  std::string input =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})" "\n";
  constexpr int kRequests = 20000;
  // At 40 bytes or more a line this makes over 800 KB of input, far beyond what a pipe takes, so
  // the feeder blocks once the transport stops reading.
  for (int i = 1; i <= kRequests; ++i) input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"big"})" "\n";

  std::mutex mutex;
  std::condition_variable fed_cv;
  bool fed = false;
  std::thread feeder([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      auto n = ::write(in[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(in[1]);
    std::lock_guard lock(mutex);
    fed = true;
    fed_cv.notify_all();
  });
  // Written by the reader thread and read after it is joined, so neither variable needs a lock.
  std::size_t calls_while_unread = 0;
  std::size_t answers = 0;
  std::thread reader([&] {
    {
      // Nobody reads until the whole input is taken, or for a second.
      std::unique_lock lock(mutex);
      // The expected way out is the timeout: `fed` turns true early if the transport swallows the
      // whole input unread.
      fed_cv.wait_for(lock, std::chrono::seconds(1), [&] { return fed; });
      calls_while_unread = handler.calls.load();
    }
    std::string rest;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
      for (ssize_t i = 0; i < n; ++i) answers += buffer[i] == '\n';
    }
  });

  boost::asio::io_context context;
  auto work = boost::asio::make_work_guard(context);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&] { context.run(); });
  StdioOptions options{in[0], out[1], kMaxStdioLine};
  // Each answer is a little over 4096 bytes, so four waiting ones pass 16384 and stop the reading.
  // With four more in flight and about fifteen in a 64 KiB pipe, some 25 calls have run, well
  // below the bound of 100.
  options.max_queued_output = 16 * 1024;
  options.max_in_flight = 4;
  EXPECT_EQ(serve_stdio(handler, quarnel_server_info(), context.get_executor(), options), StdioEnd::ended);
  ::close(out[1]);
  work.reset();
  for (auto& t : threads) t.join();
  feeder.join();
  reader.join();
  ::close(in[0]);
  ::close(out[0]);

  // At most what fills the pipe, the queue's bound and the calls in flight.
  EXPECT_LT(calls_while_unread, 100u);
  // Holding back must not lose anything: each request has its line in the end, plus one for
  // initialize.
  EXPECT_EQ(answers, static_cast<std::size_t>(kRequests) + 1);
}

}  // namespace
}  // namespace quarnel::mcp
