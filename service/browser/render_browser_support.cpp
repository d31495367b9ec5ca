#include "service/browser/render_browser_support.h"

#include <atomic>
#include <mutex>

#include "core/async/blocking_pool.h"
#include "render/browser_choice.h"
#include "render/browser_download.h"
#include "render/managed_browser.h"
#include "render/render_log.h"
#include "render/renderer.h"
#include "render/service_renderer.h"

namespace fs = std::filesystem;

namespace quarnel::service {

namespace {

DownloadStatus download_status(const render::InstallProgress& progress) {
  DownloadStatus status;
  status.downloading = progress.phase != render::InstallPhase::Done;
  status.total_bytes = progress.total;
  status.received_bytes = progress.done;
  status.phase = std::string(render::install_phase_name(progress.phase));
  return status;
}

class RenderedCrawl final : public RunningRenderer {
 public:
  explicit RenderedCrawl(std::shared_ptr<render::Renderer> renderer) : renderer_(std::move(renderer)) {}
  std::shared_ptr<fetch::RendererSeam> page_renderer(const core::CrawlConfig& config) override {
    return std::make_shared<render::ServiceRenderer>(core::clone(config), renderer_);
  }
  render::Renderer& renderer() { return *renderer_; }

 private:
  std::shared_ptr<render::Renderer> renderer_;
};

class RenderBrowserSupport final : public BrowserSupport {
 public:
  explicit RenderBrowserSupport(const BrowserContext& context)
      : root_(context.chromium_dir && !context.chromium_dir->empty() ? fs::path(*context.chromium_dir)
                                                                     : context.data_dir / "chromium") {}

  Awaitable<ServiceResult<fs::path>> ensure_browser(std::optional<std::string> proxy, BrowserNote note,
                                                    DownloadReport report) override {
    auto managed = co_await ensure_managed(std::move(proxy), std::move(report));
    if (managed) co_return std::move(*managed);
    const std::string failure = managed.error();
    if (auto system = render::find_system_browser()) {
      std::string message = kManagedBrowserFallback;
      message.replace(message.find("{}"), 2, failure);
      render::log_event(spdlog::level::warn, "quarnel_service::browser", message);
      if (note) note(message);
      co_return *system;
    }
    co_return core::fail(ServiceError::render(failure));
  }

  Awaitable<ServiceResult<void>> install_managed_browser(DownloadReport report) override {
    auto managed = co_await ensure_managed(std::nullopt, std::move(report));
    if (!managed) co_return core::fail(ServiceError::render(managed.error()));
    co_return ServiceResult<void>();
  }

  BrowserStatus status() override {
    BrowserStatus status;
    status.install_dir = root_.string();
    if (auto system = render::find_system_browser()) status.system_chrome = system->string();
    status.installing = installing_.load();
    {
      std::lock_guard lock(progress_mutex_);
      status.progress = progress_;
    }
    auto manager = render::pinned_browser_build(root_);
    if (!manager) {
      status.platform_unsupported = true;
      return status;
    }
    status.target_version = manager->version;
    status.installed = render::is_managed_browser_installed(*manager);
    if (status.installed) {
      status.executable = render::managed_browser_executable(*manager).string();
      if (auto marker = render::read_install_marker(*manager)) status.version = marker->version;
    }
    return status;
  }

  Awaitable<ServiceResult<std::shared_ptr<RunningRenderer>>> start_renderer(const core::CrawlConfig& config,
                                                                            fs::path browser) override {
    render::RenderOptions options = render::render_options_from_config(config);
    options.browser = render::BrowserChoice::Path(std::move(browser));
    auto started = co_await render::start_renderer(std::move(options));
    if (!started) co_return core::fail(ServiceError::render(started.error().to_string()));
    std::shared_ptr<RunningRenderer> running =
        std::make_shared<RenderedCrawl>(std::make_shared<render::Renderer>(std::move(*started)));
    co_return running;
  }

  Awaitable<void> close_renderer(std::shared_ptr<RunningRenderer> renderer) override {
    if (auto* crawl = dynamic_cast<RenderedCrawl*>(renderer.get())) co_await render::close_renderer(crawl->renderer());
  }

 private:
  // The managed build's executable, downloading and installing it when
  // missing; the displayed error otherwise. The service runs one at a time.
  Awaitable<core::Result<fs::path, std::string>> ensure_managed(std::optional<std::string> proxy,
                                                                DownloadReport report) {
    auto manager = render::pinned_browser_build(root_);
    if (!manager) co_return core::fail(manager.error().to_string());
    if (proxy && !proxy->empty()) manager->proxy = *proxy;
    if (render::is_managed_browser_installed(*manager)) co_return render::managed_browser_executable(*manager);
    installing_.store(true);
    render::InstallProgressFn progress = [this, report](const render::InstallProgress& p) {
      const DownloadStatus status = download_status(p);
      {
        std::lock_guard lock(progress_mutex_);
        progress_ = status;
      }
      if (report) report(status);
    };
    auto installed = co_await render::ensure_installed(*manager, std::move(progress), pool_);
    installing_.store(false);
    {
      std::lock_guard lock(progress_mutex_);
      progress_.reset();
    }
    if (!installed) co_return core::fail(installed.error().to_string());
    co_return std::move(*installed);
  }

  const fs::path root_;
  core::async::BlockingPool pool_{2};
  std::atomic<bool> installing_{false};
  std::mutex progress_mutex_;
  std::optional<DownloadStatus> progress_;
};

}  // namespace

std::shared_ptr<BrowserSupport> make_render_browser_support(const BrowserContext& context) {
  return std::make_shared<RenderBrowserSupport>(context);
}

}  // namespace quarnel::service
