#include "cli/commands/crawl_summary.h"

#include <cstdio>

#include "cli/commands/console_output.h"
#include "core/encoding/utf8.h"
#include "core/json/writer.h"

namespace quarnel::cli {
namespace {

constexpr std::string_view kStateNames[] = {"Idle",      "Running",  "Paused",
                                            "Analysing", "Finished", "Failed"};
constexpr std::string_view kStateJsonNames[] = {"idle",      "running",  "paused",
                                                "analysing", "finished", "failed"};

std::string one_decimal(double value) {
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
  std::string label = state == crawler::CrawlState::paused      ? "paused"
                      : state == crawler::CrawlState::analysing ? "analysing " + std::string(analysis_label)
                                                                : "crawling";
  return "[" + label + "] " + std::to_string(p.crawled) + " crawled, " + std::to_string(p.queued) +
         " queued, " + std::to_string(p.errors) + " errors, " + one_decimal(p.urls_per_sec) +
         " URLs/s, " + format_duration(p.elapsed_secs);
}

std::vector<std::string> summary_lines(const CrawlSummary& s) {
  std::vector<std::string> lines;
  lines.push_back("crawl      " + s.id);
  lines.push_back("file       " + s.file.string());
  lines.push_back("state      " + std::string(state_name(s.state)) + (s.interrupted ? " (interrupted)" : ""));
  lines.push_back("pages      " + std::to_string(s.stats.crawled) + " crawled, " +
                  std::to_string(s.stats.errors) + " errors, " + format_duration(s.stats.elapsed_secs));
  if (s.issues) {
    lines.push_back("findings   " + std::to_string(s.issues->errors) + " errors, " +
                    std::to_string(s.issues->notices) + " notices, " +
                    std::to_string(s.issues->improvements) + " improvements");
    if (s.issues->health_score) {
      lines.push_back("health     " + std::to_string(*s.issues->health_score) + "/100");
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
  bool bad_path = false;
  std::string text;
  core::json::Writer out(text, core::json::Form::pretty, core::json::FloatStyle::record);
  const auto path = [&](const std::filesystem::path& p) {
    if (!core::is_valid_utf8(p.native())) bad_path = true;
    out.string(p.native());
  };
  const auto optional_text = [&](const std::optional<std::string>& t) {
    if (t) {
      out.string(*t);
    } else {
      out.null();
    }
  };
  out.begin_object();
  out.key("id");
  out.string(s.id);
  out.key("file");
  path(s.file);
  out.key("state");
  out.string(state_json_name(s.state));
  out.key("interrupted");
  out.boolean(s.interrupted);
  out.key("stats");
  out.begin_object();
  out.key("crawled");
  out.unsigned_integer(s.stats.crawled);
  out.key("queued");
  out.unsigned_integer(s.stats.queued);
  out.key("errors");
  out.unsigned_integer(s.stats.errors);
  out.key("urls_per_sec");
  out.floating(s.stats.urls_per_sec);
  out.key("elapsed_secs");
  out.floating(s.stats.elapsed_secs);
  out.key("memory_bytes");
  out.unsigned_integer(s.stats.memory_bytes);
  out.key("db_bytes");
  out.unsigned_integer(s.stats.db_bytes);
  out.key("active_threads");
  out.unsigned_integer(s.stats.active_threads);
  out.end_object();
  out.key("issues");
  if (s.issues) {
    out.begin_object();
    out.key("total_urls");
    out.unsigned_integer(s.issues->total_urls);
    out.key("errors");
    out.unsigned_integer(s.issues->errors);
    out.key("notices");
    out.unsigned_integer(s.issues->notices);
    out.key("improvements");
    out.unsigned_integer(s.issues->improvements);
    out.key("health_score");
    if (s.issues->health_score) {
      out.unsigned_integer(*s.issues->health_score);
    } else {
      out.null();
    }
    out.end_object();
  } else {
    out.null();
  }
  out.key("exports");
  out.begin_array();
  for (const auto& file : s.exports) path(file);
  out.end_array();
  out.key("import");
  if (s.import) {
    const ImportOutcome& i = *s.import;
    out.begin_object();
    out.key("source");
    out.string(i.source);
    out.key("file");
    path(i.file);
    out.key("rows_read");
    out.unsigned_integer(i.rows_read);
    out.key("rows_matched");
    out.unsigned_integer(i.rows_matched);
    out.key("rows_not_in_crawl");
    out.unsigned_integer(i.rows_not_in_crawl);
    out.key("rows_skipped");
    out.unsigned_integer(i.rows_skipped);
    out.key("url_column");
    out.unsigned_integer(i.url_column);
    out.key("url_column_name");
    out.string(i.url_column_name);
    out.key("priority_column");
    if (i.priority_column) {
      out.unsigned_integer(*i.priority_column);
    } else {
      out.null();
    }
    out.key("priority_column_name");
    optional_text(i.priority_column_name);
    out.end_object();
  } else {
    out.null();
  }
  out.key("saved");
  if (s.saved) {
    path(*s.saved);
  } else {
    out.null();
  }
  out.key("error");
  optional_text(s.error);
  out.end_object();
  if (bad_path) return core::fail(CliError::plain("path contains invalid UTF-8 characters"));
  return text;
}

Done print_summary(const CrawlSummary& summary, bool json) {
  if (json) {
    auto text = summary_json(summary);
    if (!text) return core::fail(std::move(text).error());
    return print_line(*text);
  }
  for (const std::string& line : summary_lines(summary)) {
    if (auto done = print_line(line); !done) return done;
  }
  return {};
}

}  // namespace quarnel::cli
