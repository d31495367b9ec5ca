#include "cli/commands/mcp_command.h"

#include <sstream>

#include <gtest/gtest.h>

#include "cli/testing/cli_run.h"
#include "core/json/json.h"

namespace quarnel::cli {
namespace {
namespace json = core::json;
using testing::DataDir;

std::vector<json::Value> lines_of(const std::string& out) {
  std::vector<json::Value> messages;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    auto message = json::parse(line);
    EXPECT_TRUE(message) << "not a JSON-RPC line: " << line;
    if (message) messages.push_back(std::move(*message));
  }
  return messages;
}

// A whole session through a pipe: standard output carries the answers and
// nothing else, and the end of input ends the program with 0.
TEST(McpCommand, OneSessionOverStandardInputAndOutput) {
  const DataDir data;
  const std::string script =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}}
{"jsonrpc":"2.0","method":"notifications/initialized"}
{"jsonrpc":"2.0","id":2,"method":"tools/list"}
{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"nope"}}
{"jsonrpc":"2.0","id":4,"method":"resources/list"}
not json
)";
  const auto run = testing::run_cli(
      {"-c", "printf '%s' \"$2\" | \"$0\" --data-dir \"$1\" mcp", QUARNEL_CLI_PATH, data.dir.path().string(), script},
      {}, "/bin/bash");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const auto messages = lines_of(run.out);
  ASSERT_EQ(messages.size(), 5u) << run.out;
  std::map<std::string, json::Value> by_id;
  for (const auto& m : messages) by_id[json::serialize(*m.as_object().find("id"))] = m;
  EXPECT_EQ(by_id["1"].as_object().find("result")->as_object().find("protocolVersion")->as_string(), "2025-06-18");
  EXPECT_EQ(by_id["2"].as_object().find("result")->as_object().find("tools")->as_array().size(), 44u);
  EXPECT_EQ(json::serialize(*by_id["3"].as_object().find("error")), R"({"code":-32602,"message":"tool not found"})");
  EXPECT_EQ(json::serialize(*by_id["4"].as_object().find("result")), R"({"resources":[]})");
  EXPECT_EQ(by_id["null"].as_object().find("error")->as_object().find("code")->as_signed(), -32700);
}

}  // namespace
}  // namespace quarnel::cli
