/*
 * Describes how a crawl summary and a page of URL rows become JSON, and words the note for
 * comparing crawls that have not run to their end. A summary's single told member feeds four keys,
 * each through a small codec that writes one part of it. Those codecs are for output alone: their
 * read overloads report an error.
 */
#include "service/crawls/crawl_records.h"

#include "core/json/path_codec.h"
#include "core/records/time_json.h"
#include "export/start_problem.h"

namespace quarnel::core::json {

namespace {

// What is told of the crawl: its state's key, whether its analysis ran.
struct ToldKeyCodec {
  using value_type = service::ToldState;
  static constexpr std::string_view expecting = "crawl state";
  static void write(Writer& out, const service::ToldState& told) { out.string(service::told_state_key(told.outcome)); }
  // One key holds only a part of a ToldState, so a value read from it could not rebuild the whole;
  // both overloads fail rather than return a half-filled one.
  static bool read(TextReader& in, service::ToldState&) { return in.fail("not read"); }
  static bool read(ValueReader& in, const Value&, service::ToldState&) { return in.fail("not read"); }
};

struct ToldAnalysisCodec {
  using value_type = service::ToldState;
  static constexpr std::string_view expecting = "analysis";
  static void write(Writer& out, const service::ToldState& told) { out.string(service::analysis_key(told)); }
  static bool read(TextReader& in, service::ToldState&) { return in.fail("not read"); }
  static bool read(ValueReader& in, const Value&, service::ToldState&) { return in.fail("not read"); }
};

struct ToldReasonCodec {
  using value_type = service::ToldState;
  static constexpr std::string_view expecting = "reason";
  // The empty string covers a told state without a reason; the summary's description leaves the
  // key out in that case.
  static void write(Writer& out, const service::ToldState& told) { out.string(told.reason.value_or("")); }
  static bool read(TextReader& in, service::ToldState&) { return in.fail("not read"); }
  static bool read(ValueReader& in, const Value&, service::ToldState&) { return in.fail("not read"); }
};

struct ToldErrorsCodec {
  using value_type = service::ToldState;
  static constexpr std::string_view expecting = "errors";
  static void write(Writer& out, const service::ToldState& told) { out.unsigned_integer(told.errors); }
  static bool read(TextReader& in, service::ToldState&) { return in.fail("not read"); }
  static bool read(ValueReader& in, const Value&, service::ToldState&) { return in.fail("not read"); }
};

}  // namespace

RecordDesc<service::CrawlSummary> JsonRecord<service::CrawlSummary>::describe() {
  using S = service::CrawlSummary;
  // The key strings are what readers of the JSON depend on, and some differ from the members:
  // health_score is written as "health". Renaming a member leaves the output alone, changing a
  // string does not.
  return {"StoredCrawl",
          {field<&S::crawl_id>("id"), field<&S::name>("name"), field<&S::path, PathCodec>("path"),
           field<&S::start_url>("start_url"), field<&S::created, UtcTimeCodec>("created"),
           field<&S::pages>("pages"), field<&S::told, ToldErrorsCodec>("errors"),
           field<&S::told, ToldKeyCodec>("state"), field<&S::told, ToldAnalysisCodec>("analysis"),
           field<&S::size_bytes>("size_bytes"), field<&S::open>("open"), field<&S::elapsed_secs>("elapsed_secs"),
           // None while the analysis has not run.
           field<&S::health_score>("health"),
           // Only a crawl that reached no page has one.
           field<&S::start_problem, OptionalCodec<exporting::StartProblemReasonCodec>>("start_problem")
               .omit_when([](const S& s) { return !s.start_problem; }),
           // Only a crawl that failed has one.
           field<&S::told, ToldReasonCodec>("reason").omit_when([](const S& s) { return !s.told.reason; })}};
}

RecordDesc<service::UrlPage> JsonRecord<service::UrlPage>::describe() {
  using P = service::UrlPage;
  return {"UrlPage",
          {field<&P::rows>("rows"), field<&P::total>("total"), field<&P::offset>("offset"),
           field<&P::limit>("limit")}};
}

}  // namespace quarnel::core::json

namespace quarnel::service {

std::string partial_comparison_note(const CrawlComparison& c) {
  // Tested first, because two partial crawls would also satisfy either single test below and get a
  // note that speaks of one side only.
  if (c.older_partial && c.newer_partial) {
    return "Neither crawl has run to its end: their figures are partial. Addresses only one of them has reached are "
           "not counted as new or removed, and link counts and findings, which a crawl's analysis gives at its end, "
           "are not compared.";
  }
  // A partial baseline makes addresses look new that it had simply not reached: with 50 of 200
  // unchanged pages crawled, the other 150 would seem added. Removals are not held back here, as
  // the newer crawl is complete.
  if (c.older_partial) {
    return "The baseline crawl has not run to its end: its figures are partial. Addresses it had not reached are not "
           "counted as new, and link counts and findings, which its analysis gives at the end, are not compared.";
  }
  // The mirror case: an address absent from the unfinished newer crawl may still be reached, so
  // only removals are in doubt.
  if (c.newer_partial) {
    return "The current crawl has not run to its end: its figures are partial. Addresses it has not reached are not "
           "counted as removed, and link counts and findings, which its analysis gives at the end, are not compared.";
  }
  // Two complete crawls need no caveat, which the empty string tells the caller.
  return {};
}

}  // namespace quarnel::service
