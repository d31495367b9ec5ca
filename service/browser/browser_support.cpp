#include "service/browser/browser_support.h"

#include <spdlog/spdlog.h>

#include "service/service.h"
#include "service/service_state.h"

namespace quarnel::service {

namespace {

class NoRendering final : public BrowserSupport {
 public:
  std::optional<std::filesystem::path> installed_browser(const std::filesystem::path&) override { return std::nullopt; }
  Awaitable<ServiceResult<std::filesystem::path>> install_managed_browser(
      std::filesystem::path, std::optional<std::string>, DownloadReport) override {
    co_return core::fail(ServiceError::render(kNoRenderingMessage));
  }
  std::optional<std::filesystem::path> system_browser() override { return std::nullopt; }
  // Fills in only the directory; the defaults already say that nothing is installed or being
  // installed.
  BrowserStatus status(const std::filesystem::path& root) override {
    BrowserStatus status;
    status.install_dir = root.string();
    return status;
  }
  Awaitable<ServiceResult<std::shared_ptr<RunningRenderer>>> start_renderer(const core::CrawlConfig&,
                                                                            std::filesystem::path) override {
    co_return core::fail(ServiceError::render(kNoRenderingMessage));
  }
  // Nothing to shut down, since start_renderer above never hands out a renderer.
  Awaitable<void> close_renderer(std::shared_ptr<RunningRenderer>) override { co_return; }
};

}  // namespace

std::shared_ptr<BrowserSupport> make_no_rendering(const BrowserContext&) { return std::make_shared<NoRendering>(); }

}  // namespace quarnel::service

namespace quarnel::service {

// A directory set to the empty string counts as not set. With a data directory of /d, both cases
// give /d/chromium. The path is built under the lock because `chosen` refers into the settings,
// which may change once it is released.
std::filesystem::path Service::chromium_install_root() const {
  std::shared_lock lock(inner_->settings_mutex);
  const std::optional<std::string>& chosen = inner_->settings.chromium_dir;
  if (chosen && !chosen->empty()) return std::filesystem::path(*chosen);
  return inner_->data_dir / "chromium";
}

BrowserStatus Service::chromium_status() const { return inner_->browser->status(chromium_install_root()); }

Awaitable<ServiceResult<std::filesystem::path>> Service::ensure_managed_browser(
    std::optional<std::string> proxy, std::shared_ptr<OpenCrawl> crawl) const {
  // Read once, so both checks and the installation use the same directory even if the setting
  // changes during the wait.
  std::filesystem::path root = chromium_install_root();
  // The common case, a build already there, waits for no installation.
  if (auto installed = inner_->browser->installed_browser(root)) co_return std::move(*installed);
  // Held until this coroutine returns, so a second caller waits for the whole installation and
  // then finds its result in the check below.
  auto guard = co_await inner_->browser_mutex.lock();
  // Another caller may have installed it while this one waited its turn.
  if (auto installed = inner_->browser->installed_browser(root)) co_return std::move(*installed);
  // One throttle per installation, shared by all copies of the callback so that they count
  // together.
  auto throttle = std::make_shared<DownloadThrottle>();
  Service self = *this;
  // Named, not a temporary inside the co_await (g++ 12 destroys those twice).
  DownloadReport report = [self, throttle, crawl](const DownloadStatus& status) {
    self.report_download(*throttle, status, crawl);
  };
  // An empty proxy means none, so the installer never receives an empty address.
  if (proxy && proxy->empty()) proxy.reset();
  auto installed = co_await inner_->browser->install_managed_browser(std::move(root), std::move(proxy), std::move(report));
  co_return installed;
}

// Uses no proxy and ties the download to no crawl. It succeeds without downloading when the build
// is already there, and drops the path.
Awaitable<ServiceResult<void>> Service::install_managed_browser() const {
  auto installed = co_await ensure_managed_browser(std::nullopt, nullptr);
  if (!installed) co_return core::fail(std::move(installed).error());
  co_return ServiceResult<void>();
}

Awaitable<ServiceResult<std::filesystem::path>> Service::ensure_browser(std::optional<std::string> proxy,
                                                                        std::shared_ptr<OpenCrawl> crawl) const {
  auto managed = co_await ensure_managed_browser(std::move(proxy), crawl);
  if (managed) co_return std::move(*managed);
  auto system = inner_->browser->system_browser();
  // With neither browser, the caller gets the managed installation's error, which says why that
  // failed.
  if (!system) co_return core::fail(std::move(managed).error());
  std::string message = kManagedBrowserFallback;
  // Swaps the two characters {} for the reason, giving for example "managed Chromium unavailable
  // (download failed: 404); falling back to the system browser". The template must keep its {}, or
  // replace would throw.
  message.replace(message.find("{}"), 2, managed.error().message);
  spdlog::warn("{}", message);
  // Sent after the log line, because the message is moved away here.
  if (crawl) crawl->events.send(crawler::event::Log{"warn", std::move(message)});
  co_return std::move(*system);
}

}  // namespace quarnel::service

namespace quarnel::core::json {

// `received_bytes` and `total_bytes` are written as "done" and "total", and `downloading` is left
// out.
RecordDesc<service::DownloadStatus> JsonRecord<service::DownloadStatus>::describe() {
  using D = service::DownloadStatus;
  return {"InstallProgress",
          {field<&D::phase>("phase"), field<&D::received_bytes>("done"), field<&D::total_bytes>("total")}};
}

RecordDesc<service::BrowserStatus> JsonRecord<service::BrowserStatus>::describe() {
  using B = service::BrowserStatus;
  return {"ChromiumStatus",
          {field<&B::installed>("installed"), field<&B::version>("version"),
           field<&B::target_version>("target_version"), field<&B::executable>("executable"),
           field<&B::install_dir>("install_dir"), field<&B::system_chrome>("system_chrome"),
           field<&B::platform_unsupported>("platform_unsupported"), field<&B::installing>("installing"),
           field<&B::progress>("progress")}};
}

}  // namespace quarnel::core::json
