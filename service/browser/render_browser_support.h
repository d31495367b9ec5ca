// The service's browser support over the render layer: the pinned managed
// build under the install root the service names at each call, the system
// browser search, the browser status, and the renderer of a crawl or website
// download that renders JavaScript, handed to the crawl engine as its
// RendererSeam and to the mirror engine as its PageRenderer, both through
// the render loop.
#pragma once

#include <memory>

#include "render/render_options.h"
#include "service/browser/browser_support.h"

namespace quarnel::service {

std::shared_ptr<BrowserSupport> make_render_browser_support(const BrowserContext& context);

// A failure of the render layer as the service hands it on: a rendering
// error with the layer's text, the cause a front end words (the browser
// reasons of ServiceErrorReason) and a refused file's system error and path.
ServiceError browser_error(const render::RenderError& error);

}  // namespace quarnel::service
