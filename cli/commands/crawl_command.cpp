#include "cli/commands/crawl_command.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "cli/commands/console_output.h"
#include "cli/commands/crawl_command_testing.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/crawl_config_builder.h"
#include "cli/commands/dispatcher.h"
#include "cli/commands/export_commands.h"
#include "cli/commands/export_items.h"
#include "cli/commands/import_commands.h"
#include "cli/commands/interrupts.h"
#include "cli/commands/open_service.h"
#include "cli/commands/out_format.h"
#include "cli/commands/status_line.h"
#include "core/async/channel.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"
#include "export/start_problem.h"
#include "service/crawls/crawl_secrets.h"
#include "service/imports/import_file.h"
#include "service/service.h"
#include "store/crawl_file.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using crawler::CrawlState;
using Result = core::Result<std::string, CliError>;

constexpr auto kTick = std::chrono::milliseconds(500);

// The crawl the command follows; `complete` for a resume that found it
// with nothing left to fetch.
struct Started {
  std::string id;
  bool complete = false;
};
using StartResult = core::Result<Started, CliError>;
constexpr std::size_t kResumeCandidates = 30;

void write_stderr_line(const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// "{step} {percent}%", the percentage without decimals.
std::string analysis_label(const crawler::event::AnalysisProgress& p) {
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.0f", static_cast<double>(p.percent));
  return p.phase + " " + percent + "%";
}

// What the progress loop waits for, whichever comes first.
struct JobEnded {
  service::ServiceResult<CrawlState> state;
};
struct EventSeen {
  crawler::CrawlEvent event;
};
struct Interrupted {};
struct StartEnded {
  StartResult started;
};
using Watched = std::variant<JobEnded, EventSeen, Interrupted, StartEnded>;
using WatchChannel = core::async::Channel<Watched>;

std::atomic<bool> g_interrupt_at_job_end{false};

boost::asio::awaitable<void> forward_job_end(service::Service service, std::string id,
                                             std::shared_ptr<WatchChannel> channel) {
  auto state = co_await service.wait_for_crawl(std::move(id));
  if (g_interrupt_at_job_end.load()) {
    Watched interrupt = Interrupted{};
    co_await channel->send(std::move(interrupt));
  }
  Watched ended = JobEnded{std::move(state)};
  co_await channel->send(std::move(ended));
}

template <class Signal>
boost::asio::awaitable<void> forward_events(service::CrawlEventReceiver receiver,
                                            std::shared_ptr<core::async::Channel<Signal>> channel) {
  for (;;) {
    auto received = co_await receiver.receive();
    using Status = decltype(received.status);
    if (received.status == Status::closed) co_return;
    if (received.status != Status::value) continue;  // fell behind: the ticks carry on
    Signal seen = EventSeen{std::move(*received.value)};
    const bool sent = co_await channel->send(std::move(seen));
    if (!sent) co_return;
  }
}

boost::asio::awaitable<void> forward_interrupts(std::shared_ptr<InterruptListener> listener,
                                                std::shared_ptr<WatchChannel> channel) {
  for (;;) {
    co_await listener->next();
    Watched interrupt = Interrupted{};
    const bool sent = co_await channel->send(std::move(interrupt));
    if (!sent) co_return;
  }
}

struct AnalysisEnded {
  service::ServiceResult<service::CrawlStatus> status;
};
using AnalysisSignal = std::variant<AnalysisEnded, EventSeen>;
using AnalysisChannel = core::async::Channel<AnalysisSignal>;

// Every entry is a crawl that exists; the first one that is resumable or
// interrupted and, with wanted URLs, starts at one of them.
boost::asio::awaitable<Result> find_resumable(const service::Service& service,
                                              const std::vector<std::string>& urls) {
  const std::vector<std::string> wanted = wanted_resume_urls(urls);
  auto listed = co_await service.list_crawls();
  if (!listed) co_return core::fail(from_service_error(listed.error()));
  std::size_t examined = 0;
  for (const service::CrawlSummary& entry : *listed) {
    if (examined++ == kResumeCandidates) break;
    if (!wanted.empty()) {
      std::string start = entry.start_url;
      while (!start.empty() && start.back() == '/') start.pop_back();
      if (std::find(wanted.begin(), wanted.end(), start) == wanted.end()) continue;
    }
    std::string id;
    const bool opened_here = !entry.crawl_id;
    if (entry.crawl_id) {
      id = *entry.crawl_id;
    } else {
      fs::path path = entry.path;
      auto opened = co_await service.open_crawl(std::move(path));
      if (!opened) co_return core::fail(from_service_error(opened.error()));
      id = *opened;
    }
    std::string status_id = id;
    auto status = co_await service.crawl_status(std::move(status_id));
    if (!status) co_return core::fail(from_service_error(status.error()));
    if (status->resumable || status->interrupted) co_return id;
    if (opened_here) {
      std::string close_id = id;
      (void)co_await service.close_crawl(std::move(close_id));
    }
  }
  std::string for_urls;
  if (!wanted.empty()) {
    for_urls = " for ";
    for (std::size_t i = 0; i < wanted.size(); ++i) for_urls += (i ? ", " : "") + wanted[i];
  }
  co_return core::fail(
      CliError::plain("no interrupted crawl to resume" + for_urls + " (see `quarnel-cli crawls list`)"));
}

// Whether the command asks for steps after the crawl: what a resume of a
// complete crawl still does.
bool asks_for_last_steps(const CrawlArgs& args) {
  return args.import_data || args.save || args.exports.sitemap || !args.exports.export_.empty() ||
         !args.exports.bulk_export.empty() || !args.exports.report.empty();
}

boost::asio::awaitable<StartResult> start_or_resume(const service::Service& service, const CrawlArgs& args,
                                                    StatusLine& status_line) {
  if (args.resume) {
    Result id = core::fail(CliError::plain(""));
    if (args.crawl) {
      id = co_await resolve_crawl_arg(service, *args.crawl);
    } else {
      id = co_await find_resumable(service, args.urls);
    }
    if (!id) co_return core::fail(std::move(id).error());
    // Stopped at its last steps (the program ended during its exports): the
    // resume completes what is missing instead of refusing.
    if (args.crawl && asks_for_last_steps(args)) {
      std::string status_id = *id;
      auto status = co_await service.crawl_status(std::move(status_id));
      // A start that reached no page finished too, but is no complete crawl.
      if (status && status->told.outcome == service::CrawlOutcome::finished && !status->resumable &&
          !status->interrupted) {
        status_line.message("crawl " + *id + " is complete: finishing its last steps");
        co_return Started{std::move(*id), true};
      }
    }
    std::string resume_id = *id;
    auto resumed = co_await service.resume_crawl(std::move(resume_id));
    if (!resumed) co_return core::fail(from_service_error(resumed.error()));
    status_line.message("resuming crawl " + *id);
    co_return Started{std::move(*id), false};
  }
  if (args.urls.empty() && !args.list && !args.config && !args.profile) {
    co_return core::fail(CliError::plain(
        "give at least one URL, --list FILE, or a --config / --profile that has start URLs"));
  }
  auto config = build_crawl_config(args, [&service](const std::string& name) -> ConfigResult {
    return from_service(service.load_profile(name));
  });
  if (!config) co_return core::fail(std::move(config).error());
  if (config->start_urls.empty() && !args.list) {
    co_return core::fail(CliError::plain("no start URL: pass one on the command line or in the configuration"));
  }
  core::CrawlConfig crawl_config = std::move(*config);
  std::optional<std::string> name = args.name;
  std::optional<fs::path> list = args.list;
  // The service starts the crawl's job as it registers it.
  auto started = co_await service.start_crawl(std::move(crawl_config), std::move(name), std::move(list));
  if (!started) co_return core::fail(from_service_error(started.error()));
  co_return Started{std::move(*started), false};
}

struct Watch {
  CrawlState final_state = CrawlState::idle;
  bool interrupted = false;
};

[[noreturn]] void exit_at_second_interrupt(StatusLine& status_line) {
  status_line.clear();
  write_stderr_line("second interrupt: exiting now (the crawl can be continued with --resume)");
  std::fflush(nullptr);
  std::_Exit(130);
}

constexpr const char* kFirstInterruptNotice =
    "interrupt received: finishing in-flight pages (press Ctrl-C again to exit at once)";

// What the command waits for, from its start to the crawl's end: the
// interrupt listener exists from the first moment, so an interrupt while a
// long URL list is read or seeded is honoured as it is during the crawl.
struct Waiting {
  std::shared_ptr<WatchChannel> channel;
  std::shared_ptr<InterruptListener> listener;
  bool interrupted = false;
};

// Starts (or resumes) the crawl while interrupts are watched: a first one
// is announced and stops the crawl as soon as it exists, a second one ends
// the program at once.
boost::asio::awaitable<StartResult> start_watching_interrupts(const service::Service& service, const CrawlArgs& args,
                                                              StatusLine& status_line, Waiting& waiting) {
  const auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::co_spawn(
      executor,
      [&service, &args, &status_line, channel = waiting.channel]() -> boost::asio::awaitable<void> {
        // Named first: g++ 12 destroys a temporary around a co_await twice.
        auto started = co_await start_or_resume(service, args, status_line);
        Watched ended = StartEnded{std::move(started)};
        co_await channel->send(std::move(ended));
      },
      boost::asio::detached);
  for (;;) {
    auto received = co_await waiting.channel->receive();
    if (!received) co_return core::fail(CliError::plain("the start was cut off"));  // not reached: only we close it
    if (auto* ended = std::get_if<StartEnded>(&*received)) co_return std::move(ended->started);
    if (!std::holds_alternative<Interrupted>(*received)) continue;
    if (waiting.interrupted) exit_at_second_interrupt(status_line);
    waiting.interrupted = true;
    status_line.message(kFirstInterruptNotice);
  }
}

// Follows the job to its end: progress every 500 ms, warnings and errors of
// the crawl's log, and Ctrl-C in two stages.
boost::asio::awaitable<core::Result<Watch, CliError>> watch(const service::Service& service,
                                                             const std::string& id,
                                                             StatusLine& status_line, Waiting& waiting) {
  auto receiver = service.subscribe_crawl_events(id);
  if (!receiver) co_return core::fail(from_service_error(receiver.error()));
  const auto executor = co_await boost::asio::this_coro::executor;
  auto channel = waiting.channel;
  auto listener = waiting.listener;
  boost::asio::co_spawn(executor, forward_job_end(service, id, channel), boost::asio::detached);
  boost::asio::co_spawn(executor, forward_events(std::move(*receiver), channel), boost::asio::detached);
  const auto stop_watching = [&] {
    channel->close();
    listener->stop();
  };

  Watch watch;
  if (waiting.interrupted) {
    // Interrupted while it started: it stops at once.
    watch.interrupted = true;
    std::string stop_id = id;
    (void)co_await service.stop_crawl(std::move(stop_id));
  }
  std::string label;
  auto next_tick = core::async::Clock::now();  // the first tick is at once
  for (;;) {
    auto received = co_await channel->receive_until(next_tick);
    if (received.status == WatchChannel::Status::timed_out) {
      next_tick = core::async::Clock::now() + kTick;
      std::string status_id = id;
      auto status = co_await service.crawl_status(std::move(status_id));
      if (status) status_line.update(progress_line(status->state, status->progress, label));
      continue;
    }
    if (received.status == WatchChannel::Status::closed) break;  // not reached: only we close it
    Watched& item = *received.value;
    if (auto* ended = std::get_if<JobEnded>(&item)) {
      // The channel and the listener stay: the crawl's last steps follow,
      // and an interrupt during them is handled too (follow_interrupts).
      if (!ended->state) {
        stop_watching();
        co_return core::fail(from_service_error(ended->state.error()));
      }
      watch.final_state = *ended->state;
      co_return watch;
    }
    if (auto* seen = std::get_if<EventSeen>(&item)) {
      if (const auto* p = std::get_if<crawler::event::AnalysisProgress>(&seen->event)) {
        label = analysis_label(*p);
      } else if (const auto* log = std::get_if<crawler::event::Log>(&seen->event)) {
        if (log->level == "warn" || log->level == "error") status_line.message(log->level + ": " + log->message);
      }
      continue;
    }
    if (!std::holds_alternative<Interrupted>(item)) continue;
    if (!watch.interrupted) {
      watch.interrupted = true;
      status_line.message(kFirstInterruptNotice);
      std::string stop_id = id;
      (void)co_await service.stop_crawl(std::move(stop_id));
      continue;
    }
    exit_at_second_interrupt(status_line);
  }
  stop_watching();
  co_return watch;
}

constexpr const char* kLastStepsInterruptNotice =
    "interrupt received: finishing the crawl's last steps (press Ctrl-C again to exit at once)";

// Interrupts during the steps after the crawl (its analysis run again, the
// totals, the import, the exports, the copy): they are the crawl's end and
// run to it, so a first interrupt is only told; a second one ends the
// program at once, as during the crawl. Ends when the channel closes.
boost::asio::awaitable<void> follow_interrupts(std::shared_ptr<WatchChannel> channel,
                                               std::shared_ptr<StatusLine> status_line, bool interrupted) {
  for (;;) {
    auto received = co_await channel->receive();
    if (!received) co_return;
    if (!std::holds_alternative<Interrupted>(*received)) continue;
    if (interrupted) exit_at_second_interrupt(*status_line);
    interrupted = true;
    status_line->message(kLastStepsInterruptNotice);
  }
}

// The finding totals with the health score; none when the counts fail.
boost::asio::awaitable<std::optional<IssueTotals>> issue_totals(const service::Service& service,
                                                               const std::string& id,
                                                               const service::ToldState& told,
                                                               StatusLine& status_line) {
  std::string issues_id = id;
  auto issues = co_await service.issue_counts(std::move(issues_id));
  if (!issues) {
    status_line.message("warning: could not summarise issues: " + issues.error().message);
    co_return std::nullopt;
  }
  IssueTotals totals{issues->total_urls, issues->errors, issues->notices, issues->improvements, std::nullopt, std::nullopt};
  std::string overview_id = id;
  auto overview = co_await service.crawl_overview(std::move(overview_id));
  if (overview && service::health_told(told, *overview)) totals.health_score = overview->score;
  if (overview) totals.start_problem = overview->start_problem;
  co_return totals;
}

}  // namespace

