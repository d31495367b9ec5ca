/*
 * Computes the crawl's health score, writes and reads the small stored records as JSON, and
 * formats the address of a start problem. The writers hand over to write_json; the readers go
 * through read_or_none, which turns a failed read into an empty optional. The describe functions
 * at the end name the keys, and a field marked defaulted may be missing from the stored text.
 */
#include "core/records/crawl_facts.h"

#include <algorithm>

namespace quarnel::core {

HealthRecord make_health_record(std::uint64_t pages, std::uint64_t pages_with_errors) {
  HealthRecord record;
  record.pages = pages;
  // Kept as given, even when it exceeds pages; only the score below is limited.
  record.pages_with_errors = pages_with_errors;
  // Returns early because the division below would have a divisor of 0.
  if (pages == 0) {
    record.score = 100;
    return record;
  }
  // The min stops the unsigned subtraction from wrapping: 3 pages with 9 errors leave 0 clean.
  // With 8 pages and 1 error, clean is 7 and the next step gives (1400 + 8) / 16 = 88, for an
  // exact 87.5.
  const std::uint64_t clean = pages - std::min(pages_with_errors, pages);
  // Rounded half up in integers: no float error at the .5 boundaries.
  const std::uint64_t percent = (clean * 200 + pages) / (2 * pages);
  record.score = static_cast<std::uint8_t>(std::min<std::uint64_t>(percent, 100));
  return record;
}

std::string write_site_facts_json(const SiteFacts& facts) {
  return json::write_json(facts);
}
std::string write_health_record_json(const HealthRecord& record) {
  return json::write_json(record);
}
std::string write_import_ref_json(const ImportRef& ref) {
  return json::write_json(ref);
}
std::string write_start_problem_json(const StartProblem& problem) {
  return json::write_json(problem);
}
std::string write_ranking_json(const Ranking& ranking) {
  return json::write_json(ranking);
}

namespace {

// The caller has to name T, as it appears only in the return type. The value is moved out of the
// read result, so a long robots.txt or ranking is not copied again.
template <class T>
std::optional<T> read_or_none(std::string_view text) {
  auto read = json::read_json<T>(text);
  if (!read) return std::nullopt;
  return std::move(*read);
}

}  // namespace

std::optional<SiteFacts> read_stored_site_facts(std::string_view text) {
  return read_or_none<SiteFacts>(text);
}
std::optional<HealthRecord> read_stored_health_record(std::string_view text) {
  return read_or_none<HealthRecord>(text);
}
std::optional<ImportRef> read_stored_import_ref(std::string_view text) {
  return read_or_none<ImportRef>(text);
}
std::string start_problem_address(const StartProblem& problem) {
  // Without a port there is nothing to separate, so an IPv6 host such as ::1 stays without
  // brackets.
  if (problem.port == 0) return problem.host;
  // An IPv6 host goes in brackets before its port.
  const bool bracketed = problem.host.find(':') != std::string::npos && !problem.host.starts_with('[');
  // Host ::1 with port 8080 gives [::1]:8080; a host that already starts with a bracket is not
  // wrapped twice.
  return (bracketed ? "[" + problem.host + "]" : problem.host) + ":" + std::to_string(problem.port);
}

std::optional<StartProblem> read_stored_start_problem(std::string_view text) {
  return read_or_none<StartProblem>(text);
}
Ranking read_stored_ranking(std::string_view text) {
  auto read = read_or_none<Ranking>(text);
  // A caller cannot tell an unreadable ranking from a stored empty array, as both give an empty
  // list.
  return read ? std::move(*read) : Ranking{};
}

}  // namespace quarnel::core

namespace quarnel::core::json {

// robots_txt is optional, so its key may be missing from an object; the array form still needs all
// three places.
RecordDesc<SiteFacts> JsonRecord<SiteFacts>::describe() {
  using T = SiteFacts;
  return {"SiteFacts",
          {
              field<&T::origin>("origin"),
              field<&T::robots_txt>("robots_txt"),
              field<&T::llms_txt_status>("llms_txt_status"),
          }};
}

// Only kind is required. Text stored with fewer keys still reads, and the missing members keep the
// struct's initial values.
RecordDesc<StartProblem> JsonRecord<StartProblem>::describe() {
  using T = StartProblem;
  return {"StartProblem",
          {
              field<&T::kind>("kind"),
              field<&T::host>("host").defaulted(),
              field<&T::status>("status").defaulted(),
              field<&T::message>("message").defaulted(),
              field<&T::port>("port").defaulted(),
              field<&T::redirect_to>("redirect_to").defaulted(),
          }};
}

// All three fields are required. Reading checks only the range of each type, not the 100 limit
// that make_health_record keeps.
RecordDesc<HealthRecord> JsonRecord<HealthRecord>::describe() {
  using T = HealthRecord;
  return {"HealthRecord",
          {
              field<&T::score>("score"),
              field<&T::pages>("pages"),
              field<&T::pages_with_errors>("pages_with_errors"),
          }};
}

RecordDesc<ImportRef> JsonRecord<ImportRef>::describe() {
  using T = ImportRef;
  return {"ImportRef",
          {
              field<&T::source>("source").defaulted(),
              field<&T::column>("column").defaulted(),
          }};
}

// Both fields are required, so one reason without a quote makes the whole ranking around it
// unreadable.
RecordDesc<Reason> JsonRecord<Reason>::describe() {
  using T = Reason;
  return {"Reason",
          {
              field<&T::text>("text"),
              field<&T::quote>("quote"),
          }};
}

RecordDesc<Recommendation> JsonRecord<Recommendation>::describe() {
  using T = Recommendation;
  return {"Recommendation",
          {
              field<&T::url>("url"),
              field<&T::reasons>("reasons").defaulted(),
          }};
}

}  // namespace quarnel::core::json
