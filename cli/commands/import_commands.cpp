/*
 * Carries out the import-data and logs commands and prints their results. A command opens the
 * service, resolves the crawl argument, awaits its service calls and then writes JSON or aligned
 * text lines; a failure on the way becomes the command's error. The log import also starts a
 * detached watcher for interrupts, which shares a CancelState with the callback the import polls.
 * import_data_after_crawl runs the same data import on a service that is already open, but hands a
 * failure back as text in its result.
 */
#include "cli/commands/import_commands.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/interrupts.h"
#include "cli/commands/open_service.h"
#include "core/encoding/utf8.h"
#include "core/json/json.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "service/imports/import_json.h"

namespace quarnel::cli {

// The crawl's current log import as `logs summary --json` writes it.
struct LogsSummaryJson {
  std::string crawl_id;
  // Unset when the crawl has no log import; bots is then empty and counts unset as well.
  std::optional<service::LogImportSummary> import;
  std::vector<service::BotTotal> bots;
  std::optional<service::BotHitCounts> counts;
};

}  // namespace quarnel::cli

namespace quarnel::core::json {

template <>
struct JsonRecord<cli::LogsSummaryJson> {
  static RecordDesc<cli::LogsSummaryJson> describe() {
    using S = cli::LogsSummaryJson;
    return {"LogsSummary",
            {field<&S::crawl_id>("crawl_id"), field<&S::import>("import"), field<&S::bots>("bots"),
             field<&S::counts>("counts")}};
  }
};

}  // namespace quarnel::core::json

