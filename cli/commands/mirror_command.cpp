/*
 * Runs a site mirror from the console, from its arguments to the process exit code. cmd_mirror has
 * wget_args join the options into one quoted command line, parse it back into mirror options and
 * apply the console-only settings, then starts the job in the service. It polls the job record by
 * id while a detached coroutine forwards Ctrl-C through a channel that also cuts the poll's wait
 * short. Once the job has stopped running, the same record feeds the summary or JSON, the closing
 * error line and the exit code, so these agree with each other.
 */
#include "cli/commands/mirror_command.h"

#include <unicode/uchar.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "cli/commands/console_output.h"
#include "cli/commands/interrupts.h"
#include "cli/commands/open_service.h"
#include "cli/commands/status_line.h"
#include "core/async/channel.h"
#include "core/fs/typed_path.h"
#include "mirror/option_bounds.h"
#include "service/mirror/mirror_outcome.h"
#include "service/mirror/mirror_paths.h"
#include "service/mirror/wget_command.h"
#include "service/service.h"

namespace quarnel::cli {

namespace {

// The longest wait between two reads of the job record, so both the progress line and the notice
// that a job has ended can lag by up to this much. An interrupt ends the wait early.
constexpr auto kPoll = std::chrono::milliseconds(300);
// Applies to failed downloads and to cut links separately, so a summary can print up to 20 such
// lines on standard error. The counts on standard output are not capped.
constexpr std::size_t kListedFailures = 10;

// Decides for one code point whether it may stand outside quotes. ASCII is settled by the fixed
// list alone, so a blank, a quote, ? or & forces quoting. Above ASCII, letters and numbers of any
// script pass: é stays bare, while the curly apostrophe U+2019 is punctuation and gets the word
// quoted.
bool is_safe_character(char32_t c) {
  if (c < 0x80) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-_./:=@%+,").find(static_cast<char>(c)) != std::string_view::npos;
  }
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Whether every code point of the UTF-8 text is safe; a text that is not
// UTF-8 is quoted.
bool all_safe(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length: 110 means 2, 1110 means 3, 11110 means
    // 4. Anything else, such as a stray continuation byte, gives 0, and so does not advance but
    // ends the check as unsafe. A sequence cut off by the end of the text ends it too.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    // The mask keeps the payload bits of the lead byte. For é, bytes C3 A9, n is 2 and the mask
    // 0x1F, which leaves 3; the next byte adds its low six bits, 3 * 64 + 0x29 = 0xE9.
    char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 2) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!is_safe_character(cp)) return false;
    i += n;
  }
  return true;
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

// Text and line end go out in a single write, then a flush, so the line is out before whatever
// follows on standard output.
void write_stderr_line(const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Labels must stay shorter than 13 characters: resize would cut a longer one, and one of exactly
// 13 would touch its value. cmd_mirror also relies on the blank this leaves after "stopped".
std::string pad_label(std::string_view label) {
  std::string out(label);
  out.resize(13, ' ');
  return out;
}

struct Interrupted {};
using InterruptChannel = core::async::Channel<Interrupted>;

// Runs detached from cmd_mirror, so it takes both shared pointers by value and its frame keeps the
// listener and channel alive even after the command has returned. The loop ends when a send is
// refused, as after the channel is closed.
boost::asio::awaitable<void> forward_interrupts(std::shared_ptr<InterruptListener> listener,
                                                std::shared_ptr<InterruptChannel> channel) {
  for (;;) {
    co_await listener->next();
    Interrupted interrupt;
    if (!co_await channel->send(std::move(interrupt))) co_return;
  }
}

}  // namespace

