/*
 * Runs the shared render loop for two callers and reshapes its failures for each. An in-place
 * render logs the error, adds it to the page's console and returns a default outcome; a URL render
 * hands the error back.
 */
#include "render/service_renderer.h"

#include "core/records/page_render.h"
#include "render/render_log.h"
#include "render/render_loop.h"

namespace quarnel::render {

boost::asio::awaitable<fetch::RenderOutcome> ServiceRenderer::render(core::FetchResult& page) {
  auto rendered = co_await render_with_retry(*renderer_, page, config_);
  if (rendered) co_return std::move(*rendered);
  const std::string text = rendered.error().to_string();
  log_event(spdlog::level::warn, kServiceRendererTarget, "render failed: " + text, {{"url", page.url}});
  page.console_log.push_back(std::string(core::kRenderFailedLine) + text);
  co_return fetch::RenderOutcome{};
}

boost::asio::awaitable<core::Result<std::string, core::CoreError>> ServiceRenderer::render_url(std::string url) {
  core::FetchResult page;
  page.url = url;
  page.final_url = url;
  page.status = 200;
  page.status_text = "OK";
  page.content_type = "text/html";
  auto rendered = co_await render_with_retry(*renderer_, page, config_);
  if (!rendered) co_return core::fail(std::move(rendered.error()));
  // Success from the loop is not taken to mean that HTML was set, so its absence becomes an error
  // before the dereference below.
  if (!page.rendered_html) co_return core::fail(core::CoreError::other("no rendered HTML for " + url));
  co_return std::move(*page.rendered_html);
}

}  // namespace quarnel::render