void set_interrupt_at_job_end_for_testing(bool on) { g_interrupt_at_job_end.store(on); }

boost::asio::awaitable<core::Result<service::CrawlStatus, CliError>> rerun_analysis(const service::Service& service,
                                                                                   const std::string& id,
                                                                                   StatusLine& status_line) {
  status_line.message("running the post-crawl analysis");
  auto receiver = service.subscribe_crawl_events(id);
  if (!receiver) co_return core::fail(from_service_error(receiver.error()));
  const auto executor = co_await boost::asio::this_coro::executor;
  auto channel = std::make_shared<AnalysisChannel>(256);
  boost::asio::co_spawn(
      executor,
      [service, id, channel]() -> boost::asio::awaitable<void> {
        std::string analysis_id = id;
        // Named first: g++ 12 destroys a temporary around a co_await twice.
        auto status = co_await service.run_analysis(std::move(analysis_id));
        AnalysisSignal ended = AnalysisEnded{std::move(status)};
        co_await channel->send(std::move(ended));
      },
      boost::asio::detached);
  boost::asio::co_spawn(executor, forward_events(std::move(*receiver), channel), boost::asio::detached);

  // Interrupts are not watched here: the analysis runs to its end.
  std::string label;
  auto next_tick = core::async::Clock::now() + kTick;
  for (;;) {
    auto received = co_await channel->receive_until(next_tick);
    if (received.status == AnalysisChannel::Status::timed_out) {
      status_line.update("[analysing] " + label);
      next_tick = core::async::Clock::now() + kTick;
      continue;
    }
    if (received.status == AnalysisChannel::Status::closed) break;  // not reached: only we close it
    if (auto* ended = std::get_if<AnalysisEnded>(&*received.value)) {
      channel->close();
      if (!ended->status) co_return core::fail(from_service_error(ended->status.error()));
      co_return std::move(*ended->status);
    }
    const auto& seen = std::get<EventSeen>(*received.value);
    if (const auto* p = std::get_if<crawler::event::AnalysisProgress>(&seen.event)) label = analysis_label(*p);
  }
  channel->close();
  co_return core::fail(CliError::plain("the post-crawl analysis ended without an answer"));
}

