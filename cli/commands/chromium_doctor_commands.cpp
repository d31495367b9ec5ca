/*
 * Reports on and installs the managed Chromium, and checks the health of the data folder and
 * settings for `doctor`. An install runs beside a forwarder of download events; both send into one
 * channel, and the command's own loop reads it, draws the progress and ends on the install's
 * result. The doctor collects its findings in one report first and then prints it as JSON or as
 * lines. It opens the service only after a write test of the data folder has passed, and its exit
 * code is 1 when that test fails.
 */
#include "cli/commands/chromium_doctor_commands.h"

#include "store/side_files.h"

#include <unistd.h>

#include <cmath>
#include <fstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "cli/commands/console_output.h"
#include "cli/commands/json_forms.h"
#include "cli/commands/open_service.h"
#include "cli/commands/status_line.h"
#include "cli/grammar.h"
#include "core/async/channel.h"
#include "core/config/crawl_config.h"
#include "core/json/json.h"
#include "core/text/dictionary_words.h"
#include "service/data_dir/data_dir.h"
#include "service/service.h"

namespace quarnel::cli {
namespace {

// Filled step by step by cmd_doctor. The optional fields from crawls to chromium come from the
// service, so they stay empty when the data folder is not writable; an empty field means "not
// known", which differs from a count of zero.
struct DoctorReport {
  std::string version;
  std::string os;
  std::string arch;
  std::string data_dir;
  bool data_dir_exists = false;
  bool data_dir_writable = false;
  std::optional<std::string> write_error;
  std::optional<std::uint64_t> crawls;
  std::optional<std::uint64_t> plugins;
  std::optional<std::uint64_t> schedules;
  std::optional<bool> mcp_enabled;
  std::optional<std::uint16_t> mcp_port;
  std::optional<service::BrowserStatus> chromium;
  // Files set aside beside the crawls (a log or a plug-in store that was not
  // its crawl's), kept for the user to look at or remove.
  std::vector<std::string> set_aside;
};

}  // namespace
}  // namespace quarnel::cli

namespace quarnel::core::json {

// The specialisation has to stand in the namespace of its template and before the first print_json
// of a report, which is why the surrounding namespaces are closed and opened again.
template <>
struct JsonRecord<cli::DoctorReport> {
  static RecordDesc<cli::DoctorReport> describe() {
    using D = cli::DoctorReport;
    // These strings are the keys of the `doctor --json` output, so renaming one changes what
    // scripts read, while renaming a member does not.
    return {"DoctorReport",
            {field<&D::version>("version"), field<&D::os>("os"), field<&D::arch>("arch"),
             field<&D::data_dir>("data_dir"), field<&D::data_dir_exists>("data_dir_exists"),
             field<&D::data_dir_writable>("data_dir_writable"), field<&D::write_error>("write_error"),
             field<&D::crawls>("crawls"), field<&D::plugins>("plugins"), field<&D::schedules>("schedules"),
             field<&D::mcp_enabled>("mcp_enabled"), field<&D::mcp_port>("mcp_port"),
             field<&D::chromium>("chromium"), field<&D::set_aside>("set_aside")}};
  }
};

}  // namespace quarnel::core::json

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

// Turns the outcome of printing into the command's answer: exit code 0, or the print error passed
// on.
Answer done_or(Done done) {
  if (!done) return core::fail(std::move(done).error());
  return 0;
}

// Stops at the first line that cannot be written and returns its error.
Done print_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (auto done = print_line(line); !done) return done;
  }
  return {};
}

// JSON gets the whole status, while the text form leaves out what is unknown. Each label is padded
// to 19 characters so that the values line up; a new label has to keep that width.
Done print_chromium_status(const service::BrowserStatus& s, bool json) {
  if (json) return print_json(s);
  std::vector<std::string> lines;
  lines.push_back(std::string("managed Chromium   ") + (s.installed ? "installed" : "not installed"));
  if (s.version) lines.push_back("installed version  " + *s.version);
  if (!s.target_version.empty()) lines.push_back("pinned version     " + s.target_version);
  lines.push_back("install directory  " + s.install_dir);
  if (s.executable) lines.push_back("executable         " + *s.executable);
  lines.push_back("system browser     " + s.system_chrome.value_or("none found"));
  if (s.platform_unsupported) lines.push_back("note               no managed build for this OS / CPU");
  if (!s.installed) lines.push_back("install it with    quarnel-cli chromium install");
  return print_lines(lines);
}

// "Downloading", ... : the phase with a capital first letter.
std::string phase_word(std::string phase) {
  // Only ASCII a to z is changed, independent of the locale. The test for an empty phase comes
  // first because phase[0] is read next.
  if (!phase.empty() && phase[0] >= 'a' && phase[0] <= 'z') phase[0] = static_cast<char>(phase[0] - 'a' + 'A');
  return phase;
}

