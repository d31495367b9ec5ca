// Why a crawl reached no page: read from its start URL's record, so that
// the console's summary, the crawl list and the desktop window name the
// same reason ("Could not resolve host shop.example").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records/crawl_facts.h"
#include "core/records/page_record.h"
#include "export/export_crawl.h"
#include "store/crawl_access.h"

namespace quarnel::exporting {

// What one record says: none when the URL answered below 400 (a page, or
// a redirect); robots.txt is named before the status.
std::optional<core::StartProblem> start_problem_of(const core::PageRecord& start);

// What the console says to lift robots.txt's refusal.
inline constexpr std::string_view kRobotsWayOut =
    "pass --robots ignore (\"robots\": \"ignore\" in a configuration file)";

// The reason in English; `robots_way_out` completes "To crawl it anyway,
// ..." for a start URL robots.txt disallows.
std::string start_problem_text(const core::StartProblem& problem,
                               std::string_view robots_way_out = kRobotsWayOut);

// The start problem as the JSON answers write it (`crawl --json`, `crawls
// list --json`): its fields, with `message` the reason as the console words
// it, so that readers need not word the kinds themselves. Written only.
struct StartProblemReasonCodec {
  using value_type = core::StartProblem;
  static constexpr std::string_view expecting = "start problem";
  static void write(core::json::Writer& out, const core::StartProblem& problem) {
    core::StartProblem worded = problem;
    worded.message = start_problem_text(problem);
    core::json::CodecFor<core::StartProblem>::write(out, worded);
  }
  static bool read(core::json::TextReader& in, core::StartProblem&) { return in.fail("not read"); }
  static bool read(core::json::ValueReader& in, const core::json::Value&, core::StartProblem&) {
    return in.fail("not read");
  }
};

// Why a crawl reached no internal HTML page that answered (2xx), read from
// its pages alone: its first internal page at depth 0 says why; none when
// such a page exists.
core::Result<std::optional<core::StartProblem>, core::CoreError> find_start_problem(store::CrawlFile& file,
                                                                                   store::CrawlAccess& access);

// The stored reason of a crawl without an internal HTML page that answered
// (2xx): found from its first internal page at depth 0, through the redirects
// it leads to, and kept in the crawl file's meta table, or removed once the
// crawl has such a page.
core::Result<std::optional<core::StartProblem>, core::CoreError> settle_start_problem(ExportCrawl& crawl,
                                                                                     store::CrawlAccess& access);

}  // namespace quarnel::exporting
