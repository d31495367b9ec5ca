// The records of the card operations: the build's counts, a page of the card
// list, the card search, a scenario as a caller hands it over, the counts of
// a copy from another crawl, and their JSON forms as the console prints them
// (times as RFC 3339 texts in UTC; a score's details, which the grading does
// not produce, as null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cards/card.h"
#include "core/export_options/cards_export_options.h"
#include "core/json/json.h"
#include "store/card_scenarios.h"
#include "store/cards.h"

namespace quarnel::service {

using CardScenario = store::Scenario;
using CardRun = store::TestRun;
using CardRunAnswer = store::RunAnswer;

struct CardBuildSummary {
  std::uint64_t cards = 0;
  std::uint64_t without_html = 0;
  friend bool operator==(const CardBuildSummary&, const CardBuildSummary&) = default;
};

struct CardList {
  std::vector<core::CardRow> rows;
  std::uint64_t total = 0;
  std::uint64_t offset = 0;
  std::uint64_t without_html = 0;
};

// A scenario to save; a blank id asks for a new one.
struct ScenarioInput {
  std::string id;
  std::string name;
  std::string need;
  std::vector<std::string> expected;
  std::vector<std::string> must_not;
  std::optional<std::string> scope;
  bool draft = false;
};

struct CopySummary {
  std::uint64_t properties = 0;
  std::uint64_t scenarios = 0;
  friend bool operator==(const CopySummary&, const CopySummary&) = default;
};

// What the agent tools' card search asks for and gets back.
struct CardSearch {
  // Every word occurs in the title or a published value (Unicode lower case).
  std::vector<std::string> words{};
  // Occurs, case-sensitively, anywhere in the card's URL.
  std::optional<std::string> scope{};
  std::optional<core::CardKind> kind{};
  // ASCII letters lower-cased by the caller, as the stored values are
  // compared: a part of the usable brand; exactly the usable availability.
  std::optional<std::string> brand{};
  std::optional<std::string> availability{};
  // Inclusive bounds on the usable price's amount.
  std::optional<double> min_price{};
  std::optional<double> max_price{};
  std::uint64_t offset = 0;
  std::uint64_t limit = 20;  // 0 only counts
};

struct CardSearchPage {
  std::uint64_t total = 0;        // every card that meets the search
  std::vector<core::Card> cards;  // from `offset` on, at most `limit`
};

// One property an agent proposes for a card, with the page sentence it
// rests on.
struct ProposedProperty {
  std::string key;
  std::string value;
  std::string quote;
};

struct ProposalOutcome {
  std::string key;
  bool accepted = false;
  std::optional<std::string> message;  // the refusal
  friend bool operator==(const ProposalOutcome&, const ProposalOutcome&) = default;
};

// A card time as an RFC 3339 text in UTC.
struct CardTimeCodec {
  using value_type = core::CardTime;
  static constexpr std::string_view expecting = "an RFC 3339 date-time";
  static bool read(core::json::TextReader& in, value_type& out);
  static bool read(core::json::ValueReader& in, const core::json::Value& v, value_type& out);
  static void write(core::json::Writer& out, const value_type& t);
};

}  // namespace quarnel::service

namespace quarnel::core::json {

template <>
struct JsonEnum<core::CardKind> {
  static constexpr std::array<std::string_view, 2> names = {"page", "product"};
};
template <>
struct JsonEnum<store::Outcome> {
  static constexpr std::array<std::string_view, 3> names = {"failed", "passed", "partial"};
};
template <>
struct JsonRecord<core::CardRow> {
  static RecordDesc<core::CardRow> describe();
};
template <>
struct JsonRecord<service::CardList> {
  static RecordDesc<service::CardList> describe();
};
template <>
struct JsonRecord<service::CardBuildSummary> {
  static RecordDesc<service::CardBuildSummary> describe();
};
template <>
struct JsonRecord<store::Scenario> {
  static RecordDesc<store::Scenario> describe();
};
template <>
struct JsonRecord<store::AgentAnswer> {
  static RecordDesc<store::AgentAnswer> describe();
};
template <>
struct JsonRecord<store::AnswerScore> {
  static RecordDesc<store::AnswerScore> describe();
};
template <>
struct JsonRecord<store::RunAnswer> {
  static RecordDesc<store::RunAnswer> describe();
};
template <>
struct JsonRecord<store::TestRun> {
  static RecordDesc<store::TestRun> describe();
};

}  // namespace quarnel::core::json
