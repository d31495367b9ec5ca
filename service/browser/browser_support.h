// What the service needs of browser management and page rendering: finding or
// installing a browser, its status, and starting and closing the renderer of a
// crawl or website download that renders JavaScript. The rendering layer
// implements it (make_render_browser_support); a service opened without it
// runs with make_no_rendering(), which answers every request for a browser
// with a rendering error and reports no browser installed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/config/crawl_config.h"
#include "core/json/json.h"
#include "core/result.h"
#include "fetch/fetch_seam.h"
#include "mirror/page_renderer.h"
#include "service/service_error.h"

namespace quarnel::service {

template <class T>
using Awaitable = boost::asio::awaitable<T>;

// The managed browser's download, reported after every chunk.
struct DownloadStatus {
  bool downloading = false;
  std::optional<std::uint64_t> total_bytes;
  std::uint64_t received_bytes = 0;
  std::string phase;
  friend bool operator==(const DownloadStatus&, const DownloadStatus&) = default;
};

struct BrowserStatus {
  bool installed = false;
  std::optional<std::string> version;
  std::string target_version;
  std::optional<std::string> executable;
  std::string install_dir;
  std::optional<std::string> system_chrome;
  bool platform_unsupported = false;
  bool installing = false;
  std::optional<DownloadStatus> progress;
  friend bool operator==(const BrowserStatus&, const BrowserStatus&) = default;
};

// A started browser serving one crawl or one website download.
class RunningRenderer {
 public:
  virtual ~RunningRenderer() = default;
  // The crawl engine's renderer for pages of a crawl with this configuration.
  virtual std::shared_ptr<fetch::RendererSeam> page_renderer(const core::CrawlConfig& config) = 0;
  // A website download's renderer of page URLs, rendering with `config`.
  virtual std::shared_ptr<mirror::PageRenderer> url_renderer(const core::CrawlConfig& config) = 0;
};

// Where an installation reports its download.
using DownloadReport = std::function<void(const DownloadStatus&)>;

// The browser pieces the service puts together: where the managed build is
// installed is the caller's (the settings may move it at any time), and so
// are the install lock and the fallback to a system browser.
class BrowserSupport {
 public:
  virtual ~BrowserSupport() = default;
  // The managed build's executable when it is installed under `root`; never
  // waits.
  virtual std::optional<std::filesystem::path> installed_browser(const std::filesystem::path& root) = 0;
  // Downloads and installs the pinned managed build under `root`; its
  // executable, or the rendering error with the displayed text ("download
  // failed: {}") and its cause. The caller runs one at a time and only when
  // installed_browser found none.
  virtual Awaitable<ServiceResult<std::filesystem::path>> install_managed_browser(
      std::filesystem::path root, std::optional<std::string> proxy, DownloadReport report) = 0;
  // The system browser that the search finds, if any.
  virtual std::optional<std::filesystem::path> system_browser() = 0;
  // Never waits for a running installation.
  virtual BrowserStatus status(const std::filesystem::path& root) = 0;
  virtual Awaitable<ServiceResult<std::shared_ptr<RunningRenderer>>> start_renderer(
      const core::CrawlConfig& config, std::filesystem::path browser) = 0;
  // Shuts the browser down.
  virtual Awaitable<void> close_renderer(std::shared_ptr<RunningRenderer> renderer) = 0;
};

struct BrowserContext {
  std::filesystem::path data_dir;
};
using BrowserSupportFactory = std::function<std::shared_ptr<BrowserSupport>(const BrowserContext&)>;

// The warning of a crawl or download that renders with the system browser
// because the managed build could not be had; {} holds why.
inline constexpr const char* kManagedBrowserFallback =
    "managed Chromium unavailable ({}); falling back to the system browser";

inline constexpr const char* kNoRenderingMessage =
    "no Chromium available: JavaScript rendering is not part of this build";

// Refuses every browser request with kNoRenderingMessage.
std::shared_ptr<BrowserSupport> make_no_rendering(const BrowserContext& context);

}  // namespace quarnel::service

namespace quarnel::core::json {

// The console calls it InstallProgress.
template <>
struct JsonRecord<service::DownloadStatus> {
  static RecordDesc<service::DownloadStatus> describe();
};

// The console calls it ChromiumStatus.
template <>
struct JsonRecord<service::BrowserStatus> {
  static RecordDesc<service::BrowserStatus> describe();
};

}  // namespace quarnel::core::json