namespace quarnel::cli {

namespace fs = std::filesystem;

namespace {

// The longest label, "rows not in crawl", has 17 characters, so 18 leaves one space before the
// value.
constexpr std::size_t kLabelWidth = 18;
constexpr std::size_t kReadingWidth = 26;
constexpr std::size_t kCellWidth = 60;

// Line and newline go out in one write, so output from elsewhere is less likely to land between
// them.
void write_stderr_text(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Pads but does not cut: "host" gets 14 spaces, while a label of 18 or more characters would run
// straight into its value.
std::string labelled(std::string_view label, const std::string& value) {
  std::string line(label);
  line.resize(std::max(line.size(), kLabelWidth), ' ');
  return line + value;
}

// Stops at the first line that cannot be written and returns that failure.
Done print_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (auto done = print_line(line); !done) return done;
  }
  return {};
}

// RFC 3339 in UTC with "+00:00", a fraction only when there is one.
std::string text_time(store::DateTime t) {
  std::string text = service::import_time_text(t);
  // The offset replaces the final letter, so "03:04:05Z" becomes "03:04:05+00:00". This relies on
  // import_time_text ending its text that way.
  text.pop_back();  // the "Z"
  return text + "+00:00";
}

std::string text_time(const std::optional<store::DateTime>& t) {
  return t ? text_time(*t) : "-";
}

// For display only: bytes that are not valid UTF-8 are replaced, so the text may no longer name
// the file. Code that opens files has to keep the fs::path.
std::string path_text(const fs::path& path) {
  std::string text;
  core::append_utf8_with_replacement(path.native(), text);
  return text;
}

// A whole of 0 gives "0.0%" instead of a division by zero; 1 of 8 gives "12.5%".
std::string one_decimal_percent(std::uint64_t part, std::uint64_t whole) {
  const double rate = whole == 0 ? 0.0 : double(part) * 100.0 / double(whole);
  char text[64];
  std::snprintf(text, sizeof text, "%.1f%%", rate);
  return text;
}

// Mapped by name, so the two enums may differ in order. The return after the switch covers values
// outside the enumerators.
analysis::LogFormat log_format_of(LogFormatArg arg) {
  switch (arg) {
    case LogFormatArg::auto_detect: return analysis::LogFormat::automatic;
    case LogFormatArg::combined: return analysis::LogFormat::combined;
    case LogFormatArg::w3c: return analysis::LogFormat::w3c;
  }
  return analysis::LogFormat::automatic;
}

// Keeps the first position of a repeated path. Paths are compared as written, so "a.log" and
// "./a.log" count as two.
void append_once(std::vector<fs::path>& list, const fs::path& path) {
  if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

// The cancel flag of one import and whether its answer is in: a watcher that
// wakes after the answer (its listener stopped) sets nothing.
struct CancelState {
  std::atomic<bool> cancelled{false};
  std::atomic<bool> answered{false};
};

// Both pointers are taken by value because the coroutine runs detached: its frame then keeps the
// listener and the flags alive even if logs_import has already returned.
boost::asio::awaitable<void> watch_interrupt(std::shared_ptr<InterruptListener> listener,
                                             std::shared_ptr<CancelState> state) {
  co_await listener->next();
  if (!state->answered.load()) state->cancelled.store(true);
}

// Paths are checked before the service is opened, so a mistyped file name fails early. The import
// ends in one of three ways: a printed result, an error, or exit code 130 after an interrupt.
boost::asio::awaitable<Answer> logs_import(const LogsImportArgs& args, const CliContext& context) {
  auto paths = collect_log_paths(args.paths);
  if (!paths) co_return core::fail(std::move(paths).error());
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto id = co_await resolve_crawl_arg(*service, args.crawl);
  if (!id) co_return core::fail(std::move(id).error());

  auto state = std::make_shared<CancelState>();
  const auto executor = co_await boost::asio::this_coro::executor;
  auto listener = std::make_shared<InterruptListener>(executor);
  // Nothing awaits the watcher; it ends on an interrupt or when the listener is stopped below.
  boost::asio::co_spawn(executor, watch_interrupt(listener, state), boost::asio::detached);
  auto status_line = std::make_shared<StatusLine>(context.quiet);
  // The callback owns a share of the status line, so the line lives as long as the service holds
  // the callback.
  service::LogProgress progress = [status_line](float fraction, std::string_view label) {
    // Clamped before rounding, so a fraction slightly outside the range still shows 0 to 100;
    // 0.426 shows as 43.
    const double percent = std::round(std::clamp(double(fraction), 0.0, 1.0) * 100.0);
    status_line->update("importing " + std::to_string(static_cast<int>(percent)) + "% " +
                        std::string(label));
  };
  // This is polled by the service: an interrupt only sets the flag, and the import ends when the
  // service acts on it.
  service::LogCancel cancel = [state] { return state->cancelled.load(); };

  std::string import_id = *id;
  std::vector<fs::path> files = std::move(*paths);
  std::optional<std::string> host = args.host;
  auto result = co_await service->import_logs(std::move(import_id), std::move(files),
                                              log_format_of(args.format), std::move(host),
                                              std::move(progress), std::move(cancel));
  // The order matters: answered is set before stop() wakes the watcher, which would otherwise take
  // the wake-up for an interrupt and set the cancel flag.
  state->answered.store(true);
  const bool cancelled = state->cancelled.load();
  listener->stop();
  // The progress text has to go before anything else is printed, or the result would share its
  // line.
  status_line->clear();

  if (!result) {
    // The flag counts only when the import failed. An interrupt that came too late to stop it
    // leaves a normal result, which is printed as usual.
    if (cancelled) {
      if (!context.quiet) write_stderr_text("cancelled: no data was written");
      // By shell convention 130 means ended by SIGINT: 128 plus signal number 2.
      co_return 130;
    }
    co_return core::fail(from_service_error(result.error()));
  }
  auto done = context.json ? print_json(*result) : print_log_import_result(*result);
  if (!done) co_return core::fail(std::move(done).error());
  // What the import left unread is said beside the result, also with --json.
  for (const std::string& warning : result->warnings) write_stderr_text("warning: " + warning);
  co_return 0;
}

boost::asio::awaitable<Answer> logs_summary(const LogsSummaryArgs& args,
                                            const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto id = co_await resolve_crawl_arg(*service, args.crawl);
  if (!id) co_return core::fail(std::move(id).error());
  std::string summary_id = *id;
  auto summary = co_await service->log_import_summary(std::move(summary_id));
  if (!summary) co_return core::fail(from_service_error(summary.error()));
  // Starts with empty bots and unset counts, which is already the full answer when there is no
  // import; both are filled in later for the JSON form.
  LogsSummaryJson json{*id, *summary, {}, std::nullopt};
  // Having no import is not an error: the exit code is 0, JSON still names the crawl, and the text
  // form writes its hint to stderr.
  if (!*summary) {
    if (context.json) {
      auto done = print_json(json);
      if (!done) co_return core::fail(std::move(done).error());
    } else {
      write_stderr_text("no server log import in this crawl: run `quarnel-cli logs import " +
                        args.crawl + " <file|folder>`");
    }
    co_return 0;
  }
  // Each service call consumes its string, so a fresh copy of the id is made every time.
  std::string bots_id = *id;
  auto bots = co_await service->list_bots(std::move(bots_id));
  if (!bots) co_return core::fail(from_service_error(bots.error()));
  std::string counts_id = *id;
  auto counts = co_await service->bot_hit_counts(std::move(counts_id));
  if (!counts) co_return core::fail(from_service_error(counts.error()));
  if (context.json) {
    json.bots = std::move(*bots);
    json.counts = *counts;
    auto done = print_json(json);
    if (!done) co_return core::fail(std::move(done).error());
    co_return 0;
  }
  // Each step runs only if the one before it succeeded, so the single check at the end reports the
  // first failure.
  Done done = print_line(labelled("imported at", text_time((*summary)->imported_at)));
  if (done) done = print_log_import_info(**summary);
  if (done) done = print_bot_totals(*bots);
  if (done) done = print_bot_hit_counts(*counts);
  if (!done) co_return core::fail(std::move(done).error());
  co_return 0;
}

}  // namespace

// --- import-data ----------------------------------------------------------------

std::string import_source_name(const std::optional<std::string>& name, const fs::path& file) {
  // A name that is blank after trimming counts as not given, and the file name is used instead.
  if (name) {
    const std::string_view trimmed = core::text::trim_white_space(*name);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  const std::string component = path_text(file.filename());
  const std::size_t dot = component.rfind('.');
  // Only the last extension is removed: "a.b.csv" gives "a.b". A leading dot is part of the name,
  // so ".data" stays whole, and ".." needs its own test because its last dot is at index 1 and
  // would leave ".".
  if (dot == std::string::npos || dot == 0 || component == "..") return component;
  return component.substr(0, dot);
}

Done print_import_summary(const service::ImportReport& r) {
  std::vector<std::string> lines = {
      labelled("source", r.source),
      labelled("file", path_text(r.file)),
      labelled("rows read", std::to_string(r.rows_read)),
      labelled("rows matched", std::to_string(r.rows_matched)),
      labelled("rows not in crawl", std::to_string(r.rows_not_in_crawl)),
      labelled("rows skipped", std::to_string(r.rows_skipped)),
      labelled("columns", std::to_string(r.columns.size())),
      labelled("url column", std::to_string(r.url_column) + " (" + r.url_column_name + ")"),
  };
  // The line appears only when both the column number and its name are known.
  if (r.priority_column && r.priority_column_name) {
    lines.push_back(labelled("priority column", std::to_string(*r.priority_column) + " (" +
                                                    *r.priority_column_name + ")"));
  }
  return print_lines(lines);
}

boost::asio::awaitable<Answer> cmd_import_data(const ImportDataArgs& args,
                                               const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto id = co_await resolve_crawl_arg(*service, args.crawl);
  if (!id) co_return core::fail(std::move(id).error());
  std::string import_id = *id;
  fs::path file = args.file;
  // The source name is settled before the call, so the service gets a finished name, taken from
  // the option or from the file.
  std::string name = import_source_name(args.name, args.file);
  auto report =
      co_await service->import_data(std::move(import_id), std::move(file), std::move(name),
                                    args.url_column, args.priority_column);
  if (!report) co_return core::fail(from_service_error(report.error()));
  auto done = context.json ? print_json(*report) : print_import_summary(*report);
  if (!done) co_return core::fail(std::move(done).error());
  co_return 0;
}

boost::asio::awaitable<CrawlDataImport> import_data_after_crawl(const service::Service& service,
                                                                const std::string& crawl_id,
                                                                const CrawlArgs& args,
                                                                StatusLine& status_line) {
  CrawlDataImport out;
  if (!args.import_data) co_return out;
  status_line.message("importing " + path_text(*args.import_data));
  std::string import_id = crawl_id;
  fs::path file = *args.import_data;
  std::string name = import_source_name(args.import_name, *args.import_data);
  auto report = co_await service.import_data(std::move(import_id), std::move(file), std::move(name),
                                             args.import_url_column, args.import_priority_column);
  // A failure fills error and leaves outcome at its default.
  if (!report) {
    out.error = "import failed: " + from_service_error(report.error()).text();
    co_return out;
  }
  // The values are matched by position, so their order must follow the fields of ImportOutcome;
  // two swapped row counts would still compile.
  out.outcome = ImportOutcome{report->source,
                              report->file,
                              report->rows_read,
                              report->rows_matched,
                              report->rows_not_in_crawl,
                              report->rows_skipped,
                              report->url_column,
                              report->url_column_name,
                              report->priority_column,
                              report->priority_column_name};
  co_return out;
}

// --- logs ---------------------------------------------------------------------------

bool has_log_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "..") return false;
  const std::size_t dot = name.rfind('.');
  // Only the last extension counts: "access.log.gz" passes as gz, "access.log.1" does not. A file
  // named just ".log" has no extension and is refused.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (!core::is_valid_utf8(extension)) return false;
  // Lower-casing makes "ACCESS.LOG" pass as well.
  const std::string lower = core::text::ascii_lower(extension);
  return lower == "log" || lower == "txt" || lower == "gz";
}

