#include "mcp/server/stdio_transport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

class FakeHandler : public SessionHandler {
 public:
  std::set<std::string, std::less<>> methods() const override {
    return {"tools/list", "wait", "boom", "notify"};
  }
  Awaitable<CallResult> call(Message request, CallContext context) override {
    if (request.method == "wait") {
      co_await context.cancel->wait();
      co_return json::Value(json::Object{});
    }
    if (request.method == "boom") throw std::runtime_error("boom");
    if (request.method == "notify") {
      context.notify(notification_message("notifications/resources/list_changed"));
    }
    co_return json::Value(json::Object{{"revision", json::Value(revision_name(context.revision))}});
  }
  void notified(const Message& notification, const CallContext&) override {
    notifications.push_back(notification.method);
  }
  std::vector<std::string> notifications;
};

struct Run {
  bool ok = false;
  std::vector<std::string> lines;  // sorted: calls answer in any order
};

// Serves `input` (then end of input) and collects every output line.
Run serve(FakeHandler& handler, const std::string& input, std::size_t max_line) {
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  std::thread feeder([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      auto n = ::write(in[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(in[1]);
  });
  std::string output;
  std::thread drainer([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  });

  boost::asio::io_context context;
  auto work = boost::asio::make_work_guard(context);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&] { context.run(); });

  Run run;
  run.ok = serve_stdio(handler, quarnel_server_info(), context.get_executor(),
                       {in[0], out[1], max_line});
  ::close(out[1]);
  work.reset();
  for (auto& t : threads) t.join();
  feeder.join();
  drainer.join();
  ::close(in[0]);
  ::close(out[0]);

  std::size_t start = 0;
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
  auto run = serve(handler, input, 120);
  ASSERT_TRUE(run.ok);

  ASSERT_FALSE(run.lines.empty());
  // The initialize answer holds the instructions; the rest are short.
  auto initialize = std::find_if(run.lines.begin(), run.lines.end(), [](const std::string& line) {
    return line.starts_with(R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2025-03-26",)");
  });
  ASSERT_NE(initialize, run.lines.end());
  run.lines.erase(initialize);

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
  std::sort(expected.begin(), expected.end());
  // The parse error's text names the reader's position; compare its start.
  auto parse_error = std::find_if(run.lines.begin(), run.lines.end(), [](const std::string& line) {
    return line.starts_with(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )");
  });
  ASSERT_NE(parse_error, run.lines.end());
  run.lines.erase(parse_error);
  EXPECT_EQ(run.lines, expected);
  EXPECT_EQ(handler.notifications, (std::vector<std::string>{"notifications/initialized", "n", "n"}));
}

TEST(StdioTransport, EndOfInputAloneEndsTheSession) {
  FakeHandler handler;
  auto run = serve(handler, "", kMaxStdioLine);
  EXPECT_TRUE(run.ok);
  EXPECT_TRUE(run.lines.empty());
}

}  // namespace
}  // namespace quarnel::mcp
