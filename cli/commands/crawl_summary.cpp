/*
 * Turns the summary of a crawl into aligned console lines or one JSON document, and formats the
 * progress line shown while it runs. The JSON side is declarative: codecs and JsonRecord
 * specialisations describe the fields, and write_json follows them when summary_json hands it a
 * CrawlSummary. Those specialisations have to stand before summary_json, since a template must be
 * specialised before its first use. print_summary chooses between the two forms and passes on the
 * first failure.
 */
#include "cli/commands/crawl_summary.h"

#include <cstdio>

#include "cli/commands/console_output.h"
#include "cli/commands/json_forms.h"
#include "core/encoding/utf8.h"
#include "core/json/json.h"
#include "export/start_problem.h"

namespace quarnel::cli {
namespace {

// The eight figures of the summary's `stats`, in their order.
struct ProgressCodec {
  using value_type = crawler::CrawlProgress;
  static constexpr std::string_view expecting = "crawl progress";
  // The counts are split into two arrays because the two floating-point figures are written
  // between them; merging the arrays would change the order of the keys in the output.
  static void write(core::json::Writer& out, const crawler::CrawlProgress& p) {
    out.begin_object();
    const std::pair<std::string_view, std::uint64_t> counts[] = {
        {"crawled", p.crawled}, {"queued", p.queued}, {"errors", p.errors}};
    for (const auto& [key, value] : counts) {
      out.key(key);
      out.unsigned_integer(value);
    }
    out.key("urls_per_sec");
    out.floating(p.urls_per_sec);
    out.key("elapsed_secs");
    out.floating(p.elapsed_secs);
    const std::pair<std::string_view, std::uint64_t> sizes[] = {
        {"memory_bytes", p.memory_bytes}, {"db_bytes", p.db_bytes}, {"active_threads", p.active_threads}};
    for (const auto& [key, value] : sizes) {
      out.key(key);
      out.unsigned_integer(value);
    }
    out.end_object();
  }
  // Summaries are written, never read back.
  static bool read(core::json::TextReader& in, crawler::CrawlProgress&) { return in.fail("not read"); }
  static bool read(core::json::ValueReader& in, const core::json::Value&, crawler::CrawlProgress&) {
    return in.fail("not read");
  }
};

// The told state's key ("stopped", "failed", ...) and whether its analysis ran.
struct ToldStateKeyCodec {
  using value_type = service::ToldState;
  static constexpr std::string_view expecting = "crawl state";
  // Only the outcome is used here. Whether the analysis ran is left to AnalysisKeyCodec, which
  // reads the same ToldState.
  static void write(core::json::Writer& out, const service::ToldState& told) {
    out.string(service::told_state_key(told.outcome));
  }
  static bool read(core::json::TextReader& in, service::ToldState&) { return in.fail("not read"); }
  static bool read(core::json::ValueReader& in, const core::json::Value&, service::ToldState&) {
    return in.fail("not read");
  }
};

// A second codec over the same value type, so that one `told` member can yield two JSON keys. It
// hands over the whole ToldState, as the outcome alone does not settle the analysis key.
struct AnalysisKeyCodec {
  using value_type = service::ToldState;
  static constexpr std::string_view expecting = "analysis";
  static void write(core::json::Writer& out, const service::ToldState& told) {
    out.string(service::analysis_key(told));
  }
  static bool read(core::json::TextReader& in, service::ToldState&) { return in.fail("not read"); }
  static bool read(core::json::ValueReader& in, const core::json::Value&, service::ToldState&) {
    return in.fail("not read");
  }
};

}  // namespace
}  // namespace quarnel::cli

