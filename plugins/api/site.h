// The Site object: the script's handle on a whole crawl in on_crawl_complete
// and on_tab_activate. It holds no data: its functions read the crawl the
// hook runner placed in the thread's site context, and refuse to run inside
// one of their own walks (whose callback would read the crawl again).
#pragma once

#include <cstddef>

#include "plugins/rhai/engine.h"
#include "plugins/rhai/value.h"

namespace quarnel::plugins {

inline constexpr const char* kNoSiteMessage = "site data is only available in on_crawl_complete and on_tab_activate";
inline constexpr const char* kInCallbackMessage =
    "the site API cannot be used inside an each_page/each_link callback; collect what you need first";

rhai::Value make_site_value();

// count, page, urls, each_page, each_link, inlinks, outlinks, issues and
// to_string, with the page-text and array limits given; and
// stored_column(url, column), the value the plug-in's own on_page stored in
// that column for the page (unit when none), in the same two hooks.
void register_site_functions(rhai::Engine& engine, std::size_t page_text_bytes, std::size_t max_array_size);

}  // namespace quarnel::plugins
