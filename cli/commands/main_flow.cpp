#include "cli/commands/main_flow.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include <spdlog/cfg/helpers.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "cli/commands/console_output.h"
#include "cli/commands/dispatcher.h"
#include "cli/commands/error_output.h"
#include "cli/commands/open_service.h"
#include "cli/grammar.h"
#include "core/encoding/utf8.h"
#include "core/fs/open_file_limit.h"
#include "crawler/runtime.h"
#include "service/runtime/block_on.h"
#include "service/settings/settings_follow.h"
#include "store/damaged_records.h"
#include "store/set_aside_notices.h"

namespace quarnel::cli {
namespace {

constexpr std::string_view kLevelNames[] = {"trace", "debug", "info",     "warning", "warn",
                                            "error", "err",   "critical", "off"};

bool is_level_name(std::string_view text) {
  for (std::string_view name : kLevelNames) {
    if (text == name) return true;
  }
  return false;
}

// SPDLOG_LEVEL's syntax: "level" or "logger=level" items joined by commas.
bool is_log_filter(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    std::string_view item = text.substr(start, comma - start);
    if (const auto eq = item.find('='); eq != std::string_view::npos) {
      if (eq == 0) return false;
      item = item.substr(eq + 1);
    }
    if (!is_level_name(item)) return false;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

void write_exit_text(const ParseExit& exit) {
  std::FILE* stream = exit.to_stdout ? stdout : stderr;
  std::fwrite(exit.text.data(), 1, exit.text.size(), stream);
  std::fflush(stream);
}

void write_stderr_line(const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

bool is_background_service(const Commands& command) {
  const auto* serve = std::get_if<ServeArgs>(&command.value);
  return serve && serve->background;
}

// A refusal of the gate: the error output with no service kind.
Answer refused(std::string message) { return core::fail(CliError::plain(std::move(message))); }

boost::asio::awaitable<Answer> run_command(Commands command, CliContext context) {
  const bool background = is_background_service(command);
  const bool doctor = std::holds_alternative<Commands::Doctor>(command.value);
  const Gate gate = check_cli_switch(context, crawler::Runtime::current());
  switch (gate.outcome) {
    case GateOutcome::enabled:
      break;
    case GateOutcome::disabled:
      if (background) {
        write_stderr_line(
            "the command line interface is disabled: the background service stops now. Enable it "
            "in Quarnel > Settings > CLI.");
        co_return 0;
      }
      co_return refused(std::string(service::kCliDisabledText));
    case GateOutcome::unreadable:
      if (doctor) {
        write_stderr_line("warning: the switch in Quarnel > Settings > CLI was not checked (" +
                          gate.error.text() + "); `doctor` runs without it");
        break;
      }
      if (background) {
        write_stderr_line("error: " + gate.error.text() + ". The background service stops now.");
        co_return 0;
      }
      co_return refused(service::cli_switch_unchecked_text(gate.error.text()));
  }
  co_return co_await dispatch_command(command, context);
}

// Two threads carry every coroutine and socket of a crawl with room to spare;
// more only take turns at the one event loop, each turn a wake-up. Page
// processing and the other blocking work get pool threads as they come, up
// to 512, and the extra ones go again after ten idle seconds.
std::shared_ptr<crawler::Runtime> start_console_runtime() {
  return crawler::Runtime::start(2, core::async::PoolSize{4, 512, std::chrono::seconds(10)});
}

}  // namespace

std::vector<std::string> rewrite_wget_short_flags(std::vector<std::string> args) {
  bool after_mirror = false;
  for (std::string& arg : args) {
    if (!after_mirror) {
      after_mirror = arg == "mirror";
      continue;
    }
    if (arg == "--") break;
    if (arg == "-np") arg = "--no-parent";
    else if (arg == "-nd") arg = "--no-directories";
    else if (arg == "-nH") arg = "--no-host-directories";
    else if (arg == "-nc") arg = "--no-clobber";
  }
  return args;
}

std::string skipped_records_message(std::uint64_t skipped) { return skipped_values_message(skipped, skipped); }

std::string skipped_values_message(std::uint64_t records, std::uint64_t values) {
  return store::left_out_message(records, values) + " (named above)";
}

const char* log_level_text(std::uint8_t verbose, bool quiet) {
  if (quiet) return "error";
  switch (verbose) {
    case 0: return "warn";
    case 1: return "info";
    case 2: return "debug";
    default: return "trace";
  }
}

void init_logging(std::uint8_t verbose, bool quiet) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The plain (not colour) sink: log lines never carry escape sequences.
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>("quarnel", std::move(sink));
  spdlog::set_default_logger(logger);
  // Also the format of the module loggers (core/log.h) made from it later.
  spdlog::set_formatter(std::make_unique<spdlog::pattern_formatter>(
      "%Y-%m-%dT%H:%M:%S.%fZ %l %n: %v", spdlog::pattern_time_type::utc));
  spdlog::set_level(spdlog::level::from_str(log_level_text(verbose, quiet)));
  const char* filter = std::getenv("SPDLOG_LEVEL");
  const bool filtered = filter && core::is_valid_utf8(filter) && is_log_filter(filter);
  if (filtered) spdlog::cfg::helpers::load_levels(filter);
  // A file set aside beside a crawl hides what the crawl holds: told even
  // with --quiet, unless a filter names its log.
  if (quiet && !(filtered && std::string_view(filter).find(store::kSetAsideLog) != std::string_view::npos)) {
    auto set_aside = spdlog::default_logger()->clone(std::string(store::kSetAsideLog));
    set_aside->set_level(spdlog::level::warn);
    spdlog::register_logger(std::move(set_aside));
  }
}


CliContext make_context(const Cli& cli) {
  CliContext context;
  context.data_dir = cli.data_dir;
  context.json = cli.json;
  context.quiet = cli.quiet;
  return context;
}

int cli_main(std::vector<std::string> args) {
  // A reader that closes the pipe early ends the output with EPIPE, which
  // the main flow treats as a quiet success, instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  (void)core::fs::raise_open_file_limit();
  args = rewrite_wget_short_flags(std::move(args));
  const std::span<const std::string> words =
      args.empty() ? std::span<const std::string>() : std::span<const std::string>(args).subspan(1);
  auto parsed = parse_command_line(words);
  if (const auto* exit = std::get_if<ParseExit>(&parsed)) {
    write_exit_text(*exit);
    return exit->code;
  }
  Cli cli = std::move(std::get<Cli>(parsed));
  init_logging(cli.verbose, cli.quiet);
  read_set_aside_from_now();
  const CliContext context = make_context(cli);
  // The runtime is never shut down: the process ends with its exit code
  // while background tasks may still run.
  static const auto* runtime = new std::shared_ptr<crawler::Runtime>(start_console_runtime());
  Answer answer =
      service::block_on((*runtime)->executor(), run_command(std::move(cli.command), context));
  if (answer && *answer == 0) {
    // The command's output is written, without the stored values that did
    // not read (each named by a warning): the exit status says so.
    if (const std::uint64_t skipped = store::damaged_values_reported(); skipped > 0) {
      std::fprintf(stderr, "error: %s\n",
                   skipped_values_message(store::damaged_records_reported(), skipped).c_str());
      return 1;
    }
  }
  if (answer) return *answer;
  if (answer.error().broken_pipe) return 0;
  report_error(context, answer.error());
  return 1;
}

}  // namespace quarnel::cli