namespace quarnel::core::json {

template <>
struct JsonRecord<cli::IssueTotals> {
  // start_problem disappears from the object when there is none; health_score is optional too but
  // has no such condition.
  static RecordDesc<cli::IssueTotals> describe() {
    using I = cli::IssueTotals;
    return {"IssueTotals",
            {field<&I::total_urls>("total_urls"), field<&I::errors>("errors"), field<&I::notices>("notices"),
             field<&I::improvements>("improvements"), field<&I::health_score>("health_score"),
             field<&I::start_problem, OptionalCodec<exporting::StartProblemReasonCodec>>("start_problem")
                 .omit_when([](const I& i) { return !i.start_problem; })}};
  }
};

template <>
struct JsonRecord<cli::ImportOutcome> {
  // The file goes through PathCodec, so summary_json must check its bytes before this record is
  // written.
  static RecordDesc<cli::ImportOutcome> describe() {
    using I = cli::ImportOutcome;
    return {"ImportOutcome",
            {field<&I::source>("source"), field<&I::file, cli::PathCodec>("file"),
             field<&I::rows_read>("rows_read"), field<&I::rows_matched>("rows_matched"),
             field<&I::rows_not_in_crawl>("rows_not_in_crawl"), field<&I::rows_skipped>("rows_skipped"),
             field<&I::url_column>("url_column"), field<&I::url_column_name>("url_column_name"),
             field<&I::priority_column>("priority_column"),
             field<&I::priority_column_name>("priority_column_name")}};
  }
};

template <>
struct JsonRecord<cli::CrawlSummary> {
  // `told` is listed twice, under "state" and "analysis", each with its own codec. Only render is
  // left out when absent. Unlike the console lines, issues are listed here without asking whether
  // the analysis is done, and "error" appears in this form only.
  static RecordDesc<cli::CrawlSummary> describe() {
    using S = cli::CrawlSummary;
    return {"CrawlSummary",
            {field<&S::id>("id"), field<&S::file, cli::PathCodec>("file"),
             field<&S::told, cli::ToldStateKeyCodec>("state"), field<&S::told, cli::AnalysisKeyCodec>("analysis"),
             field<&S::interrupted>("interrupted"),
             field<&S::stats, cli::ProgressCodec>("stats"), field<&S::render>("render").omit_when([](const S& s) { return !s.render; }), field<&S::issues>("issues"),
             field<&S::exports, SeqCodec<cli::PathCodec>>("exports"), field<&S::import>("import"),
             field<&S::saved, OptionalCodec<cli::PathCodec>>("saved"), field<&S::error>("error")}};
  }
};

}  // namespace quarnel::core::json

