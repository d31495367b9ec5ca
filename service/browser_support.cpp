/*
 * Provides the browser support of a service that cannot render: obtaining a browser or starting a
 * renderer fails with kNoRenderingMessage, while status still answers, with the install directory
 * alone filled in. The context is copied at creation, so later changes to the caller's object do
 * not reach it.
 */
#include "service/browser_support.h"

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
    // A directory that is set but empty counts as unset: with /d as the data directory the answer
    // is then /d/chromium.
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
  // Nothing to release, since start_renderer here never hands out a renderer.
  Awaitable<void> close_renderer(std::shared_ptr<RunningRenderer>) override { co_return; }

 private:
  BrowserContext context_;
};

}  // namespace

std::shared_ptr<BrowserSupport> make_no_rendering(const BrowserContext& context) {
  return std::make_shared<NoRendering>(context);
}

}  // namespace quarnel::service
