// get_config, set_config and list_plugins. Configurations leave the server
// with their secrets masked; a mask sent back keeps the stored secret. A
// profile is changed as stored, under its lock, and only into one a crawl
// would start with.
#include "core/config/merge.h"
#include "core/config/redact.h"
#include "mcp/params/answer_trim.h"
#include "mcp/params/status_answers.h"
#include "mcp/server/listing_answers.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tool_checks.h"
#include "mcp/server/tools/tool_handlers.h"
#include "service/crawls/crawl_limits.h"

namespace quarnel::mcp {

namespace json = core::json;

namespace {

ToolOutcome config_answer(const core::CrawlConfig& config) {
  json::Value written = core::crawl_config_to_object(core::redact_secrets(config));
  trim_answer(written);
  return json::Value(json::Object{{"config", std::move(written)}});
}

}  // namespace

Awaitable<ToolOutcome> handle_get_config(McpServer& server, GetConfigParams params) {
  const service::Service& service = server.service();
  if (params.profile) {
    auto loaded = co_await load_profile(service, *params.profile);
    if (!loaded) co_return service_failure(std::move(loaded).error());
    co_return config_answer(*loaded);
  }
  if (params.crawl_id) {
    auto config = co_await service.crawl_config(trimmed(*params.crawl_id));
    if (!config) co_return service_failure(std::move(config).error());
    co_return config_answer(*config);
  }
  if (params.defaults.value_or(false)) co_return config_answer(core::default_crawl_config());
  auto list = [service] { return service.list_profiles(); };
  auto profiles = co_await service::on_blocking_pool(service.blocking(), std::move(list));
  if (!profiles) co_return service_failure(std::move(profiles).error());
  json::Array entries;
  for (const service::ProfileInfo& profile : *profiles) entries.push_back(serialize_profile_entry(profile));
  const auto default_profile = service.settings().default_profile;
  co_return json::Value(json::Object{
      {"profiles", std::move(entries)},
      {"default_profile", default_profile ? json::Value(*default_profile) : json::Value()}});
}

Awaitable<ToolOutcome> handle_set_config(McpServer& server, SetConfigParams params) {
  const service::Service& service = server.service();
  // The tool's own refusals are its whole text, as start_crawl gives them.
  auto refusal = std::make_shared<std::optional<std::string>>();
  const auto refuse = [refusal](std::string text) -> service::ServiceResult<core::CrawlConfig> {
    *refusal = text;
    return core::fail(service::ServiceError::invalid_input(std::move(text)));
  };
  // Merged into the profile as stored, read again under its lock: a
  // profile that does not read is refused, never merged into defaults.
  auto merge = [params, refuse](const core::CrawlConfig& base) -> service::ServiceResult<core::CrawlConfig> {
    auto merged = core::merge_partial_config(base, params.config);
    if (!merged) return refuse(std::move(merged).error());
    // What get_config showed as the mask stands for the stored secret.
    core::CrawlConfig config = core::restore_secrets(*merged, base);
    if (auto refused = service::refuse_crawl_limits(config)) return refuse(std::move(refused->message));
    return config;
  };
  auto save = [service, name = params.profile, replace = params.replace.value_or(false),
               merge]() -> service::ServiceResult<core::CrawlConfig> {
    if (replace) {
      auto config = merge(core::default_crawl_config());
      if (!config) return config;
      if (auto saved = service.save_profile(name, *config); !saved) return core::fail(std::move(saved).error());
      return config;
    }
    return service.change_profile(name, [&](const std::optional<core::CrawlConfig>& stored) {
      // A built-in profile's name is refused before this runs.
      return merge(stored ? *stored : core::default_crawl_config());
    });
  };
  auto saved = co_await service::on_blocking_pool(service.blocking(), std::move(save));
  if (!saved) {
    if (*refusal) co_return core::fail(std::move(**refusal));
    co_return service_failure(std::move(saved).error());
  }
  json::Array changed;
  for (const json::Member& member : params.config) changed.emplace_back(member.key);
  co_return json::Value(json::Object{{"saved", params.profile}, {"changed_fields", std::move(changed)}});
}

Awaitable<ToolOutcome> handle_chromium_status(McpServer& server) {
  const service::Service& service = server.service();
  // The browser manager looks at files: off the asynchronous workers.
  auto read = [service]() -> service::ServiceResult<service::BrowserStatus> { return service.chromium_status(); };
  auto status = co_await service::on_blocking_pool(service.blocking(), std::move(read));
  if (!status) co_return service_failure(std::move(status).error());
  auto written = serialize_chromium_status(*status);
  if (!written) co_return core::fail("internal error: could not serialise result: " + written.error());
  trim_answer(*written);
  co_return std::move(*written);
}

Awaitable<ToolOutcome> handle_list_plugins(McpServer& server) {
  json::Array entries;
  for (const plugins::PluginInfo& plugin : server.service().list_plugins()) entries.push_back(plugin_entry(plugin));
  co_return json::Value(json::Object{{"plugins", std::move(entries)}});
}

}  // namespace quarnel::mcp