// A type of its own lets the loop tell the end of the install from a progress report by the
// variant's alternative alone.
struct InstallEnded {
  service::ServiceResult<void> result;
};
using InstallSignal = std::variant<InstallEnded, service::DownloadStatus>;

// Starts the install and a forwarder as detached coroutines and waits for their signals. Both may
// outlive this frame, so they share ownership of the channel and the receiver, and the install
// holds its own copy of the service.
boost::asio::awaitable<Answer> install(const service::Service& service, const CliContext& context) {
  // Subscribed before the install starts: no progress event is missed.
  auto events = std::make_shared<service::ServiceEventReceiver>(service.subscribe());
  auto channel = std::make_shared<core::async::Channel<InstallSignal>>(64);
  const auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::co_spawn(
      executor,
      [service, channel]() -> boost::asio::awaitable<void> {
        auto result = co_await service.install_managed_browser();
        InstallSignal ended = InstallEnded{std::move(result)};
        co_await channel->send(std::move(ended));
      },
      boost::asio::detached);
  boost::asio::co_spawn(
      executor,
      [events, channel]() -> boost::asio::awaitable<void> {
        // Ends when the service closes its events or when a send reports that the channel no
        // longer takes signals. Any other status without a value is skipped, so a gap in the
        // progress does not end the display.
        for (;;) {
          auto received = co_await events->receive();
          using Status = decltype(received.status);
          if (received.status == Status::closed) co_return;
          if (received.status != Status::value) continue;
          // The subscription carries other service events too; only browser downloads are passed
          // on.
          if (const auto* download = std::get_if<service::event::BrowserDownload>(&*received.value)) {
            InstallSignal progress = download->status;
            const bool sent = co_await channel->send(std::move(progress));
            if (!sent) co_return;
          }
        }
      },
      boost::asio::detached);

  StatusLine status_line(context.quiet);
  std::string last_phase;
  for (;;) {
    auto signal = co_await channel->receive();
    if (!signal) break;
    if (auto* ended = std::get_if<InstallEnded>(&*signal)) {
      // Closing the channel makes the forwarder's next send fail, which ends its loop.
      channel->close();
      // The progress line is removed before anything else is printed, so the error or the status
      // starts on a clean line.
      status_line.clear();
      if (!ended->result) co_return core::fail(from_service_error(ended->result.error()));
      // The status is read again after the install, so it shows the browser as it is now.
      co_return done_or(print_chromium_status(service.chromium_status(), context.json));
    }
    const auto& progress = std::get<service::DownloadStatus>(*signal);
    const std::string word = phase_word(progress.phase);
    // Each change of phase is announced once as a message, while the line below is redrawn for
    // every report.
    if (word != last_phase) {
      status_line.message(word);
      last_phase = word;
    }
    status_line.update(install_progress_line(progress));
  }
  status_line.clear();
  // Reached only when the channel ends before an InstallEnded arrives. It is an error, because
  // nothing confirmed the install.
  co_return core::fail(CliError::plain("the browser install ended without an answer"));
}

// Chosen when the program is built; any system other than Windows and macOS is reported as linux.
constexpr std::string_view kOs =
#if defined(_WIN32)
    "windows";
#elif defined(__APPLE__)
    "macos";
#else
    "linux";
#endif

constexpr std::string_view kArch =
#if defined(__x86_64__) || defined(_M_X64)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#else
    "unknown";
#endif

}  // namespace

// With 512 of 2048 bytes received the line ends in "(25%)", and 2 of 3 rounds to 67%. When the
// total is unknown or zero there is nothing to divide by, so the plain byte count is shown. The
// conversion to double before multiplying keeps large counts from overflowing.
std::string install_progress_line(const service::DownloadStatus& p) {
  const std::string word = phase_word(p.phase);
  if (p.total_bytes && *p.total_bytes > 0) {
    const auto percent = static_cast<long long>(std::llround(static_cast<double>(p.received_bytes) * 100.0 /
                                                             static_cast<double>(*p.total_bytes)));
    return word + ": " + format_bytes(p.received_bytes) + " / " + format_bytes(*p.total_bytes) + " (" +
           std::to_string(percent) + "%)";
  }
  return word + ": " + std::to_string(p.received_bytes);
}

// Returns nothing on success and the reason otherwise. It creates the folder and its parents when
// they are missing, so running it changes the disk.
std::optional<std::string> doctor_write_test(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return error.message() + " (os error " + std::to_string(error.value()) + ")";
  // The process id keeps two doctors that run at once from using the same probe file.
  const fs::path probe = dir / (".quarnel-doctor-" + std::to_string(::getpid()));
  {
    // The inner block closes the stream before the probe is removed.
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (out) out << "ok";
    if (!out) {
      // EIO is used when errno is zero, because code 0 would read as success.
      const int code = errno ? errno : EIO;
      return std::error_code(code, std::generic_category()).message() + " (os error " + std::to_string(code) + ")";
    }
  }
  fs::remove(probe, error);
  if (error) return error.message() + " (os error " + std::to_string(error.value()) + ")";
  return std::nullopt;
}

