/*
 * Defines how card records and card times are turned into JSON and back. Each describe() ties
 * members to fixed JSON names, and the codecs cover the two cases that need their own rule: times,
 * which go through the shared UTC codec with a change of precision, and score details, which are
 * dropped. The quoted names are the outward format, so renaming a member is harmless while
 * changing a string changes the JSON.
 */
#include "service/cards/card_records.h"

#include "core/records/time_json.h"

namespace quarnel::service {

namespace {

// The score's details: always written as null, read from anything.
struct NoDetailsCodec {
  using value_type = std::vector<std::string>;
  static constexpr std::string_view expecting = "null";
  // The value still has to be skipped, or the reader would stay in front of it and the next field
  // would be misread.
  static bool read(core::json::TextReader& in, value_type& out) {
    out.clear();
    return in.skip_value();
  }
  // The value is already parsed here, so there is nothing to step over and it can be ignored.
  static bool read(core::json::ValueReader&, const core::json::Value&, value_type& out) {
    out.clear();
    return true;
  }
  // Details held in memory are lost on writing: a score written and read back has an empty list.
  static void write(core::json::Writer& out, const value_type&) { out.null(); }
};

}  // namespace

// Reads into a local time first, so out keeps its old value when the text is not a valid time.
bool CardTimeCodec::read(core::json::TextReader& in, value_type& out) {
  core::Timestamp t{};
  if (!core::UtcTimeCodec::read(in, t)) return false;
  // Anything finer than a millisecond is cut off, not rounded: a time ending in .1239 seconds is
  // kept as .123.
  out = std::chrono::time_point_cast<std::chrono::milliseconds>(t);
  return true;
}

// The same rule for a value that is already parsed; the two overloads have to agree on precision.
bool CardTimeCodec::read(core::json::ValueReader& in, const core::json::Value& v, value_type& out) {
  core::Timestamp t{};
  if (!core::UtcTimeCodec::read(in, v, t)) return false;
  out = std::chrono::time_point_cast<std::chrono::milliseconds>(t);
  return true;
}

void CardTimeCodec::write(core::json::Writer& out, const value_type& t) {
  // Going from milliseconds to nanoseconds loses nothing, so a card time that is written and read
  // again comes back equal.
  core::UtcTimeCodec::write(out, std::chrono::time_point_cast<std::chrono::nanoseconds>(t));
}

}  // namespace quarnel::service

namespace quarnel::core::json {

using service::CardTimeCodec;
using TimeOrNull = OptionalCodec<CardTimeCodec>;

// Of these fields, notes is the one marked as defaulted. The build time goes through TimeOrNull
// because it may be unset.
RecordDesc<core::CardRow> JsonRecord<core::CardRow>::describe() {
  using R = core::CardRow;
  return {"CardRow",
          {field<&R::url>("url"), field<&R::kind>("kind"), field<&R::title>("title"),
           field<&R::missing_openai>("missing_openai"), field<&R::missing_merchant>("missing_merchant"),
           field<&R::not_found>("not_found"), field<&R::proposals>("proposals"),
           field<&R::ready_openai>("ready_openai"), field<&R::ready_merchant>("ready_merchant"),
           field<&R::has_html>("has_html"), field<&R::internal_rank>("internal_rank"),
           field<&R::priority>("priority"), field<&R::bot_hits>("bot_hits"),
           field<&R::built_at, TimeOrNull>("built_at"), field<&R::notes>("notes").defaulted()}};
}

// The JSON record is called CardPage although the type is CardList, and the totals are listed
// ahead of the rows.
RecordDesc<service::CardList> JsonRecord<service::CardList>::describe() {
  using L = service::CardList;
  return {"CardPage",
          {field<&L::total>("total"), field<&L::offset>("offset"), field<&L::rows>("rows"),
           field<&L::without_html>("without_html")}};
}

RecordDesc<service::CardBuildSummary> JsonRecord<service::CardBuildSummary>::describe() {
  using S = service::CardBuildSummary;
  return {"CardBuildSummary", {field<&S::cards>("cards"), field<&S::without_html>("without_html")}};
}

// A scenario's update time uses the same optional codec as a card's build time, so both follow the
// millisecond rule.
RecordDesc<store::Scenario> JsonRecord<store::Scenario>::describe() {
  using S = store::Scenario;
  return {"CardScenario",
          {field<&S::id>("id"), field<&S::name>("name"), field<&S::need>("need"), field<&S::expected>("expected"),
           field<&S::must_not>("must_not"), field<&S::scope>("scope"), field<&S::draft>("draft"),
           field<&S::updated_at, TimeOrNull>("updated_at")}};
}

RecordDesc<store::AgentAnswer> JsonRecord<store::AgentAnswer>::describe() {
  using A = store::AgentAnswer;
  return {"Answer",
          {field<&A::scenario_id>("scenario_id"), field<&A::ranking>("ranking"), field<&A::missing>("missing")}};
}

// The details need their codec named here; without it the list of texts would be written out as an
// array instead of null.
RecordDesc<store::AnswerScore> JsonRecord<store::AnswerScore>::describe() {
  using S = store::AnswerScore;
  return {"Score",
          {field<&S::outcome>("outcome"), field<&S::grounded>("grounded"),
           field<&S::details, service::NoDetailsCodec>("details")}};
}

RecordDesc<store::RunAnswer> JsonRecord<store::RunAnswer>::describe() {
  using A = store::RunAnswer;
  return {"TestAnswer",
          {field<&A::scenario_id>("scenario_id"), field<&A::scenario_name>("scenario_name"),
           field<&A::answer>("answer"), field<&A::scored>("scored")}};
}

// The answers nest: each is described by the RunAnswer record, which in turn holds the agent's
// answer and its score. A change in one of those descriptions therefore also changes the JSON of a
// run.
RecordDesc<store::TestRun> JsonRecord<store::TestRun>::describe() {
  using R = store::TestRun;
  return {"TestRun",
          {field<&R::id>("id"), field<&R::label>("label"), field<&R::started_at, TimeOrNull>("started_at"),
           field<&R::answers>("answers")}};
}

}  // namespace quarnel::core::json