std::vector<std::string> wanted_resume_urls(const std::vector<std::string>& urls) {
  std::vector<std::string> wanted;
  for (const std::string& url : urls) {
    auto typed = core::url_utils::start_url_as_typed(url);
    std::string u = typed ? std::move(*typed) : std::string(core::text::trim_white_space(url));
    while (!u.empty() && u.back() == '/') u.pop_back();
    wanted.push_back(std::move(u));
  }
  return wanted;
}

Done save_crawl_copy(const fs::path& file, const fs::path& target, const service::Service& service) {
  const fs::path data_dir = service.data_dir();
  // The credentials an earlier copy at `target` named, read before it is
  // written over.
  const std::optional<std::string> replaced = service::crawl_secrets_ref(target, std::nullopt);
  std::error_code error;
  const auto fail = [](const std::error_code& e) { return core::fail(CliError::plain(e.message())); };
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), error);
    if (error) return fail(error);
  }
  // A snapshot through SQLite rather than a copy of the file's bytes: the
  // pages still in the -wal file belong to it, so the copy alone is the
  // whole crawl.
  if (auto copied = store::copy_crawl_file(file, target); !copied) {
    return core::fail(CliError::plain(copied.error().to_string()));
  }
  // Deleting the crawl or its copy leaves the other its credentials.
  if (auto own = service::give_copy_its_own_secrets(data_dir, target); !own) {
    return core::fail(CliError::plain(own.error().message));
  }
  // They go with it, as they go with a deleted crawl: once no other crawl
  // file names them.
  if (replaced) {
    std::vector<fs::path> known{file};
    for (const std::string& recent : service.settings().recent_crawls) known.emplace_back(recent);
    service::delete_crawl_secrets(data_dir, *replaced, known);
  }
  // The plug-in data store runs in WAL mode too: its definitions and column
  // values may still be in its -wal file.
  const fs::path side = file.string() + "-plugins.db";
  std::error_code missing;
  if (fs::is_regular_file(side, missing) && fs::file_size(side, missing) != 0) {
    if (auto copied = store::copy_database_file(side, target.string() + "-plugins.db"); !copied) {
      return core::fail(CliError::plain(copied.error().to_string()));
    }
  }
  return {};
}

