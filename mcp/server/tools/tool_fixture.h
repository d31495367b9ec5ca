// Test support for the tool handlers: a service over a loopback site, the
// server object, and tool calls through the catalogue as a client makes them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/json/json.h"
#include "mcp/server/mcp_server.h"
#include "service/crawls/crawl_fixture.h"
#include "service/crawls/crawl_site_fixture.h"

namespace quarnel::mcp::testing {

// The hints that follow a not-found or a conflict error text.
inline const std::string kNotFoundHint =
    " Hint: crawl ids come from start_crawl/list_crawls (a saved crawl must be loaded with open_crawl first); "
    "mirror job ids come from mirror_site/list_mirrors.";
inline const std::string kConflictHint = " Hint: check the current state with crawl_status or mirror_status and retry.";

struct ToolResult {
  bool error = false;
  std::string text;
  // The answer parsed back (null for an error).
  core::json::Value answer;
  const core::json::Value& operator[](std::string_view key) const {
    static const core::json::Value missing;
    const auto* found = answer.is_object() ? answer.as_object().find(key) : nullptr;
    return found ? *found : missing;
  }
  bool has(std::string_view key) const { return answer.is_object() && answer.as_object().contains(key); }
};

// One tool call through the catalogue, its result read back.
inline ToolResult call_tool(service::Service& service, McpServer& server, std::string_view tool,
                            core::json::Object arguments) {
  core::json::Value args(std::move(arguments));
  auto result = service::block_on(service, server.call_tool(tool, &args));
  EXPECT_TRUE(result) << tool << ": " << (result ? "" : result.error().message);
  if (!result) return {true, "protocol error", {}};
  const auto& object = result->as_object();
  ToolResult out;
  out.error = object.find("isError")->as_bool();
  out.text = object.find("content")->as_array().at(0).as_object().find("text")->as_string();
  if (!out.error) {
    auto parsed = core::json::parse(out.text);
    EXPECT_TRUE(parsed) << out.text;
    if (parsed) out.answer = std::move(*parsed);
  }
  return out;
}

struct ToolSite : service::testing::SiteService {
  McpServer mcp_server{service};

  explicit ToolSite(std::size_t pages = 12) : SiteService(pages, 0, 0) {}

  ToolResult call(std::string_view tool, core::json::Object arguments = {}) {
    return call_tool(service, mcp_server, tool, std::move(arguments));
  }

  // A hand-made crawl file of https://s.test/ with its pages and findings,
  // opened; its id.
  std::string hand_crawl(const std::filesystem::path& path, const std::vector<std::string>& urls,
                         const std::vector<store::Finding>& findings = {}) {
    core::CrawlConfig config;
    config.start_urls = {"https://s.test/"};
    std::vector<service::testing::HandPage> pages;
    for (const std::string& url : urls) pages.push_back({url});
    auto file = service::testing::make_crawl_file(path, config, pages, findings);
    EXPECT_TRUE(file->close());
    return *run(service.open_crawl(path));
  }

  // As hand_crawl, its file left in `state` as a run leaves it (finished:
  // with its analysis done), opened; its id.
  std::string hand_crawl_in_state(const std::filesystem::path& path, const std::vector<std::string>& urls,
                                  service::CrawlState state) {
    core::CrawlConfig config;
    config.start_urls = {"https://s.test/"};
    std::vector<service::testing::HandPage> pages;
    for (const std::string& url : urls) pages.push_back({url});
    auto file = service::testing::make_crawl_file(path, config, pages);
    EXPECT_TRUE(file->write_state_meta(state));
    if (state == service::CrawlState::finished) {
      EXPECT_TRUE(file->set_analysis_done());
    }
    EXPECT_TRUE(file->close());
    return *run(service.open_crawl(path));
  }

  // A crawl of the whole site, finished, under its id.
  std::string finished_crawl() {
    auto started = call("start_crawl", {{"url", server.url("/")}, {"threads", 2}});
    EXPECT_FALSE(started.error) << started.text;
    const std::string id = started["crawl_id"].as_string();
    EXPECT_TRUE(run(service.wait_for_crawl(id)));
    return id;
  }
};

}  // namespace quarnel::mcp::testing