std::string shell_quote(std::string_view word) {
  // The empty word needs its own test, since all_safe finds nothing wrong in it. It becomes '' and
  // so still counts as a word; left bare it would vanish from the line and an option would take
  // the next word as its value.
  if (!word.empty() && all_safe(word)) return std::string(word);
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the quoted part is closed, an
      // escaped quote added and a new part opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

void push_option_value(std::vector<std::string>& words, std::string_view option,
                       const std::optional<std::string>& value) {
  // Only a missing value drops the option. An empty string is still passed on, and shell_quote
  // later writes it as ''.
  if (!value) return;
  words.emplace_back(option);
  words.push_back(*value);
}

// Gives unquoted words; wget_command_line does the quoting. An option and its value are two
// separate words, and a list repeats its option for each value, so two domains give -D a -D b. Raw
// words come after the named options and the URLs come last.
std::vector<std::string> wget_words(const MirrorArgs& a) {
  std::vector<std::string> w;
  const auto flag = [&w](bool on, std::string_view word) {
    if (on) w.emplace_back(word);
  };
  const auto list = [&w](const std::vector<std::string>& values, std::string_view word) {
    for (const std::string& value : values) {
      w.emplace_back(word);
      w.push_back(value);
    }
  };
  const auto number = [](const auto& value) -> std::optional<std::string> {
    // Tests whether a number was given, not whether it is zero, so a level of 0 is written as -l
    // 0.
    if (!value) return std::nullopt;
    return std::to_string(*value);
  };
  const auto path = [](const std::optional<Path>& value) -> std::optional<std::string> {
    if (!value) return std::nullopt;
    return path_text(*value);
  };
  flag(a.recursive, "-r");
  push_option_value(w, "-l", number(a.level));
  flag(a.mirror, "-m");
  flag(a.page_requisites, "-p");
  flag(a.convert_links, "-k");
  flag(a.backup_converted, "-K");
  flag(a.adjust_extension, "-E");
  flag(a.no_parent, "--no-parent");
  flag(a.span_hosts, "-H");
  list(a.domains, "-D");
  list(a.exclude_domains, "--exclude-domains");
  list(a.accept, "-A");
  list(a.reject, "-R");
  list(a.include_directories, "-I");
  list(a.exclude_directories, "-X");
  list(a.header, "--header");
  list(a.execute, "-e");
  push_option_value(w, "--accept-regex", a.accept_regex);
  push_option_value(w, "--reject-regex", a.reject_regex);
  flag(a.ignore_case, "--ignore-case");
  flag(a.relative, "-L");
  flag(a.no_host_directories, "--no-host-directories");
  flag(a.no_directories, "--no-directories");
  push_option_value(w, "--cut-dirs", number(a.cut_dirs));
  push_option_value(w, "-P", path(a.directory_prefix));
  push_option_value(w, "--restrict-file-names", a.restrict_file_names);
  push_option_value(w, "-w", a.wait);
  flag(a.random_wait, "--random-wait");
  push_option_value(w, "--waitretry", a.waitretry);
  push_option_value(w, "--limit-rate", a.limit_rate);
  push_option_value(w, "-Q", a.quota);
  push_option_value(w, "-t", number(a.tries));
  push_option_value(w, "-T", a.timeout);
  push_option_value(w, "-U", a.user_agent);
  push_option_value(w, "--load-cookies", path(a.load_cookies));
  push_option_value(w, "--http-user", a.http_user);
  push_option_value(w, "--http-password", a.http_password);
  flag(a.no_check_certificate, "--no-check-certificate");
  flag(a.timestamping, "-N");
  flag(a.continue_download, "-c");
  flag(a.no_clobber, "--no-clobber");
  for (const std::string& word : a.raw) w.push_back(word);
  for (const std::string& url : a.urls) w.push_back(url);
  return w;
}

std::optional<std::string> wget_command_line(const MirrorArgs& args) {
  const std::vector<std::string> words = wget_words(args);
  // Without options, URLs or a --wget text there is no line to parse, which wget_args reports as
  // nothing to download. An empty --wget text still counts as given.
  if (!args.wget && words.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += ' ';
    joined += shell_quote(word);
  }
  if (!args.wget) return joined;
  return *args.wget + " " + joined;
}

// Parses first and adjusts afterwards, so the proxy and concurrency given on the console win over
// what the command line set. Errors come back as a CliError before any job exists.
core::Result<WgetTranslation, CliError> wget_args(const MirrorArgs& args) {
  auto line = wget_command_line(args);
  if (!line) return core::fail(CliError::plain(std::string(kNothingToDownload)));
  auto parsed = service::split_wget_command(*line);
  if (!parsed) return core::fail(from_service_error(parsed.error()));
  WgetTranslation out{std::move(parsed->options), std::move(parsed->notes), std::move(parsed->input_files)};
  // A line can parse well and still name no URL, for example when only -r was given, so this is a
  // separate error from the empty line.
  if (out.options.urls.empty()) return core::fail(CliError::plain(std::string(kNoUrlToDownload)));
  // The console saves where it was started, as wget does; every other path
  // is made absolute where the job or schedule is stored.
  if (service::is_default_mirror_folder(out.options.directory_prefix)) {
    auto here = core::fs::absolute_as_typed(std::filesystem::path("."));
    if (!here) return core::fail(CliError::io("cannot read the current directory", here.error().system_error.value()));
    out.options.directory_prefix = std::move(*here);
  }
  if (args.proxy) out.options.proxy = args.proxy;
  if (args.concurrency) {
    // The bound every path holds a mirror's downloads to, named after the option.
    const mirror::MirrorNumberBound& bound = *mirror::mirror_number_bound("concurrency");
    // Compared in 64 bits before the value is stored, so a number that is too large is refused
    // with a message rather than narrowed or lowered to the bound.
    if (*args.concurrency > static_cast<std::uint64_t>(bound.max)) {
      return core::fail(
          CliError::plain(mirror::mirror_bound_message(bound, "--concurrency", std::to_string(*args.concurrency))));
    }
    // Zero is accepted and means one download at a time.
    out.options.concurrency = *args.concurrency == 0 ? 1 : *args.concurrency;
  }
  // These switches can only turn a feature on; leaving them out keeps what the parsed line chose.
  out.options.use_sitemaps = out.options.use_sitemaps || args.sitemaps;
  out.options.use_renderer = out.options.use_renderer || args.render;
  return out;
}

// Builds the lines without printing them. A job without a report gives an empty summary, so
// callers must not assume that there is a last line.
MirrorSummary mirror_summary(const service::MirrorJob& job) {
  MirrorSummary s;
  if (!job.report) return s;
  const mirror::MirrorReport& r = *job.report;
  s.out.push_back(pad_label("output") + path_text(r.output_dir));
  if (r.root_index_path) s.out.push_back(pad_label("open") + path_text(*r.root_index_path));
  s.out.push_back(pad_label("saved") + std::to_string(r.files_saved) + " file(s), " +
                  format_bytes(r.bytes_downloaded));
  s.out.push_back(pad_label("skipped") + std::to_string(r.files_skipped) + " (" +
                  std::to_string(r.files_unchanged) + " unchanged)");
  s.out.push_back(pad_label("failed") + std::to_string(r.files_failed));
  if (r.documents_converted > 0) {
    s.out.push_back(pad_label("converted") + std::to_string(r.documents_converted) + " document(s)");
  }
  s.out.push_back(pad_label("duration") + format_duration(r.duration_secs));
  for (std::size_t i = 0; i < r.failures.size() && i < kListedFailures; ++i) {
    s.err.push_back("failed: " + r.failures[i].url + " (" + r.failures[i].error + ")");
  }
  if (!r.links_cut.empty()) s.out.push_back(pad_label("links cut") + std::to_string(r.links_cut.size()) + " file(s)");
  for (std::size_t i = 0; i < r.links_cut.size() && i < kListedFailures; ++i) {
    s.err.push_back("links cut: " + r.links_cut[i].url + " (" + r.links_cut[i].error + ")");
  }
  // Has to remain the last line added to out: cmd_mirror looks only at the back of the list to
  // find it.
  if (r.stop_reason == mirror::StopReason::quota_reached) s.out.push_back(pad_label("stopped") + "download quota reached");
  return s;
}

int mirror_exit_code(const service::MirrorJob& job, bool interrupted) {
  // The user's Ctrl-C outranks the outcome, so a job that managed to complete before the cancel
  // took hold still exits with 130.
  if (interrupted) return 130;
  switch (service::mirror_verdict(job).outcome) {
    case service::MirrorOutcome::completed:
    case service::MirrorOutcome::quota_reached: return 0;
    case service::MirrorOutcome::some_downloads_failed:
    case service::MirrorOutcome::every_download_failed: return 8;
    case service::MirrorOutcome::nothing_reached:
    case service::MirrorOutcome::failed: return 1;
    case service::MirrorOutcome::cancelled:
    case service::MirrorOutcome::interrupted:
    case service::MirrorOutcome::running: return 130;
  }
  // Reached only by a value outside the listed outcomes. The switch has no default, so compilers
  // can warn when a new outcome is not handled.
  return 1;
}

core::json::Value mirror_json(const service::MirrorJob& job) {
  core::json::Value value = core::json::to_value(job);
  const service::MirrorVerdict verdict = service::mirror_verdict(job);
  // The state it is told in, as MCP and the window give it: a dead host's
  // job failed, a quota stop completed.
  value.as_object().insert_or_assign("status", core::json::to_value(service::mirror_told_status(verdict.outcome)));
  value.as_object().insert_or_assign("outcome", std::string(service::mirror_outcome_key(verdict.outcome)));
  if (auto reason = verdict.told_reason()) value.as_object().insert_or_assign("reason", std::move(*reason));
  return value;
}

// Being a coroutine that takes its parameters by reference, it needs args and context to outlive
// the awaited call. Failures up to the start of the job return before the interrupt listener is
// set up.
boost::asio::awaitable<Answer> cmd_mirror(const MirrorArgs& args, const CliContext& context) {
  auto translated = wget_args(args);
  if (!translated) co_return core::fail(std::move(translated).error());
  StatusLine status(context.quiet);
  for (const std::string& note : translated->notes) status.message("note: " + note);
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto started = co_await service->start_mirror_job(std::move(translated->options));
  if (!started) co_return core::fail(from_service_error(started.error()));
  const std::string id = *started;
  // The record is read back because the options were moved into the service, and the folder shown
  // is the one the job holds.
  auto job = service->get_mirror_job(id);
  if (!job) co_return core::fail(from_service_error(job.error()));
  status.message("mirroring into " + path_text(job->options.directory_prefix));

  // One listener for the whole watch, so no Ctrl-C is lost between waits.
  const auto executor = co_await boost::asio::this_coro::executor;
  auto interrupts = std::make_shared<InterruptChannel>(4);
  auto listener = std::make_shared<InterruptListener>(executor);
  boost::asio::co_spawn(executor, forward_interrupts(listener, interrupts), boost::asio::detached);
  const auto stop_listening = [&] {
    // The channel is closed before the listener is stopped, so a forwarder that wakes up
    // afterwards has its send refused and ends. Each way out of the loop that returns normally has
    // to call this.
    interrupts->close();
    listener->stop();
  };
  bool interrupted = false;
  for (;;) {
    job = service->get_mirror_job(id);
    if (!job) {
      stop_listening();
      co_return core::fail(from_service_error(job.error()));
    }
    if (job->status != service::MirrorJobStatus::running) break;
    status.update("[mirror] " + std::to_string(job->progress.files) + " files, " +
                  format_bytes(job->progress.bytes) + ", " + std::to_string(job->progress.queued) + " queued");
    auto received = co_await interrupts->receive_until(core::async::Clock::now() + kPoll);
    // No interrupt arrived in time, so the loop goes back to read the job again.
    if (received.status != InterruptChannel::Status::value) continue;
    if (!interrupted) {
      interrupted = true;
      status.message("interrupt received: stopping (press Ctrl-C again to exit at once)");
      (void)service->cancel_mirror_job(id);
      // The first Ctrl-C only asks for the cancel. The loop keeps following the job until it
      // leaves the running state, so the summary describes a job that has ended.
      continue;
    }
    status.clear();
    // _Exit skips destructors and exit handlers and need not write out buffered output, so the
    // streams are flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(130);
  }
  stop_listening();
  status.clear();

  if (context.json) {
    if (auto printed = print_json(mirror_json(*job)); !printed) co_return core::fail(std::move(printed).error());
  } else {
    MirrorSummary summary = mirror_summary(*job);
    // The quota line closes the summary on standard output, after the
    // failure lines on standard error.
    std::optional<std::string> quota_line;
    // The trailing blank comes from pad_label. The line is taken out here and printed after the
    // standard error lines below.
    if (!summary.out.empty() && summary.out.back().starts_with("stopped ")) {
      quota_line = std::move(summary.out.back());
      summary.out.pop_back();
    }
    for (const std::string& line : summary.out) {
      if (auto printed = print_line(line); !printed) co_return core::fail(std::move(printed).error());
    }
    for (const std::string& line : summary.err) write_stderr_line(line);
    if (quota_line) {
      if (auto printed = print_line(*quota_line); !printed) co_return core::fail(std::move(printed).error());
    }
  }
  // Why the mirror did not do what it was asked, when that is not the
  // user's own Ctrl-C: the engine's error, or none of its downloads came.
  if (!interrupted) {
    const service::MirrorVerdict verdict = service::mirror_verdict(*job);
    if (service::mirror_told_status(verdict.outcome) == service::MirrorJobStatus::failed) {
      write_stderr_line("error: " + *verdict.reason);
    }
  }
  co_return mirror_exit_code(*job, interrupted);
}

}  // namespace quarnel::cli