CrawlExit crawl_exit(const CrawlSummary& summary, std::optional<std::uint64_t> fail_on_errors) {
  if (summary.interrupted) {
    if (summary.file_lost) {
      return {130, "crawl stopped; it cannot be resumed: " + summary.told.reason.value_or(summary.error.value_or(
                                                                "its crawl file is no longer there"))};
    }
    return {130, "crawl stopped; continue it with `quarnel-cli crawl --resume --crawl " + summary.id + "`"};
  }
  const service::ToldState& told = summary.told;
  // A site that is down must not pass for a crawl that went well, nor a
  // rendered crawl whose pages the browser never loaded: its JavaScript
  // findings are missing, not absent.
  if (told.outcome == service::CrawlOutcome::failed && told.reason && (told.start_problem || told.rendered_no_page)) {
    return {told.start_problem ? kExitReachedNoPage : 1, "error: " + *told.reason, *told.reason};
  }
  if (summary.error) return {1, "error: " + *summary.error};
  if (told.outcome != service::CrawlOutcome::finished) {
    std::string line = "error: the crawl ended " + std::string(service::crawl_outcome_name(told.outcome));
    if (told.reason) line += ": " + *told.reason;
    return {1, std::move(line), told.reason};
  }
  if (fail_on_errors && summary.issues && summary.issues->errors > *fail_on_errors) {
    return {3, std::to_string(summary.issues->errors) + " error(s) found, more than the allowed " +
                   std::to_string(*fail_on_errors)};
  }
  return {0, ""};
}

