// The demo's settings, profiles, managed browser, MCP server and
// background service: records in memory, a simulated browser download,
// and a server status that listens on nothing.
#include <thread>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/mcp_snippets.h"

namespace quarnel::app::demo {
namespace {

constexpr std::string_view kNoProfiles = "The demo backend does not store profiles";
constexpr std::string_view kChromiumVersion = "131.0.6778.204";
// The percent runs from 0 to 100 in steps of 4, which is 26 sleeps or about 3.1 seconds for a
// whole download.
constexpr std::chrono::milliseconds kDownloadStep{120};

// Builds the status afresh from the one flag, so an installed service also reports as running.
BackgroundServiceStatus background_status(bool installed) {
  BackgroundServiceStatus status;
  status.program = "/Applications/Quarnel.app/Contents/MacOS/quarnel-cli";
  status.registered_in = "~/Library/LaunchAgents/com.quarnel.scheduler.plist";
  status.log = std::string(kDemoDataDir) + "/logs/scheduler.log";
  status.installed = installed;
  status.running = installed;
  // The demo shows the Windows how-to.
  status.platform = service::AutostartKind::RunKey;
  return status;
}

}  // namespace

DesktopSettings DemoBackend::settings() {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.settings;
}

Failable<void> DemoBackend::save_settings(const DesktopSettings& settings, const DesktopSettings& as_read) {
  // Only a changed port is checked, so an old port of 80 does not block saving other fields, while
  // going from 8080 to 80 fails before anything is stored.
  if (settings.mcp_port != as_read.mcp_port && settings.mcp_port < 1024) {
    return core::fail(std::string("MCP port must be 1024 or higher"));
  }
  std::lock_guard lock(core_->state_mutex);
  take_desktop_changes(core_->state.settings, as_read, settings);
  return {};
}

Failable<void> DemoBackend::save_profile(const std::string&, const core::CrawlConfig&) {
  return core::fail(std::string(kNoProfiles));
}

Failable<core::CrawlConfig> DemoBackend::load_profile(const std::string&) {
  return core::fail(std::string(kNoProfiles));
}

BrowserStatus DemoBackend::chromium_status() {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.chromium;
}

void DemoBackend::install_chromium() {
  {
    std::lock_guard lock(core_->state_mutex);
    // The test and the switch to Installing share one lock, so two calls at once cannot both start
    // a download. After Ready, a new call runs it again.
    if (std::holds_alternative<browser_status::Installing>(core_->state.chromium)) return;
    core_->state.chromium = browser_status::Installing{0};
  }
  // The thread captures core_ by value and not this, since it is detached and may still run after
  // the call has returned.
  std::thread([core = core_] {
    for (int percent = 0; percent <= 100; percent += 4) {
      // Sleeps without the lock, so that status and settings calls are not held up between steps.
      core->clock->sleep_for(kDownloadStep);
      // Checked after each sleep, so closing ends the thread within one step and leaves the status
      // at the last percent.
      if (core->closing) return;
      std::lock_guard lock(core->state_mutex);
      core->state.chromium = browser_status::Installing{static_cast<std::uint8_t>(percent)};
    }
    std::lock_guard lock(core->state_mutex);
    core->state.chromium = browser_status::Ready{std::string(kChromiumVersion),
                                                 std::string(kDemoDataDir) + "/chromium/" + std::string(kChromiumVersion)};
  }).detach();
}

std::string DemoBackend::data_dir() const {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.settings.data_dir;
}

std::vector<std::string> DemoBackend::recent_urls() const {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.settings.recent_urls;
}

Failable<McpServerStatus> DemoBackend::start_mcp_server() {
  std::lock_guard lock(core_->state_mutex);
  DemoState& s = core_->state;
  // A token is made only when none is stored, so stopping and starting again keeps the one that
  // clients were given.
  if (s.settings.mcp_token.empty()) s.settings.mcp_token = make_demo_token();
  // The address is fixed here; a port saved later shows in the status only after another start.
  s.mcp = McpServerStatus{"http://127.0.0.1:" + std::to_string(s.settings.mcp_port) + "/mcp", std::nullopt, true};
  return s.mcp;
}

void DemoBackend::stop_mcp_server() {
  std::lock_guard lock(core_->state_mutex);
  // Clears the status only; the token and port stay in the settings.
  core_->state.mcp = McpServerStatus{};
}

McpServerStatus DemoBackend::mcp_server_status() {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.mcp;
}

Failable<std::string> DemoBackend::regenerate_mcp_token() {
  std::string token = make_demo_token();
  std::lock_guard lock(core_->state_mutex);
  core_->state.settings.mcp_token = token;
  return token;
}

std::vector<McpSnippet> DemoBackend::mcp_client_snippets() {
  std::string token;
  std::uint16_t port = 0;
  {
    // Token and port are copied under one lock so they belong together, and the snippets are built
    // after it is released. The port is the saved one, whether or not the server was started.
    std::lock_guard lock(core_->state_mutex);
    token = core_->state.settings.mcp_token;
    port = core_->state.settings.mcp_port;
  }
  return mcp_snippets_for(token, {"127.0.0.1", port, false}, "quarnel-cli");
}

Failable<BackgroundServiceStatus> DemoBackend::background_service_status() {
  return background_status(core_->background_service_installed.load());
}

Failable<BackgroundServiceStatus> DemoBackend::install_background_service() {
  // Installing twice leaves the flag set and succeeds both times. The flag is changed and read
  // without state_mutex.
  core_->background_service_installed.exchange(true);
  return background_status(core_->background_service_installed.load());
}

Failable<BackgroundServiceStatus> DemoBackend::uninstall_background_service() {
  core_->background_service_installed.exchange(false);
  return background_status(core_->background_service_installed.load());
}

}  // namespace quarnel::app::demo
