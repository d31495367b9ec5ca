/*
 * Implements the service's browser support on the render layer: it looks up, installs and
 * describes the pinned build, and starts and closes renderers. The install root comes with each
 * call, so the object keeps none; what it shares between calls is the installing flag and the
 * latest progress, written by a running install and read by status. A started renderer travels as
 * a RenderedJob, whose adapters share one render::Renderer, and close_renderer expects that same
 * object back. Failures of installing and starting leave through browser_error.
 */
#include "service/browser/render_browser_support.h"

#include <atomic>
#include <mutex>

#include "core/async/blocking_pool.h"
#include "render/browser_choice.h"
#include "render/browser_download.h"
#include "render/managed_browser.h"
#include "render/renderer.h"
#include "render/service_renderer.h"

namespace fs = std::filesystem;

namespace quarnel::service {

namespace {

// Each phase other than Done counts as downloading, whether or not bytes are still arriving.
DownloadStatus download_status(const render::InstallProgress& progress) {
  DownloadStatus status;
  status.downloading = progress.phase != render::InstallPhase::Done;
  status.total_bytes = progress.total;
  status.received_bytes = progress.done;
  status.phase = std::string(render::install_phase_name(progress.phase));
  return status;
}

// A website download's page renderer: each URL through the render loop as
// a built 200 page, the loop's own error text when it fails.
class UrlRenderer final : public mirror::PageRenderer {
 public:
  explicit UrlRenderer(std::shared_ptr<render::ServiceRenderer> renderer) : renderer_(std::move(renderer)) {}
  core::async::Awaitable<core::Result<std::string, std::string>> render(const core::Url& url) override {
    auto html = co_await renderer_->render_url(std::string(url.href()));
    if (!html) co_return core::fail(html.error().to_string());
    co_return std::move(*html);
  }

 private:
  std::shared_ptr<render::ServiceRenderer> renderer_;
};

// Owns one started renderer and hands out adapters that share it. An adapter keeps the Renderer
// object alive after the job is gone, but shutting it down is a separate step, done by
// close_renderer.
class RenderedJob final : public RunningRenderer {
 public:
  explicit RenderedJob(std::shared_ptr<render::Renderer> renderer) : renderer_(std::move(renderer)) {}
  std::shared_ptr<fetch::RendererSeam> page_renderer(const core::CrawlConfig& config) override {
    // The adapter gets its own copy of the configuration, so it does not depend on the caller's
    // object living on.
    return std::make_shared<render::ServiceRenderer>(core::clone(config), renderer_);
  }
  std::shared_ptr<mirror::PageRenderer> url_renderer(const core::CrawlConfig& config) override {
    return std::make_shared<UrlRenderer>(std::make_shared<render::ServiceRenderer>(core::clone(config), renderer_));
  }
  // Not part of RunningRenderer: close_renderer reaches it by a downcast. The reference holds only
  // while something still shares the renderer.
  render::Renderer& renderer() { return *renderer_; }

 private:
  std::shared_ptr<render::Renderer> renderer_;
};

class RenderBrowserSupport final : public BrowserSupport {
 public:
  std::optional<fs::path> installed_browser(const fs::path& root) override {
    auto manager = render::pinned_browser_build(root);
    // A platform without a pinned build reads as not installed here; the reason comes out through
    // status or an install attempt.
    if (!manager || !render::is_managed_browser_installed(*manager)) return std::nullopt;
    return render::managed_browser_executable(*manager);
  }

