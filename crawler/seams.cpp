/*
 * Gives the renderer that finishes at once, leaving the result unchanged.
 */
#include "crawler/seams.h"

namespace quarnel::crawler {

Awaitable<void> NoRenderer::render(core::FetchResult&) { co_return; }

}  // namespace quarnel::crawler