boost::asio::awaitable<Answer> cmd_crawl(const CrawlArgs& args, const CliContext& context) {
  const auto executor = co_await boost::asio::this_coro::executor;
  Waiting waiting{std::make_shared<WatchChannel>(256), std::make_shared<InterruptListener>(executor)};
  const auto stop_waiting = [&waiting] {
    waiting.channel->close();
    waiting.listener->stop();
  };
  // However the command ends, the signals go back to their default then.
  struct StopAtEnd {
    const decltype(stop_waiting)& stop;
    ~StopAtEnd() { stop(); }
  } stop_at_end{stop_waiting};
  auto service = open_service(context);
  if (!service) {
    stop_waiting();
    co_return core::fail(std::move(service).error());
  }
  auto exports = build_export_items(args.exports);
  if (!exports) {
    stop_waiting();
    co_return core::fail(std::move(exports).error());
  }
  if (!exports->empty()) {
    if (auto folder = checked_out_folder(args.exports.out, "crawl"); !folder) {
      stop_waiting();
      co_return core::fail(std::move(folder).error());
    }
  }
  // A file to import that cannot be opened, is no regular file or is
  // empty is refused before the crawl, not found unusable after the whole
  // site was fetched. The import opens it again by the same rule.
  if (args.import_data) {
    auto opened = service::open_import_file(*args.import_data, service::ImportScope::anywhere(), false);
    if (!opened || opened->size == 0) {
      stop_waiting();
      if (!opened) co_return core::fail(from_service_error(opened.error()));
      co_return core::fail(CliError::plain(service::import_no_rows_message(*args.import_data)));
    }
  }
  // Shared with the task that follows interrupts past the crawl's run.
  const auto status_line_handle = std::make_shared<StatusLine>(context.quiet);
  StatusLine& status_line = *status_line_handle;

  boost::asio::co_spawn(executor, forward_interrupts(waiting.listener, waiting.channel), boost::asio::detached);
  auto started = co_await start_watching_interrupts(*service, args, status_line, waiting);
  if (!started) {
    stop_waiting();
    co_return core::fail(std::move(started).error());
  }
  const std::string* id = &started->id;
  // A resume of a crawl that is complete has nothing left to fetch: what
  // may be missing are its last steps (the exports asked for here).
  core::Result<Watch, CliError> watched = Watch{CrawlState::finished, waiting.interrupted};
  if (!started->complete) watched = co_await watch(*service, *id, status_line, waiting);
  if (!watched) co_return core::fail(std::move(watched).error());
  boost::asio::co_spawn(executor, follow_interrupts(waiting.channel, status_line_handle, watched->interrupted),
                        boost::asio::detached);

  std::string status_id = *id;
  auto status = co_await service->crawl_status(std::move(status_id));
  if (!status) {
    stop_waiting();
    co_return core::fail(from_service_error(status.error()));
  }
  // A stop that came as the crawl ended stopped nothing: the crawl is
  // complete, and its last steps are done as for any finished crawl.
  const bool stopped_short = watched->interrupted && (watched->final_state != CrawlState::finished ||
                                                      status->resumable || status->interrupted);
  CrawlSummary summary;
  summary.id = *id;
  summary.file = status->file;
  summary.state = watched->final_state;
  summary.interrupted = stopped_short;
  summary.file_lost = status->failure.cause == crawler::FailureCause::file_lost;
  summary.stats = status->progress;
  summary.render = status->render;
  summary.error = status->error;

  if (watched->final_state == CrawlState::finished && !stopped_short) {
    if (status->needs_analysis && !args.no_analysis) {
      auto analysed = co_await rerun_analysis(*service, *id, status_line);
      if (!analysed) co_return core::fail(std::move(analysed).error());
      *status = std::move(*analysed);
      summary.file = status->file;
      summary.stats = status->progress;
      summary.render = status->render;
      summary.error = status->error;
    }
    // Totals of a crawl whose analysis has not run would pass a part for the whole.
    if (status->told.analysis_done) summary.issues = co_await issue_totals(*service, *id, status->told, status_line);
    if (args.import_data) {
      // A failed import fails the command, as it fails a scheduled run;
      // the crawl and the exports asked for are kept.
      auto imported = co_await import_data_after_crawl(*service, *id, args, status_line);
      if (imported.error) summary.error = summary.error ? *summary.error + "; " + *imported.error : *imported.error;
      summary.import = std::move(imported.outcome);
    }
    if (!exports->empty()) {
      status_line.message("exporting to " + args.exports.out.string());
      std::string export_id = *id;
      std::vector<core::ExportSpec> requests = std::move(*exports);
      auto written = co_await run_crawl_exports(*service, std::move(export_id), std::move(requests));
      if (!written) {
        const std::string failed = "export failed: " + written.error().text();
        summary.error = summary.error ? *summary.error + "; " + failed : failed;
      } else {
        summary.exports = std::move(*written);
      }
    }
  }
  if (args.save) {
    if (auto saved = save_crawl_copy(summary.file, *args.save, *service); !saved) {
      summary.error = "could not save " + args.save->string() + ": " + saved.error().text();
    } else {
      summary.saved = *args.save;
    }
  }
  // The state as every program tells it.
  summary.told = status->told;
  const CrawlExit exit = crawl_exit(summary, args.fail_on_errors);
  // The JSON summary names the failure its exit code stands for.
  if (exit.reason) summary.error = exit.reason;
  status_line.clear();
  if (auto printed = print_summary(summary, context.json); !printed) co_return core::fail(std::move(printed).error());
  // The reason a crawl failed was shown as it happened.
  if (!exit.line.empty() && status_line.last_message() != exit.line) write_stderr_line(exit.line);
  // The crawl is closed before the program ends, whatever its outcome: its
  // last writes (the import, the totals) go into the crawl file, so that the
  // file alone is the crawl, and one whose file was moved away, deleted or
  // replaced under it leaves nothing of its own under the old name.
  std::string close_id = *id;
  (void)co_await service->close_crawl(std::move(close_id));
  co_return exit.code;
}

}  // namespace quarnel::cli
