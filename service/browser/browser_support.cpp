#include "service/browser/browser_support.h"

#include <spdlog/spdlog.h>

#include "service/service.h"
#include "service/service_state.h"

namespace quarnel::service {

namespace {

class NoRendering final : public BrowserSupport {
 public:
  explicit NoRendering(BrowserContext context) : context_(std::move(context)) {}

  Awaitable<ServiceResult<std::filesystem::path>> ensure_browser(std::optional<std::string>, BrowserNote,
                                                                 DownloadReport) override {
    co_return core::fail(ServiceError::render(kNoRenderingMessage));
  }
  Awaitable<ServiceResult<void>> install_managed_browser(DownloadReport) override {
    co_return core::fail(ServiceError::render(kNoRenderingMessage));
  }
  BrowserStatus status() override {
    BrowserStatus status;
    status.install_dir = (context_.chromium_dir && !context_.chromium_dir->empty()
                              ? std::filesystem::path(*context_.chromium_dir)
                              : context_.data_dir / "chromium")
                             .string();
    return status;
  }
  Awaitable<ServiceResult<std::shared_ptr<RunningRenderer>>> start_renderer(const core::CrawlConfig&,
                                                                            std::filesystem::path) override {
    co_return core::fail(ServiceError::render(kNoRenderingMessage));
  }
  Awaitable<void> close_renderer(std::shared_ptr<RunningRenderer>) override { co_return; }

 private:
  BrowserContext context_;
};

}  // namespace

std::shared_ptr<BrowserSupport> make_no_rendering(const BrowserContext& context) {
  return std::make_shared<NoRendering>(context);
}

}  // namespace quarnel::service

namespace quarnel::service {

Awaitable<ServiceResult<void>> Service::install_managed_browser() const {
  auto guard = co_await inner_->browser_mutex.lock();
  auto throttle = std::make_shared<DownloadThrottle>();
  Service self = *this;
  // Named, not a temporary inside the co_await (g++ 12 destroys those twice).
  DownloadReport report = [self, throttle](const DownloadStatus& status) { self.report_download(*throttle, status); };
  auto installed = co_await inner_->browser->install_managed_browser(std::move(report));
  co_return installed;
}

Awaitable<ServiceResult<std::filesystem::path>> Service::ensure_browser(std::optional<std::string> proxy,
                                                                        std::shared_ptr<OpenCrawl> crawl) const {
  auto guard = co_await inner_->browser_mutex.lock();
  auto throttle = std::make_shared<DownloadThrottle>();
  Service self = *this;
  // Without a crawl (a mirror job) the notes go to the log.
  BrowserNote note = [crawl](std::string message) {
    if (crawl) {
      crawl->events.send(crawler::event::Log{"warn", std::move(message)});
    } else {
      spdlog::warn("{}", message);
    }
  };
  DownloadReport report = [self, throttle](const DownloadStatus& status) { self.report_download(*throttle, status); };
  auto browser = co_await inner_->browser->ensure_browser(std::move(proxy), std::move(note), std::move(report));
  co_return browser;
}

}  // namespace quarnel::service

namespace quarnel::core::json {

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
