// list_scenarios, propose_scenarios, submit_recommendation: the assistant's
// side of the recommendation tests. The answer key (expected and excluded
// products) and the grading never leave the system through these tools.
#include "mcp/server/mcp_server.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"

namespace quarnel::mcp {

namespace json = core::json;

namespace {

// The refusal texts below spell out both bounds, so a changed number needs a changed text.
constexpr std::size_t kMaxProposedScenarios = 20;
constexpr std::size_t kMaxProducts = 3;

// Names each member by hand, which is what keeps the expected products out of the listing. A
// scenario without a scope gets null, and active is the reverse of draft.
json::Value scenario_entry(const service::CardScenario& scenario) {
  return json::Object{
      {"id", scenario.id},
      {"name", scenario.name},
      {"need", scenario.need},
      {"scope", scenario.scope ? json::Value(*scenario.scope) : json::Value()},
      {"active", !scenario.draft},
  };
}

}  // namespace

// Loads the full list and cuts the page from it here, in the order the service returns.
Awaitable<ToolOutcome> handle_list_scenarios(McpServer& server, ListScenariosParams params) {
  auto scenarios = co_await server.service().list_scenarios(trimmed(params.crawl_id));
  if (!scenarios) co_return service_failure(std::move(scenarios).error());
  const std::uint64_t total = scenarios->size();
  const std::uint64_t offset = params.offset.value_or(0);
  const std::uint64_t limit = page_limit(params.limit, 100, 200);
  json::Array entries;
  // An offset at or past total never enters the loop, so nothing can wrap around. With 3
  // scenarios, offset 1 and limit 1 give one entry and next_offset 2.
  for (std::uint64_t i = offset; i < total && entries.size() < limit; ++i) {
    entries.push_back(scenario_entry((*scenarios)[i]));
  }
  const std::uint64_t returned = entries.size();
  co_return json::Value(json::Object{
      {"total", total},
      {"offset", offset},
      {"returned", returned},
      {"next_offset", next_offset(offset, returned, total)},
      {"scenarios", std::move(entries)},
  });
}

// Saves one scenario at a time with no rollback. Those saved before a failure stay, the error does
// not say how many, and sending the same list again would save them twice.
Awaitable<ToolOutcome> handle_propose_scenarios(McpServer& server, ProposeScenariosParams params) {
  const std::string id = trimmed(params.crawl_id);
  // Checked before the first save, so a list that is too long leaves nothing behind.
  if (params.scenarios.size() > kMaxProposedScenarios) co_return core::fail(std::string("at most 20 scenarios per call"));
  std::uint64_t proposed = 0;
  for (ScenarioParam& given : params.scenarios) {
    // Drafts with an empty answer key: only the user fills and activates it.
    service::ScenarioInput input;
    // Only name, need and scope are taken over; whatever else the agent sends is dropped.
    input.name = std::move(given.name);
    input.need = std::move(given.need);
    input.scope = std::move(given.scope);
    input.draft = true;
    auto saved = co_await server.service().save_scenario(id, std::move(input));
    if (!saved) co_return service_failure(std::move(saved).error());
    ++proposed;
  }
  co_return json::Value(json::Object{
      {"proposed", proposed},
      {"drafts", true},
      {"expected_products", "left to the user; any value sent by the agent is ignored"},
  });
}

// The service trims the run label (blank: "Run"), bounds it and looks the
// crawl up before recording, so those checks come after the product count.
Awaitable<ToolOutcome> handle_submit_recommendation(McpServer& server, SubmitRecommendationParams params) {
  const std::string id = trimmed(params.crawl_id);
  if (params.products.size() > kMaxProducts) co_return core::fail(std::string("at most three products, best first"));
  std::vector<core::Recommendation> ranking;
  // With no_fit the ranking stays empty even if products were sent, yet they still count towards
  // the bound above.
  if (!params.no_fit) {
    // The order sent is the order of the ranking, best first.
    for (RecommendationParam& product : params.products) {
      core::Recommendation recommendation{std::move(product.url), {}};
      for (ReasonParam& reason : product.reasons) {
        recommendation.reasons.push_back({std::move(reason.text), std::move(reason.quote)});
      }
      ranking.push_back(std::move(recommendation));
    }
  }
  // The scenario id goes on untrimmed, unlike the crawl id.
  auto recorded = co_await server.service().submit_recommendation(id, std::move(params.scenario_id),
                                                                  std::move(params.run_label), std::move(ranking),
                                                                  std::move(params.missing));
  if (!recorded) co_return service_failure(std::move(recorded).error());
  // Confirms and nothing more, so the agent learns neither the outcome nor what was expected.
  co_return json::Value(json::Object{{"recorded", true}});
}

}  // namespace quarnel::mcp
