// The small records a crawl file keeps beside its pages: site facts, the
// health record, why the start URL gave no page, and the import priority
// (compact JSON in the meta table),
// and the recommendation rankings of card test runs (a JSON array per
// answer). A stored value that does not read counts as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace quarnel::core {

// Meta keys of the crawl file.
inline constexpr std::string_view kMetaSiteFacts = "site_facts";
inline constexpr std::string_view kMetaHealthScore = "health_score";
inline constexpr std::string_view kMetaImportPriority = "import_priority";
inline constexpr std::string_view kMetaStartProblem = "start_problem";

struct SiteFacts {
  std::string origin;  // readers strip trailing '/' and add one for the root
  std::optional<std::string> robots_txt;
  std::uint16_t llms_txt_status = 0;  // of {origin}/llms.txt; 0 without a response

  friend bool operator==(const SiteFacts&, const SiteFacts&) = default;
};

struct HealthRecord {
  std::uint8_t score = 100;  // percent; never written above 100
  std::uint64_t pages = 0;   // internal HTML pages
  std::uint64_t pages_with_errors = 0;

  friend bool operator==(const HealthRecord&, const HealthRecord&) = default;
};

// The health record of a crawl: 100 without pages, else the share of pages
// without errors, rounded, in percent.
HealthRecord make_health_record(std::uint64_t pages, std::uint64_t pages_with_errors);

// Why a crawl reached no internal HTML page, read from its start URL's
// record: robots.txt disallowed it, it answered with an error status, or no
// answer came (by the fetch error's kind; `error` keeps the fetch's own
// message). A start URL that redirects is judged by where its redirects
// lead: one of the kinds above for the URL that failed, or a redirect off
// the crawl's scope (another site, outside the start folder or the filters)
// or round in a loop.
enum class StartProblemKind : std::uint8_t {
  robots,
  status,
  dns,
  refused,
  timeout,
  tls,
  no_response,
  error,
  outside_scope,
  redirect_loop
};

// The host and port a problem names: "host:port", or the host alone when
// the start URL names no port (an address in brackets stays in them).
std::string start_problem_address(const struct StartProblem& problem);

struct StartProblem {
  StartProblemKind kind = StartProblemKind::no_response;
  std::string host;          // the host of the URL that failed
  // For `status`: what the URL answered. For `robots`: what robots.txt
  // answered when that answer, not its rules, kept the site out (a 5xx, or
  // the 2xx of a file that broke off); 0 when its rules disallow the URL.
  std::uint16_t status = 0;
  std::string message;       // for `tls` and `error`: the fetch's own text
  std::uint16_t port = 0;    // that URL's port when it names one, else 0
  // Where the start URL's redirects led: the URL that failed, or the one
  // off the scope or in the loop; empty when the start URL itself failed.
  std::string redirect_to{};
  friend bool operator==(const StartProblem&, const StartProblem&) = default;
};

// The crawl's priority column: one numeric column of one import source.
struct ImportRef {
  std::string source;
  std::string column;

  friend bool operator==(const ImportRef&, const ImportRef&) = default;
};

struct Reason {
  std::string text;
  std::string quote;  // the exact quote of the product's card

  friend bool operator==(const Reason&, const Reason&) = default;
};

struct Recommendation {
  std::string url;
  std::vector<Reason> reasons;

  friend bool operator==(const Recommendation&, const Recommendation&) = default;
};

using Ranking = std::vector<Recommendation>;  // best first

// Compact JSON of each record, as the meta table and the ranking column keep it.
std::string write_site_facts_json(const SiteFacts& facts);
std::string write_health_record_json(const HealthRecord& record);
std::string write_import_ref_json(const ImportRef& ref);
std::string write_start_problem_json(const StartProblem& problem);
std::string write_ranking_json(const Ranking& ranking);

// Readers of stored values: none (an empty ranking) when the text does not
// read as the record; the error is dropped on purpose.
std::optional<SiteFacts> read_stored_site_facts(std::string_view text);
std::optional<HealthRecord> read_stored_health_record(std::string_view text);
std::optional<ImportRef> read_stored_import_ref(std::string_view text);
std::optional<StartProblem> read_stored_start_problem(std::string_view text);
Ranking read_stored_ranking(std::string_view text);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonRecord<SiteFacts> {
  static RecordDesc<SiteFacts> describe();
};
template <>
struct JsonRecord<HealthRecord> {
  static RecordDesc<HealthRecord> describe();
};
template <>
struct JsonRecord<ImportRef> {
  static RecordDesc<ImportRef> describe();
};
template <>
struct JsonEnum<StartProblemKind> {
  static constexpr std::array<std::string_view, 10> names = {
      "robots", "status", "dns", "refused", "timeout", "tls", "no_response", "error", "outside_scope", "redirect_loop"};
};
template <>
struct JsonRecord<StartProblem> {
  static RecordDesc<StartProblem> describe();
};
template <>
struct JsonRecord<Reason> {
  static RecordDesc<Reason> describe();
};
template <>
struct JsonRecord<Recommendation> {
  static RecordDesc<Recommendation> describe();
};

}  // namespace quarnel::core::json