// Expands the arguments into files, in argument order, and fails on the first bad one. A folder
// adds its direct entries, sorted, without going into subfolders: "b.log logs", with a.gz and
// c.txt in logs, gives b.log, logs/a.gz, logs/c.txt.
core::Result<std::vector<fs::path>, CliError> collect_log_paths(
    const std::vector<fs::path>& paths) {
  std::vector<fs::path> out;
  for (const fs::path& given : paths) {
    const std::string shown = path_text(given);
    // Tested before the file system is asked, since a URL would otherwise be reported as a path
    // that does not exist.
    if (shown.find("://") != std::string::npos) {
      return core::fail(CliError::plain(
          "`" + shown + "` is a remote URL: download the log first and pass the local file"));
    }
    std::error_code error;
    // The error_code overload reports trouble through error instead of throwing. Links are
    // followed, so a link to a folder is handled as a folder.
    const fs::file_status status = fs::status(given, error);
    if (error || !fs::exists(status)) {
      return core::fail(
          CliError::plain(shown +
                          " does not exist: pass the path of a server log file or of the folder "
                          "that contains it"));
    }
    if (!fs::is_directory(status)) {
      // A file named directly must have a log extension or the command fails; inside a folder,
      // files with other extensions are passed over.
      if (!has_log_extension(given)) {
        return core::fail(
            CliError::plain(shown +
                            " is not a server log: allowed formats are .log, .txt and .gz (pass "
                            "the log file itself or a folder)"));
      }
      append_once(out, given);
      continue;
    }
    const std::string unreadable = "cannot read the folder " + shown;
    std::vector<fs::path> kept;
    fs::directory_iterator it(given, error);
    if (error) return core::fail(CliError::plain(error.message()).context(unreadable));
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) return core::fail(CliError::plain(error.message()).context(unreadable));
      std::error_code entry_error;
      const fs::file_status entry = fs::status(it->path(), entry_error);
      // Entries that cannot be examined, such as dangling links, are skipped like subfolders and
      // do not fail the folder.
      if (entry_error || fs::is_directory(entry) || !fs::exists(entry)) continue;
      if (has_log_extension(it->path())) kept.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if the
    // folder were finished. This check tells the two apart and keeps a partly read folder from
    // being accepted.
    if (error) return core::fail(CliError::plain(error.message()).context(unreadable));
    // A folder without logs is an error even when other arguments did supply files.
    if (kept.empty()) {
      return core::fail(
          CliError::plain("no .log, .txt or .gz file in " + shown +
                          ": pass a folder that contains server logs, or list the files"));
    }
    // Directory iteration has no defined order; sorting makes the list the same from run to run.
    std::sort(kept.begin(), kept.end());
    for (const fs::path& file : kept) append_once(out, file);
  }
  // Reached only when no paths were passed: an argument that gets through the loop leaves at least
  // one file in the list.
  if (out.empty()) {
    return core::fail(CliError::plain(
        "there is no log file to read: pass at least one .log, .txt or .gz file or a folder"));
  }
  return out;
}