namespace quarnel::cli {
namespace {

// Indexed by the numeric value of crawler::CrawlState, as is the table below: both must keep the
// enum's order, and a new state needs an entry in each.
constexpr std::string_view kStateNames[] = {"Idle",      "Running",  "Paused",
                                            "Analysing", "Finished", "Failed"};
constexpr std::string_view kStateJsonNames[] = {"idle",      "running",  "paused",
                                                "analysing", "finished", "failed"};

std::string one_decimal(double value) {
  // snprintf rounds rather than cuts, so 4.26 gives "4.3" and 12.96 gives "13.0"; it also never
  // writes past the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

std::string_view state_name(crawler::CrawlState state) {
  return kStateNames[static_cast<std::size_t>(state)];
}

std::string_view state_json_name(crawler::CrawlState state) {
  return kStateJsonNames[static_cast<std::size_t>(state)];
}

std::string progress_line(crawler::CrawlState state, const crawler::CrawlProgress& p,
                          std::string_view analysis_label) {
  // Idle, finished and failed fall under "crawling" as well; analysis_label matters only while
  // analysing. With 12 crawled, 3 queued, no errors and 4.26 URLs a second, a running crawl reads
  // "[crawling] 12 crawled, 3 queued, 0 errors, 4.3 URLs/s, " followed by the duration.
  std::string label = state == crawler::CrawlState::paused      ? "paused"
                      : state == crawler::CrawlState::analysing ? "analysing " + std::string(analysis_label)
                                                                : "crawling";
  return "[" + label + "] " + std::to_string(p.crawled) + " crawled, " + std::to_string(p.queued) +
         " queued, " + std::to_string(p.errors) + " errors, " + one_decimal(p.urls_per_sec) +
         " URLs/s, " + format_duration(p.elapsed_secs);
}

std::vector<std::string> summary_lines(const CrawlSummary& s) {
  std::vector<std::string> lines;
  // Each label is padded to eleven characters so that the values line up; a new line needs the
  // same width.
  lines.push_back("crawl      " + s.id);
  lines.push_back("file       " + s.file.string());
  // A stopped outcome already says that the crawl was cut short, so "(interrupted)" is added only
  // to the other outcomes.
  const bool stopped = s.told.outcome == service::CrawlOutcome::stopped;
  lines.push_back("state      " + std::string(service::crawl_outcome_name(s.told.outcome)) +
                  (s.interrupted && !stopped ? " (interrupted)" : ""));
  // The page and error counts come from `told`, not from the crawled and errors figures in
  // `stats`; only the duration is taken from there.
  lines.push_back("pages      " + std::to_string(s.told.pages) + " crawled, " + std::to_string(s.told.errors) +
                  " errors, " + format_duration(s.stats.elapsed_secs));
  if (s.render) lines.push_back("render     " + core::render_tally_text(*s.render));
  // The totals and the health score are the analysis's: none before it ran.
  if (s.told.analysis_pending()) lines.push_back("findings   pending: the analysis has not run");
  // Totals may be present before the analysis is done, so both conditions are needed. The health
  // and reason lines sit inside this block and are withheld with them.
  if (s.issues && s.told.analysis_done) {
    lines.push_back("findings   " + std::to_string(s.issues->errors) + " errors, " +
                    std::to_string(s.issues->notices) + " notices, " +
                    std::to_string(s.issues->improvements) + " improvements");
    if (s.issues->health_score) {
      lines.push_back("health     " + std::to_string(*s.issues->health_score) + "/100");
    }
    if (s.issues->start_problem) {
      lines.push_back("reason     " + exporting::start_problem_text(*s.issues->start_problem));
    }
  }
  for (const auto& file : s.exports) lines.push_back("exported   " + file.string());
  if (s.import) {
    lines.push_back("imported   " + s.import->source + ": " + std::to_string(s.import->rows_read) +
                    " rows read, " + std::to_string(s.import->rows_matched) + " matched, " +
                    std::to_string(s.import->rows_not_in_crawl) + " not in crawl, " +
                    std::to_string(s.import->rows_skipped) + " skipped");
  }
  if (s.saved) lines.push_back("saved      " + s.saved->string());
  return lines;
}

core::Result<std::string, CliError> summary_json(const CrawlSummary& s) {
  // File names on POSIX are arbitrary bytes, while JSON text has to be UTF-8. Every path the
  // records write is checked first: the crawl file, the exports, the imported file and the saved
  // copy. One bad path refuses the whole document, so a path field added to the summary needs its
  // check here. The console form makes no such check.
  bool valid = core::is_valid_utf8(s.file.native());
  for (const auto& file : s.exports) valid = valid && core::is_valid_utf8(file.native());
  if (s.import) valid = valid && core::is_valid_utf8(s.import->file.native());
  if (s.saved) valid = valid && core::is_valid_utf8(s.saved->native());
  if (!valid) return core::fail(CliError::plain("path contains invalid UTF-8 characters"));
  return core::json::write_json(s, core::json::Form::pretty);
}

Done print_summary(const CrawlSummary& summary, bool json) {
  if (json) {
    auto text = summary_json(summary);
    // A refused document returns before anything is printed, so standard output never gets part of
    // the JSON on this path.
    if (!text) return core::fail(std::move(text).error());
    return print_json_text(std::move(*text));
  }
  for (const std::string& line : summary_lines(summary)) {
    // Printing stops at the first line that fails; the lines before it have already been handed to
    // print_line.
    if (auto done = print_line(line); !done) return done;
  }
  return {};
}

}  // namespace quarnel::cli