  Awaitable<ServiceResult<fs::path>> install_managed_browser(fs::path root, std::optional<std::string> proxy,
                                                             DownloadReport report) override {
    auto manager = render::pinned_browser_build(root);
    if (!manager) co_return core::fail(browser_error(manager.error()));
    // An empty proxy string counts as none and leaves the manager's own value in place.
    if (proxy && !proxy->empty()) manager->proxy = *proxy;
    // Set only after the build is known, so the early return above cannot leave it true.
    installing_.store(true);
    // The callback captures this, so the object must outlive the awaited install.
    render::InstallProgressFn progress = [this, report](const render::InstallProgress& p) {
      const DownloadStatus status = download_status(p);
      {
        // The lock covers only the store. The report runs outside it, so a receiver that calls
        // status does not deadlock on this mutex.
        std::lock_guard lock(progress_mutex_);
        progress_ = status;
      }
      if (report) report(status);
    };
    auto installed = co_await render::ensure_installed(*manager, std::move(progress), pool_);
    // Flag and progress are cleared before the result is looked at, so a failed install does not
    // go on showing as running.
    installing_.store(false);
    {
      std::lock_guard lock(progress_mutex_);
      progress_.reset();
    }
    if (!installed) co_return core::fail(browser_error(installed.error()));
    co_return std::move(*installed);
  }

  std::optional<fs::path> system_browser() override { return render::find_system_browser(); }

  BrowserStatus status(const fs::path& root) override {
    BrowserStatus status;
    status.install_dir = root.string();
    if (auto system = render::find_system_browser()) status.system_chrome = system->string();
    // The flag and the progress are read one after the other, not as one snapshot: installing can
    // be true before the first progress exists.
    status.installing = installing_.load();
    {
      std::lock_guard lock(progress_mutex_);
      status.progress = progress_;
    }
    auto manager = render::pinned_browser_build(root);
    if (!manager) {
      // A pinned figure the program was built with in a wrong form leaves
      // the managed build uninstallable, not the platform unsupported.
      status.platform_unsupported = manager.error().kind == render::RenderErrorKind::UnsupportedPlatform;
      return status;
    }
    // Filled only for a platform with a pinned build. The executable needs an installation as
    // well, and the version also needs a readable marker, so it tells what is installed, not what
    // is wanted.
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
    // The configuration is a reference read before the first wait in this body, so the caller must
    // keep it alive until the coroutine has started.
    render::RenderOptions options = render::render_options_from_config(config);
    // Set after the options are derived, so the given path replaces any browser choice made from
    // the configuration.
    options.browser = render::BrowserChoice::Path(std::move(browser));
    auto started = co_await render::start_renderer(std::move(options));
    if (!started) co_return core::fail(browser_error(started.error()));
    std::shared_ptr<RunningRenderer> running =
        std::make_shared<RenderedJob>(std::make_shared<render::Renderer>(std::move(*started)));
    co_return running;
  }

  Awaitable<void> close_renderer(std::shared_ptr<RunningRenderer> renderer) override {
    // A null pointer or another kind of renderer fails the cast and is ignored. The by-value
    // parameter keeps the job alive while the close is awaited.
    if (auto* job = dynamic_cast<RenderedJob*>(renderer.get())) co_await render::close_renderer(job->renderer());
  }

 private:
  core::async::BlockingPool pool_{2};
  std::atomic<bool> installing_{false};
  std::mutex progress_mutex_;
  // Empty until an install reports and again once it ends; guarded by progress_mutex_.
  std::optional<DownloadStatus> progress_;
};

}  // namespace

ServiceError browser_error(const render::RenderError& error) {
  ServiceError failed = ServiceError::render(error.to_string());
  using C = render::RenderCause;
  using R = ServiceErrorReason;
  // The message is kept in all cases, and the cause only adds to it. The HTTP status is copied for
  // download_status alone, while a file error keeps the default reason and is told by its system
  // error and path.
  switch (render::render_cause(error)) {
    case C::unsupported_platform: failed.reason = R::browser_unsupported_platform; break;
    case C::download_status:
      failed.reason = R::browser_download_status;
      failed.http_status = error.http_status;
      break;
    case C::unreachable: failed.reason = R::browser_unreachable; break;
    case C::corrupt_download: failed.reason = R::browser_download_corrupt; break;
    case C::launch_failed: failed.reason = R::browser_launch_failed; break;
    case C::file_error:
      failed.system_error = error.io_error;
      failed.path = error.first;
      break;
    case C::other: break;
  }
  return failed;
}

// The context goes unused, because the root is passed in at each call.
std::shared_ptr<BrowserSupport> make_render_browser_support(const BrowserContext&) {
  return std::make_shared<RenderBrowserSupport>();
}

}  // namespace quarnel::service