// Used for a fresh import and for `logs summary`, so a change here shows in both.
Done print_log_import_info(const service::LogImportSummary& s) {
  return print_lines({
      labelled("files", std::to_string(s.files.size())),
      labelled("lines read", std::to_string(s.lines_read)),
      labelled("lines parsed", std::to_string(s.lines_parsed)),
      labelled("lines unreadable", std::to_string(s.lines_unreadable)),
      labelled("bot lines", std::to_string(s.bot_lines)),
      labelled("other host lines", std::to_string(s.other_host_lines)),
      labelled("window", text_time(s.first) + " .. " + text_time(s.last)),
      labelled("host", s.host),
      labelled("URL cap reached", s.urls_capped ? "yes (some distinct URLs were dropped)" : "no"),
  });
}

Done print_log_import_result(const service::LogImportResult& r) {
  if (auto done = print_log_import_info(r.summary); !done) return done;
  std::vector<std::string> lines = {labelled("hits written", std::to_string(r.hits)),
                                    labelled("days written", std::to_string(r.days))};
  for (const auto& [id, count] : r.readings) {
    std::string line = id;
    // Padded here because labelled stops at 18 characters and these ids get a column of 26. A
    // longer id is kept whole.
    line.resize(std::max(line.size(), kReadingWidth), ' ');
    lines.push_back(line + std::to_string(count));
  }
  return print_lines(lines);
}

