// RenderOptions: the settings of one rendering job (a crawl that renders
// JavaScript or a website download that renders its pages). Built once per
// job, adjusted by the job's starter, moved into the renderer and only read
// from then on. Also the error type of the whole render layer.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/config/render_settings.h"
#include "core/json/value.h"

namespace quarnel::render {

using core::PageScript;
using core::PerformanceProfile;

// Which browser executable a job launches.
struct BrowserChoice {
  enum class Kind : std::uint8_t {
    automatic,  // the managed build when installed, else a browser on the machine
    managed,    // the managed build only; `path` is its install root when set
    system,     // a browser found on the machine only
    path,       // exactly the executable `path`
  };
  Kind kind = Kind::automatic;
  std::optional<std::filesystem::path> path;

  static BrowserChoice Auto() { return {}; }
  static BrowserChoice Managed(std::optional<std::filesystem::path> root = std::nullopt) {
    return {Kind::managed, std::move(root)};
  }
  static BrowserChoice System() { return {Kind::system, std::nullopt}; }
  static BrowserChoice Path(std::filesystem::path executable) {
    return {Kind::path, std::move(executable)};
  }
  friend bool operator==(const BrowserChoice&, const BrowserChoice&) = default;
};

// Resource kinds the collector may refuse while a page loads.
enum class BlockedResourceKind : std::uint8_t {
  Images,
  Stylesheets,
  Fonts,
  Media,
  Scripts,
  Xhr,
  WebSockets,
  Other,
};

// The CDP resource type names a kind stands for.
std::vector<std::string_view> cdp_resource_types(BlockedResourceKind kind);

// How a page render waits for the page to come to rest; each bounded by
// `settle_timeout`.
struct SettleWait {
  enum class Kind : std::uint8_t {
    Load,         // a short pause, then until no main-document load runs
    NetworkIdle,  // no tracked request in flight, `ms` of network quiet, no load
    Delay,        // a fixed pause of `ms`, then as Load
  };
  Kind kind = Kind::NetworkIdle;
  std::uint64_t ms = 500;

  static SettleWait load() { return {Kind::Load, 0}; }
  static SettleWait network_idle(std::uint64_t quiet_ms) { return {Kind::NetworkIdle, quiet_ms}; }
  static SettleWait delay(std::uint64_t ms) { return {Kind::Delay, ms}; }
  friend bool operator==(const SettleWait&, const SettleWait&) = default;
};

enum class ScreenshotMode : std::uint8_t { None, Viewport, FullPage };

struct Viewport {
  double scale = 1.0;  // device scale factor
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // CSS pixels
  bool mobile = false;
  bool touch = false;
  friend bool operator==(const Viewport&, const Viewport&) = default;
};

inline constexpr std::string_view kMobileUserAgent =
    "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/157.0.0.0 Mobile Safari/537.36";

struct RenderOptions {
  SettleWait settle;
  BrowserChoice browser;
  std::string mobile_user_agent = std::string(kMobileUserAgent);
  std::vector<BlockedResourceKind> blocked_kinds;
  std::vector<PageScript> scripts;
  std::optional<std::string> proxy;
  std::optional<std::filesystem::path> profile_parent;  // absent: the system temp folder
  // Absent: no accessibility run; a list, even an empty one, runs it.
  std::optional<std::vector<std::string>> accessibility_tags;
  std::optional<std::filesystem::path> warc_path;
  std::chrono::milliseconds settle_timeout{10000};
  std::chrono::milliseconds render_timeout{30000};
  std::optional<Viewport> viewport;
  std::uint64_t tabs = 4;
  std::uint64_t max_console_messages = 500;
  std::uint64_t max_requests = 5000;
  bool headless = true;
  bool mobile = false;
  bool ignore_https_errors = false;
  bool snapshot_shadow = true;
  bool snapshot_iframes = true;
  bool capture_requests = true;
  ScreenshotMode screenshot = ScreenshotMode::None;
  // Absent: no measurement; mobile also throttles CPU and network.
  std::optional<PerformanceProfile> performance;
};

// The settings of a crawl that renders JavaScript. Never fails.
RenderOptions render_options_from_config(const core::CrawlConfig& config);
// The fixed defaults of website downloads that render pages.
RenderOptions default_render_options();

// One page script run: exactly one of `value` and `error` is present.
struct ScriptResult {
  std::string name;
  bool action = false;
  std::optional<core::json::Value> value;  // JSON null when the script returned nothing
  std::optional<std::string> error;
};

// The (name, text) pairs stored with a page for its script results: action
// scripts store nothing unless they failed, texts are cut to 4000 characters.
std::vector<std::pair<std::string, std::string>> script_values(
    const std::vector<ScriptResult>& results);

enum class RenderErrorKind : std::uint8_t {
  UnsupportedPlatform,  // os name, architecture
  NoBrowser,            // text
  Download,             // text
  Integrity,            // what, expected, found
  Install,              // text
  Launch,               // text
  Protocol,             // text
  Navigation,           // url, reason
  Timeout,              // text
  Script,               // script name, message
  BrowserDied,
  Io,  // an operating-system error, with what it concerned
  Other,
};

// The cause of a failure a user can act on, for a front end to word in its
// own language; the error's text stays for the console and the log.
enum class RenderCause : std::uint8_t {
  other,                 // only the text says why
  unsupported_platform,  // no managed build exists for this system
  download_status,       // the download server answered with an error status (http_status)
  unreachable,           // the download server could not be reached, or the transfer broke off
  corrupt_download,      // the downloaded archive did not match its pinned digest
  file_error,            // the system refused a file (io_error)
  launch_failed,         // the browser could not be started
};
struct RenderError {
  RenderErrorKind kind = RenderErrorKind::Other;
  std::string first;   // the variant's first value (its text, URL, name, ...)
  std::string second;  // the second value, where the variant has one
  std::string third;   // Integrity's found value
  std::error_code io_error;
  // The cause where the kind does not tell it (render_cause), and the
  // server's status of a download_status.
  RenderCause cause = RenderCause::other;
  std::uint16_t http_status = 0;

  static RenderError unsupported_platform(std::string os, std::string arch);
  static RenderError no_browser(std::string text);
  static RenderError download(std::string text);
  static RenderError integrity(std::string what, std::string expected, std::string found);
  static RenderError install(std::string text);
  static RenderError launch(std::string text);
  static RenderError protocol(std::string text);
  static RenderError navigation(std::string url, std::string reason);
  static RenderError timeout(std::string text);
  static RenderError script(std::string name, std::string message);
  static RenderError browser_died();
  // `context` (usually a path) is shown before the system's text.
  static RenderError io(std::error_code code, std::string context = {});
  static RenderError other(std::string text);

  // The display text of the error.
  std::string to_string() const;
  friend bool operator==(const RenderError&, const RenderError&) = default;
};

// The error's cause: the one it was given, else the one its kind names
// (an unsupported platform, a corrupt download, a file error).
RenderCause render_cause(const RenderError& error);

// Whether the error means that the browser or its connection is lost, so
// that a relaunch and a retry make sense.
bool is_browser_gone(const RenderError& error);

}  // namespace quarnel::render
