// What a crawl's end gives back: once its pages, frontier, analysis and
// caches are freed, the allocator's free pages go back to the system, so a
// long-lived program (the desktop window, `serve`, an MCP server) does not
// keep a crawl's peak resident.
#pragma once

#include <string_view>

namespace quarnel::service {

// Releases the free pages and logs the resident memory before and after.
void release_memory_of(std::string_view crawl_id);
// The same after anything else let go of much, named in the log line.
void release_memory_after(std::string_view what);

}  // namespace quarnel::service