// Every sub-command other than install prints the status.
boost::asio::awaitable<Answer> cmd_chromium(const ChromiumCommand& command, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  if (std::holds_alternative<ChromiumCommand::Install>(command.value)) co_return co_await install(*service, context);
  co_return done_or(print_chromium_status(service->chromium_status(), context.json));
}

boost::asio::awaitable<Answer> cmd_doctor(const CliContext& context) {
  DoctorReport report;
  report.version = std::string(core::program_version());
  report.os = std::string(kOs);
  report.arch = std::string(kArch);
  fs::path dir;
  // A folder given on the command context wins; the default is resolved only without one, and
  // failing to resolve it ends the command before any report is made.
  if (context.data_dir) {
    dir = *context.data_dir;
  } else if (auto resolved = service::resolve_data_dir()) {
    dir = *resolved;
  } else {
    co_return core::fail(from_service_error(resolved.error()));
  }
  report.data_dir = dir.string();
  // Existence has to be taken before the write test, which would create a missing folder. The
  // error_code forms turn a folder that cannot be examined into false instead of an exception.
  std::error_code missing;
  (void)fs::status(dir, missing);
  report.data_dir_exists = !missing && fs::exists(dir, missing);
  report.write_error = doctor_write_test(dir);
  report.data_dir_writable = !report.write_error;
  // Without a writable folder the service is not opened, and the report is still printed with the
  // reason.
  if (report.data_dir_writable) {
    auto service = open_service(context);
    if (!service) co_return core::fail(std::move(service).error());
    auto crawls = co_await service->list_crawls();
    // A failed listing leaves the count empty and lets the rest of the report continue.
    if (crawls) report.crawls = crawls->size();
    report.plugins = service->plugins().plugin_names().size();
    const service::Settings settings = service->settings();
    report.schedules = settings.schedules.size();
    report.mcp_enabled = settings.mcp.enabled;
    report.mcp_port = settings.mcp.port;
    report.chromium = service->chromium_status();
    for (const fs::path& file : store::set_aside_files_in(service->crawls_dir())) report.set_aside.push_back(file.string());
  }
  // Decided once, so the JSON and the text form end with the same exit code.
  const int code = report.data_dir_writable ? 0 : 1;
  if (context.json) {
    auto done = print_json(report);
    if (!done) co_return core::fail(std::move(done).error());
    co_return code;
  }
  std::vector<std::string> lines;
  lines.push_back("quarnel-cli     " + report.version + " (" + report.os + " " + report.arch + ")");
  lines.push_back("data dir       " + report.data_dir);
  // Reading write_error is valid here because writable was set as its exact opposite.
  lines.push_back(report.data_dir_writable ? "writable       yes" : "writable       NO (" + *report.write_error + ")");
  if (report.crawls) lines.push_back("crawls         " + std::to_string(*report.crawls));
  if (report.plugins) lines.push_back("plugins        " + std::to_string(*report.plugins));
  if (report.schedules) lines.push_back("schedules      " + std::to_string(*report.schedules));
  // The state and the port share one line, so both must be known.
  if (report.mcp_enabled && report.mcp_port) {
    lines.push_back(std::string("mcp            ") + (*report.mcp_enabled ? "enabled in settings" : "off in settings") +
                    " (port " + std::to_string(*report.mcp_port) + ")");
  }
  if (report.chromium) {
    const service::BrowserStatus& c = *report.chromium;
    std::string text = c.installed ? "installed " + c.version.value_or("") : "not installed (quarnel-cli chromium install)";
    // A system browser is named whether or not the managed one is installed.
    if (c.system_chrome) text += "; system browser " + *c.system_chrome;
    lines.push_back("chromium       " + text);
  }
  // These two lines are not fields of DoctorReport, so only the text form shows them.
  if (report.data_dir_writable) {
    // Which segmenter cuts each language's words here: a missing one
    // leaves its language to ICU's dictionary break.
    lines.push_back("japanese words " + core::text::segmenter_in_use(core::text::WordLanguage::japanese));
    lines.push_back("chinese words  " + core::text::segmenter_in_use(core::text::WordLanguage::chinese));
  }
  for (const std::string& file : report.set_aside) lines.push_back("set aside      " + file);
  if (auto done = print_lines(lines); !done) co_return core::fail(std::move(done).error());
  co_return code;
}

}  // namespace quarnel::cli