Done print_bot_totals(const std::vector<service::BotTotal>& bots) {
  // Without bots not even the heading is printed, and the result counts as success.
  if (bots.empty()) return {};
  Table table({"Bot", "Family", "Hits", "URLs", "Last access", "Error rate"});
  // Columns count from zero: hits, URLs and error rate are right-aligned.
  table.right_align(2);
  table.right_align(3);
  table.right_align(5);
  for (const service::BotTotal& b : bots) {
    // Any family other than ai is shown as "search", so a new BotFamily value needs its own text
    // here. The rate is errors over hits: 3 of 40 gives "7.5%".
    table.add_row({b.bot_id, b.family == store::BotFamily::ai ? "ai" : "search",
                   std::to_string(b.hits), std::to_string(b.urls), text_time(b.last),
                   one_decimal_percent(b.errors, b.hits)});
  }
  if (auto done = print_lines({"", "Bots"}); !done) return done;
  return layout_table_columns(table, kCellWidth);
}

Done print_bot_hit_counts(const service::BotHitCounts& c) {
  Table table({"Filter", "URLs"});
  table.right_align(1);
  // The array order is the order of the printed rows, and rows with a count of 0 are kept.
  const std::pair<const char*, std::uint64_t> rows[] = {
      {"All", c.all},
      {"Hit by AI bots", c.ai},
      {"Hit by search bots", c.search},
      {"Not in crawl", c.not_in_crawl},
      {"Never hit", c.never_hit},
      {"Bot got an error", c.bot_error},
      {"Bot got a redirect", c.bot_redirect},
      {"Hit but not indexable", c.hit_not_indexable},
      {"Hit despite robots.txt", c.hit_despite_robots},
  };
  for (const auto& [label, count] : rows) table.add_row({label, std::to_string(count)});
  // The table is complete before its heading goes out, and a failed heading keeps the table from
  // being printed.
  if (auto done = print_lines({"", "Filters"}); !done) return done;
  return layout_table_columns(table, kCellWidth);
}

// The arguments stay inside command and are passed on by reference, so command must live until the
// awaited coroutine is done.
boost::asio::awaitable<Answer> cmd_logs(const LogsCommand& command, const CliContext& context) {
  if (const auto* args = std::get_if<LogsImportArgs>(&command.value))
    co_return co_await logs_import(*args, context);
  // Takes whatever is not an import for a summary: with a third alternative in the variant,
  // std::get would throw here.
  co_return co_await logs_summary(std::get<LogsSummaryArgs>(command.value), context);
}

}  // namespace quarnel::cli
