/*
 * Reads, stores, lists, removes and runs schedules, and turns their settings and results into
 * text. A typed time becomes a spec that the service validates, is stored with its action, exports
 * and imports, and comes back out through the formatting functions when listed. A run is a race:
 * one detached coroutine waits for the run and another for an interrupt, both report on a shared
 * channel, and the first signal decides the exit code. Results go to standard output, while notes,
 * warnings and progress go to standard error. Schedules printed as JSON pass through redaction
 * first.
 */
#include "cli/commands/schedule_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "cli/commands/console_output.h"
#include "cli/commands/crawl_config_builder.h"
#include "cli/commands/export_items.h"
#include "cli/commands/interrupts.h"
#include "cli/commands/mirror_command.h"
#include "cli/commands/open_service.h"
#include "cli/commands/os_task.h"
#include "cli/commands/out_format.h"
#include "core/async/channel.h"
#include "core/config/redact.h"
#include "core/text/unicode.h"
#include "mirror/options.h"
#include "mirror/options_redact.h"
#include "service/imports/import_file.h"
#include "service/schedules/scheduler.h"

namespace quarnel::cli {

namespace fs = std::filesystem;
using service::ScheduleSpec;

namespace {

// Begins with the quote that closes the text put after "cannot read '", so it only makes sense at
// the end of that message.
constexpr std::string_view kWhenUsage = "'. Use: daily HH:MM | weekly DAY HH:MM | every Nh | once YYYY-MM-DDTHH:MM";
// Position is the weekday number, Monday 0 to Sunday 6, in both tables; parsing and formatting
// both rely on this order.
constexpr std::string_view kShortDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::string_view kLongDays[] = {"monday", "tuesday", "wednesday", "thursday",
                                          "friday", "saturday", "sunday"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Takes the short or the long name in any letter case: "Wed" and "WEDNESDAY" both give 2.
// Abbreviations in between, such as "weds", give nothing.
std::optional<std::uint8_t> weekday_of(std::string_view word) {
  const std::string lower = ascii_lower(word);
  for (std::uint8_t i = 0; i < 7; ++i) {
    if (lower == kShortDays[i] || lower == kLongDays[i]) return i;
  }
  return std::nullopt;
}

// Runs of whitespace count as one break and give no empty words, so the word counts the parser
// tests hold however the text is spaced.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has no promised content, so it is cleared before the next word is
      // gathered.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

// Accepts a number with an optional plus sign in front and h behind: "6", "6h" and "+6h" all give
// 6, while "h" and "-6h" give nothing. Zero passes here; whether it is a usable interval is left
// to the validation of the whole spec.
std::optional<std::uint32_t> hours_of(std::string word) {
  while (!word.empty() && (word.back() == 'h' || word.back() == 'H')) word.pop_back();
  if (!word.empty() && word.front() == '+') word.erase(0, 1);
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit sum cannot wrap however long the word is: 4294967295
    // still fits the result, 4294967296 is refused.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

Answer done_or(Done done, int code = 0) {
  if (!done) return core::fail(std::move(done).error());
  return code;
}

void write_stderr(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

std::string local_now() {
  const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  return service::format_local_time(now, "%Y-%m-%d %H:%M:%S");
}

std::string last_result_cell(const service::Schedule& s) {
  if (!s.last_result) return "";
  const auto& r = *s.last_result;
  // An unset ok means the run has not ended, so there are three states: unset is running, true is
  // ok, false is failed.
  const char* word = !r.ok ? "running" : (*r.ok ? "ok" : "failed");
  return std::string(word) + ": " + r.message;
}

// What keeps a listed schedule from running, said beside either form of the
// list: on standard error, as the run would fail.
void warn_of_stored_schedules(const std::vector<service::Schedule>& schedules) {
  for (const service::Schedule& s : schedules) {
    // The result is named for its error: it is false when the schedule is refused, and then holds
    // the reason.
    if (auto refused = service::refuse_stored_schedule(s); !refused) {
      write_stderr("warning: schedule '" + s.id + "' does not run: " + refused.error().message);
    }
  }
}

Answer list(const service::Service& service, const CliContext& context) {
  const std::vector<service::Schedule> schedules = service.list_schedules();
  if (context.json) {
    warn_of_stored_schedules(schedules);
    std::vector<service::Schedule> shown;
    for (const auto& s : schedules) shown.push_back(redact_schedule(s));
    return done_or(print_json(shown));
  }
  Table table({"Id", "Name", "When", "Action", "On", "Next run", "Last result"});
  for (const service::Schedule& s : schedules) {
    const auto next = service::next_run(s);
    table.add_row({s.id, s.name, format_schedule_when(s.spec), format_schedule_action(s.action),
                   s.enabled ? "yes" : "no", next ? service::format_local_minutes(*next) : "-",
                   last_result_cell(s)});
  }
  if (auto printed = layout_table_columns(table, 60); !printed) return core::fail(std::move(printed).error());
  warn_of_stored_schedules(schedules);
  if (schedules.empty()) write_stderr("no schedules (add one with `quarnel-cli schedule add`)");
  return 0;
}

// Gathers and checks everything first and stores the schedule in one late step, so a refusal on
// the way leaves nothing stored. Of the action options, --mirror goes before --config, and
// --config before the profile.
Answer add(const service::Service& service, const ScheduleAddArgs& args, const CliContext& context) {
  auto spec = parse_schedule_when(args.when);
  if (!spec) return core::fail(std::move(spec).error());
  service::ScheduleAction action;
  if (args.mirror) {
    MirrorArgs wget;
    wget.wget = *args.mirror;
    auto translated = wget_args(wget);
    if (!translated) return core::fail(std::move(translated).error());
    // What the download will not do (a file it will not write, say) is
    // said here, as `mirror` says it: the runs have no one to tell.
    for (const std::string& note : translated->notes) write_stderr("note: " + note);
    // The runs crawl the list as it is now: a later change to the file is
    // not theirs to see.
    for (const mirror::InputFileRead& read : translated->input_files) {
      write_stderr("note: --input-file " + read.path + ": its " + std::to_string(read.urls) +
                   " URLs are kept with the schedule as they are now; a later change to the file is not read");
    }
    service::MirrorAction mirror;
    mirror.options = std::move(translated->options);
    action = std::move(mirror);
  } else if (args.config) {
    auto config = load_config_file(*args.config);
    if (!config) return core::fail(std::move(config).error());
    // The contents of the file are stored, not its path, so later edits to it do not reach the
    // runs. A profile, in the branch below, is stored by its name instead.
    action = service::CrawlAction{std::nullopt, std::move(*config), args.name};
  } else {
    action = service::CrawlAction{args.profile, std::nullopt, args.name};
  }
  service::Schedule schedule;
  schedule.name = args.name;
  schedule.spec = *spec;
  schedule.action = std::move(action);
  schedule.created_at = service.clock().now();
  schedule.enabled = !args.disabled;
  if (args.webhook) {
    if (!args.webhook->starts_with("http://") && !args.webhook->starts_with("https://")) {
      return core::fail(CliError::plain("--webhook needs an http or https URL (got '" + *args.webhook + "')"));
    }
    schedule.alert_webhook = *args.webhook;
  }
  // The service stores the paths absolute, from this folder: the runs start
  // elsewhere.
  auto items = build_export_items(args.exports);
  if (!items) return core::fail(std::move(items).error());
  if (!items->empty()) {
    if (auto folder = checked_out_folder(args.exports.out, "schedule add"); !folder) return core::fail(std::move(folder).error());
  }
  schedule.exports = std::move(*items);
  for (const Path& file : args.import) {
    // A file to import that cannot be opened is refused where it is typed,
    // not found missing by every run; a run still says one gone since.
    if (auto opened = service::open_import_file(file, service::ImportScope::anywhere(), false); !opened) {
      return core::fail(from_service_error(opened.error()));
    }
    service::ScheduleImport import;
    import.file = file.string();
    // The name comes from the file: "data/links.csv" is stored as "links". A path that leaves no
    // usable stem, such as one ending in "..", gets "import".
    const std::string stem = file.stem().string();
    import.name = stem.empty() || stem == "." || stem == ".." ? "import" : stem;
    schedule.imports.push_back(std::move(import));
  }
  auto stored = from_service(service.add_schedule(std::move(schedule)));
  if (!stored) return core::fail(std::move(stored).error());
  if (context.json) return done_or(print_json(redact_schedule(*stored)));
  if (auto printed = print_line(stored->id); !printed) return core::fail(std::move(printed).error());
  const std::vector<service::Schedule> listed = service.list_schedules();
  // The new schedule is already in this list, so one match is itself and only a second one is a
  // clash.
  if (std::count_if(listed.begin(), listed.end(), [&](const service::Schedule& s) { return s.name == stored->name; }) > 1) {
    write_stderr("note: another schedule is named '" + stored->name + "': give this one's id to run or remove it");
  }
  write_stderr("added '" + stored->name + "' (" + format_schedule_when(stored->spec) +
               "); it runs while `quarnel-cli serve` or the app is open, or install an OS task: "
               "quarnel-cli schedule os-task " +
               stored->id + " --install");
  return 0;
}

Answer remove(const service::Service& service, const std::string& id_or_name, const CliContext& context) {
  // By its name too, as run-schedule finds it.
  auto found = from_service(service.find_schedule(id_or_name));
  if (!found) return core::fail(std::move(found).error());
  const std::string id = found->id;
  auto removed = from_service(service.remove_schedule(id));
  if (!removed) return core::fail(std::move(removed).error());
  if (context.json) {
    core::json::Object object;
    object.insert_or_assign("removed", core::json::Value(id));
    return done_or(print_line(core::json::serialize(core::json::Value(std::move(object)), core::json::Form::pretty)));
  }
  return done_or(print_line("removed schedule " + id));
}

struct RunEnded {
  service::ServiceResult<service::ScheduleResult> result;
};
struct Interrupted {};
using RunSignal = std::variant<RunEnded, Interrupted>;
using RunChannel = core::async::Channel<RunSignal>;

// Takes its arguments by value because it runs detached: after an interrupt the command returns
// while this may still be waiting, and references into its frame would dangle.
boost::asio::awaitable<void> forward_run(service::Service service, std::string id, std::shared_ptr<RunChannel> channel) {
  auto result = co_await service::start_schedule_run(service, std::move(id), true);
  RunSignal ended = RunEnded{std::move(result)};
  (void)co_await channel->send(std::move(ended));
}

// The shared pointers keep the listener and the channel alive for as long as this detached wait
// lasts. If the run ended first, a send has no receiver left and its outcome is ignored.
boost::asio::awaitable<void> forward_interrupt(std::shared_ptr<InterruptListener> listener,
                                               std::shared_ptr<RunChannel> channel) {
  co_await listener->next();
  RunSignal interrupt = Interrupted{};
  (void)co_await channel->send(std::move(interrupt));
}

}  // namespace

// Splits the text into words and picks the kind by the first word and the word count, so a missing
// or extra word is refused: "weekly Wed 09:30" becomes weekday 2 with "09:30". The clock text of
// daily and weekly is passed on unread and left to the validation at the end.
core::Result<ScheduleSpec, CliError> parse_schedule_when(std::string_view text) {
  const auto unreadable = [&] { return CliError::plain("cannot read '" + std::string(text) + std::string(kWhenUsage)); };
  const std::vector<std::string> words = words_of(text);
  std::optional<ScheduleSpec> spec;
  if (words.size() == 2 && words[0] == "daily") {
    spec = service::DailySpec{words[1]};
  } else if (words.size() == 3 && words[0] == "weekly") {
    const auto day = weekday_of(words[1]);
    if (!day) {
      return core::fail(
          CliError::plain("unknown weekday '" + words[1] + "' (mon, tue, wed, thu, fri, sat, sun)"));
    }
    spec = service::WeeklySpec{*day, words[2]};
  } else if (words.size() == 2 && words[0] == "every") {
    const auto hours = hours_of(words[1]);
    if (!hours) return core::fail(unreadable());
    spec = service::EveryHoursSpec{*hours};
  } else if (words.size() == 2 && words[0] == "once") {
    const auto at = service::parse_local_minutes_or_seconds(words[1]);
    if (!at) return core::fail(unreadable());
    spec = service::OnceSpec{*at};
  } else {
    return core::fail(unreadable());
  }
  // The service validates whole schedules, so the spec goes into an otherwise default one that is
  // thrown away afterwards.
  service::Schedule probe;
  probe.spec = *spec;
  if (auto valid = from_service(service::validate_schedule(probe)); !valid) return core::fail(std::move(valid).error());
  return *spec;
}

// Writes the form that the parser above reads, so a listed time can be typed back in: 6 hours give
// "every 6h", weekday 2 at 09:30 gives "weekly wed 09:30".
std::string format_schedule_when(const ScheduleSpec& spec) {
  if (const auto* d = std::get_if<service::DailySpec>(&spec)) return "daily " + d->time;
  if (const auto* w = std::get_if<service::WeeklySpec>(&spec)) {
    // The remainder keeps a stored weekday above 6 inside the table of seven: 9 would show as day
    // 2, "wed".
    return "weekly " + std::string(kShortDays[w->weekday % 7]) + " " + w->time;
  }
  if (const auto* e = std::get_if<service::EveryHoursSpec>(&spec)) return "every " + std::to_string(e->hours) + "h";
  return "once " + service::format_local_date_time(std::get<service::OnceSpec>(spec).at, "%Y-%m-%dT%H:%M");
}

std::string format_schedule_action(const service::ScheduleAction& action) {
  if (const auto* crawl = std::get_if<service::CrawlAction>(&action)) {
    return crawl->profile ? "crawl (profile " + *crawl->profile + ")" : "crawl";
  }
  const auto& urls = std::get<service::MirrorAction>(action).options.urls;
  return "mirror " + (urls.empty() ? std::string() : urls.front());
}

// Works on a copy, so the schedule passed in keeps its secrets. A crawl without a config of its
// own fails both tests and is returned as it is.
service::Schedule redact_schedule(const service::Schedule& schedule) {
  service::Schedule shown = schedule;
  if (auto* crawl = std::get_if<service::CrawlAction>(&shown.action); crawl && crawl->config) {
    crawl->config = core::redact_secrets(*crawl->config);
  } else if (auto* mirror = std::get_if<service::MirrorAction>(&shown.action)) {
    mirror->options = mirror::redact_mirror_options(mirror->options);
  }
  return shown;
}

// Builds the lines in a fixed order and leaves printing to the caller. Worsened findings and the
// changed counts add lines only when there are some; the verdict comes last.
std::vector<std::string> change_summary_lines(const service::ChangeSummary& s) {
  // A side without a score shows a dash, as in "Health: - -> 82".
  const auto score = [](const std::optional<std::uint8_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  std::vector<std::string> lines;
  lines.push_back("Health: " + score(s.health_before) + " -> " + score(s.health_after));
  lines.push_back("URLs with errors: " + n(s.urls_with_errors_before) + " -> " + n(s.urls_with_errors_after) +
                  "   notices: " + n(s.urls_with_notices_before) + " -> " + n(s.urls_with_notices_after) +
                  "   improvements: " + n(s.urls_with_improvements_before) + " -> " +
                  n(s.urls_with_improvements_after));
  lines.push_back("New findings: " + n(s.new_findings.size()) + "   resolved: " + n(s.resolved_findings.size()) +
                  "   worsened: " + n(s.worsened_findings.size()));
  for (const auto& w : s.worsened_findings) lines.push_back("  " + w.issue_id + ": " + n(w.before) + " -> " + n(w.after));
  // The window's figure: every page broken now that was not before.
  lines.push_back("Lost indexable: " + n(s.lost_indexable) + "   new broken: " + n(s.shown_broken()));
  std::string changed;
  for (const auto& [name, count] : s.counts) {
    // Unset and zero counts are both left out. With a at 3, b at 0 and c at 2 the line reads
    // "Changed: a 3, c 2"; with nothing left there is no line.
    if (!count || *count == 0) continue;
    if (!changed.empty()) changed += ", ";
    changed += name + " " + n(*count);
  }
  if (!changed.empty()) lines.push_back("Changed: " + changed);
  // The verdict the window tells beside the same figures.
  switch (analysis::change_verdict(s)) {
    case analysis::ChangeVerdict::regression: {
      std::string reasons;
      for (const auto& r : s.reasons) reasons += (reasons.empty() ? "" : ", ") + r;
      lines.push_back("Regression: " + reasons);
      break;
    }
    case analysis::ChangeVerdict::new_broken:
      lines.push_back(
          "New broken pages, but no regression: none answered 2xx before; health, error types and indexability held");
      break;
    case analysis::ChangeVerdict::more_errors:
      lines.push_back("More errors, but no regression: health, error types, indexability and links held");
      break;
    case analysis::ChangeVerdict::no_regression: lines.push_back("No regression"); break;
  }
  return lines;
}

Done print_change_summary(const service::ChangeSummary& s) {
  for (const auto& line : change_summary_lines(s)) {
    if (auto printed = print_line(line); !printed) return printed;
  }
  return {};
}

// `run` (brief off) and `run-schedule` (brief on).
boost::asio::awaitable<Answer> cmd_schedule(const service::Service& service, const std::string& id_or_name,
                                            bool brief, bool fail_on_regression, const CliContext& context) {
  if (!context.quiet) write_stderr("[" + local_now() + "] running schedule " + id_or_name);
  // By its name too, as remove finds it; the run itself goes by the id.
  auto found = from_service(service.find_schedule(id_or_name));
  if (!found) co_return core::fail(std::move(found).error());
  const std::string id = found->id;
  const auto executor = co_await boost::asio::this_coro::executor;
  // Each of the two coroutines below sends at most one signal and only the first is received, so
  // whichever comes first settles how the command ends.
  auto channel = std::make_shared<RunChannel>(2);
  auto listener = std::make_shared<InterruptListener>(executor);
  boost::asio::co_spawn(executor, forward_run(service, id, channel), boost::asio::detached);
  boost::asio::co_spawn(executor, forward_interrupt(listener, channel), boost::asio::detached);
  auto received = co_await channel->receive();
  channel->close();
  listener->stop();
  if (!received || std::holds_alternative<Interrupted>(*received)) {
    write_stderr("[" + local_now() + "] interrupted: stopping");
    service.stop_scheduler();
    // Only a crawl in memory can be running: a dormant one is not woken for it.
    std::vector<std::string> ids;
    // Ids are gathered before the first stop, since each await lets other work run and the set of
    // open crawls may change meanwhile.
    for (const auto& crawl : service.open_crawls()) ids.push_back(crawl->id);
    for (std::string crawl_id : ids) (void)co_await service.stop_crawl(std::move(crawl_id));
    // 128 plus 2, the shells' usual code for a program ended by Ctrl-C.
    co_return 130;
  }
  auto& ended = std::get<RunEnded>(*received);
  // Two kinds of failure: a service error leaves no result and is returned as an error here, while
  // a run that ended badly has a result, which is printed before exit code 1.
  if (!ended.result) co_return core::fail(from_service_error(ended.result.error()));
  const service::ScheduleResult& result = *ended.result;
  // The run's crawl is closed before the program ends, as a crawl command
  // closes its own: a run that failed ends before its crawl's last steps,
  // and the program would end with the plug-in store's log not folded in.
  if (result.crawl_id) {
    std::string crawl_id = *result.crawl_id;
    (void)co_await service.close_crawl(std::move(crawl_id));
  }
  if (!context.quiet) write_stderr("[" + local_now() + "] finished: " + result.message);
  // JSON prints the result whether brief or not; the text form adds the change summary only for a
  // full run.
  if (context.json) {
    if (auto printed = print_json(result); !printed) co_return core::fail(std::move(printed).error());
  } else {
    if (!brief && result.changes) {
      if (auto printed = print_change_summary(*result.changes); !printed) co_return core::fail(std::move(printed).error());
    }
    for (const std::string& output : result.outputs) {
      if (auto printed = print_line(output); !printed) co_return core::fail(std::move(printed).error());
    }
  }
  // The field is optional, so this covers unset as well as false: only an explicit true counts as
  // success.
  if (result.ok != true) co_return 1;
  // Needs a comparison to judge by; a successful run without changes to compare ends with 0 even
  // when the option is set.
  if (fail_on_regression && result.changes && result.changes->regression) co_return 1;
  co_return 0;
}

// Opens the service once and hands it to the branch for the alternative held. The os-task
// arguments are what remains after the other tests, so std::get relies on every other alternative
// having returned above.
boost::asio::awaitable<Answer> cmd_schedule_group(const ScheduleCommand& command, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  if (std::holds_alternative<ScheduleCommand::List>(command.value)) {
    // A run whose process was killed is listed as interrupted, not running.
    (void)co_await service::recover_interrupted_runs(*service);
    co_return list(*service, context);
  }
  if (const auto* args = std::get_if<ScheduleAddArgs>(&command.value)) co_return add(*service, *args, context);
  if (const auto* args = std::get_if<ScheduleCommand::Remove>(&command.value)) {
    co_return remove(*service, args->id, context);
  }
  if (const auto* args = std::get_if<ScheduleCommand::Run>(&command.value)) {
    co_return co_await cmd_schedule(*service, args->id, false, args->fail_on_regression, context);
  }
  co_return cmd_os_task(std::get<OsTaskArgs>(command.value), *service, context);
}

// The brief form: no change summary is printed as text, and a regression does not alter the exit
// code.
boost::asio::awaitable<Answer> cmd_run_schedule(const std::string& id, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  co_return co_await cmd_schedule(*service, id, true, false, context);
}

}  // namespace quarnel::cli
