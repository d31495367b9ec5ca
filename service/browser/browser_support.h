// What the service needs of browser management and page rendering: finding or
// installing a browser, its status, and starting and closing the renderer of a
// crawl that renders JavaScript. The rendering layer implements it; until it
// does, the service runs with make_no_rendering(), which answers every request
// for a browser with a rendering error and reports no browser installed.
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
#include "fetch/fetch_seam.h"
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

// A started browser serving one crawl.
class RunningRenderer {
 public:
  virtual ~RunningRenderer() = default;
  // The engine's renderer for pages of a crawl with this configuration.
  virtual std::shared_ptr<fetch::RendererSeam> page_renderer(const core::CrawlConfig& config) = 0;
};

// Where a browser search posts its notes ("falling back to the system browser").
using BrowserNote = std::function<void(std::string message)>;
// Where an installation reports its download.
using DownloadReport = std::function<void(const DownloadStatus&)>;

class BrowserSupport {
 public:
  virtual ~BrowserSupport() = default;
  // The browser executable to render with; rendering errors such as
  // "no Chromium available: {}".
  virtual Awaitable<ServiceResult<std::filesystem::path>> ensure_browser(
      std::optional<std::string> proxy, BrowserNote note, DownloadReport report) = 0;
  // Installs the pinned managed build when missing; one at a time.
  virtual Awaitable<ServiceResult<void>> install_managed_browser(DownloadReport report) = 0;
  virtual BrowserStatus status() = 0;
  virtual Awaitable<ServiceResult<std::shared_ptr<RunningRenderer>>> start_renderer(
      const core::CrawlConfig& config, std::filesystem::path browser) = 0;
  // Shuts the browser down.
  virtual Awaitable<void> close_renderer(std::shared_ptr<RunningRenderer> renderer) = 0;
};

struct BrowserContext {
  std::filesystem::path data_dir;
  std::optional<std::string> chromium_dir;  // the settings' chromium_dir
};
using BrowserSupportFactory = std::function<std::shared_ptr<BrowserSupport>(const BrowserContext&)>;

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
