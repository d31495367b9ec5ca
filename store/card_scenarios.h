// Recommendation-test scenarios and test runs with their scored answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records/crawl_facts.h"
#include "store/crawl_access.h"

namespace quarnel::store {

using Reason = core::Reason;
using Recommendation = core::Recommendation;

// The id is the key: saving a scenario under an id already stored replaces the old one whole. A
// scenario saved without updated_at comes back with a time, the moment of saving or later.
struct Scenario {
  std::string id, name, need;
  std::vector<std::string> expected, must_not;
  std::optional<std::string> scope;
  bool draft = false;
  std::optional<DateTime> updated_at;
  friend bool operator==(const Scenario&, const Scenario&) = default;
};

// A stored outcome text that is not recognised reads as failed, as "Passed" with a capital does.
enum class Outcome { failed, passed, partial };

// The scenario_id here is not kept apart: after a save and a read it equals the one of the
// enclosing RunAnswer.
struct AgentAnswer {
  std::string scenario_id;
  std::vector<Recommendation> ranking;
  std::vector<std::string> missing;
  friend bool operator==(const AgentAnswer&, const AgentAnswer&) = default;
};

// The details are not stored; they come back empty.
struct AnswerScore {
  Outcome outcome = Outcome::failed;
  double grounded = 0;
  std::vector<std::string> details;
  friend bool operator==(const AnswerScore&, const AnswerScore&) = default;
};

struct RunAnswer {
  std::string scenario_id, scenario_name;
  AgentAnswer answer;
  AnswerScore scored;
  friend bool operator==(const RunAnswer&, const RunAnswer&) = default;
};

// A run holds one answer per scenario: of two with the same scenario_id the later one stays.
struct TestRun {
  std::string id, label;
  std::optional<DateTime> started_at;
  std::vector<RunAnswer> answers;
  friend bool operator==(const TestRun&, const TestRun&) = default;
};

StoreResult<void> save_scenario(CrawlAccess& crawl, const Scenario& scenario);
StoreResult<std::vector<Scenario>> scenarios(CrawlAccess& crawl);
// Removes the scenario and its answers in every run, in one transaction.
StoreResult<void> delete_scenario(CrawlAccess& crawl, const std::string& id);
StoreResult<void> save_run(CrawlAccess& crawl, const TestRun& run);
StoreResult<std::vector<TestRun>> runs(CrawlAccess& crawl);

}  // namespace quarnel::store
