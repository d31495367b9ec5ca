// ServiceRenderer: rendering as the engines ask for it. The crawl engine
// renders an already fetched page in place through the fetcher's
// RendererSeam; a website download renders a URL and takes its HTML. Both
// go through the render loop with the job's renderer and one crawl
// configuration. A failed render never stops a crawl: the page keeps its
// fetched fields and gets one console line saying why.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/config/crawl_config.h"
#include "core/core_error.h"
#include "core/result.h"
#include "fetch/fetch_seam.h"
#include "render/renderer.h"

namespace quarnel::render {

inline constexpr std::string_view kServiceRendererTarget = "quarnel_service::renderer";

class ServiceRenderer final : public fetch::RendererSeam {
 public:
  // `config`: a crawl's own configuration, or the default one for downloads.
  ServiceRenderer(core::CrawlConfig config, std::shared_ptr<Renderer> renderer)
      : config_(std::move(config)), renderer_(std::move(renderer)) {}

  // The crawl engine's render of a fetched page.
  boost::asio::awaitable<fetch::RenderOutcome> render(core::FetchResult& page) override;
  // A website download's render of a URL: its rendered HTML.
  boost::asio::awaitable<core::Result<std::string, core::CoreError>> render_url(std::string url);

  const std::shared_ptr<Renderer>& renderer() const { return renderer_; }

 private:
  const core::CrawlConfig config_;
  const std::shared_ptr<Renderer> renderer_;
};

}  // namespace quarnel::render
