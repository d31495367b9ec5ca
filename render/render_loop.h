// render_with_retry: one fetched page rendered by the job's renderer. It
// takes a tab permit (at most `tabs` pages at once, first come first
// served), opens a tab, renders the page under an overall page limit and
// closes the tab; when the browser died meanwhile it relaunches it and tries
// once more. On success the rendered fields go into the FetchResult and the
// page's WARC records are written; on failure the FetchResult is unchanged.
#pragma once

#include <chrono>

#include <boost/asio/awaitable.hpp>

#include "core/config/crawl_config.h"
#include "core/core_error.h"
#include "core/records/fetch_result.h"
#include "core/result.h"
#include "fetch/fetch_seam.h"
#include "render/renderer.h"

namespace quarnel::render {

// Whether a fetched page is worth rendering: no fetch error, a status, and
// a content type that is absent or names html or xml.
bool is_renderable(const core::FetchResult& fetch);

// settle_timeout × (scripts + 1) + render_timeout + the scripts' own limits + 30 s.
std::chrono::milliseconds page_limit(const RenderOptions& options);

// On success, where the browser went when the page took it to another
// document (RenderOutcome).
boost::asio::awaitable<core::Result<fetch::RenderOutcome, core::CoreError>> render_with_retry(
    Renderer& renderer, core::FetchResult& fetch, const core::CrawlConfig& config);

core::CoreError core_error_from_render_error(const RenderError& error);

}  // namespace quarnel::render
