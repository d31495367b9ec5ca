// Test support: one tool call to the window's MCP server over HTTP, as a
// client without a session makes it, and its answer parsed back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/json/json.h"
#include "testing/curl_client.h"

namespace quarnel::app::testing {

// The arguments must already be JSON text, as they are pasted into the body as they are; the tool
// name goes between quotes unescaped. An empty Value comes back if the reply is no JSON object,
// has no result, or holds text that does not parse.
inline core::json::Value call_window_mcp(std::uint16_t port, const std::string& token, const std::string& tool,
                                         const std::string& arguments) {
  quarnel::testing::CurlClient client;
  curl_slist* headers = nullptr;
  const std::string auth = "Authorization: Bearer " + token;
  const std::string name = "Mcp-Name: " + tool;
  for (const std::string& h : {std::string("Content-Type: application/json"),
                               std::string("Accept: application/json, text/event-stream"),
                               std::string("MCP-Protocol-Version: 2026-07-28"),
                               std::string("Mcp-Method: tools/call"), name, auth}) {
    // curl_slist_append copies the string, so the temporaries may go. The list itself is not
    // copied by libcurl and is freed only after the request.
    headers = curl_slist_append(headers, h.c_str());
  }
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" +
                           tool + R"(","arguments":)" + arguments +
                           R"(,"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})";
  // CURLOPT_POSTFIELDS keeps only the pointer, so body has to outlive the request.
  client.set(CURLOPT_HTTPHEADER, headers)
      .set(CURLOPT_POSTFIELDS, body.c_str())
      .set(CURLOPT_TIMEOUT, 60L);
  const auto reply = client.get("http://127.0.0.1:" + std::to_string(port) + "/mcp");
  curl_slist_free_all(headers);
  EXPECT_EQ(reply.status, 200) << reply.body;
  auto parsed = core::json::parse(reply.body);
  if (!parsed || !parsed->is_object()) return {};
  const core::json::Value* result = parsed->as_object().find("result");
  if (!result) {
    ADD_FAILURE() << reply.body;
    return {};
  }
  // The tool's answer is itself JSON, carried as a string in the first content item, hence the
  // second parse.
  const std::string& text =
      result->as_object().find("content")->as_array().at(0).as_object().find("text")->as_string();
  auto answer = core::json::parse(text);
  EXPECT_TRUE(answer) << text;
  return answer ? std::move(*answer) : core::json::Value();
}

}  // namespace quarnel::app::testing
