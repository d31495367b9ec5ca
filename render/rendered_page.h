// RenderedPage: what one page render found out about a page as the browser
// sees it. The render loop copies its parts into the page's FetchResult and
// the WARC writer records it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/value.h"
#include "core/records/fetch_result.h"
#include "render/render_options.h"
#include "render/render_records.h"

namespace quarnel::render {

struct RenderedPage {
  std::string url;        // as requested
  std::string final_url;  // location.href after rendering
  std::string html;       // the DOM snapshot
  std::optional<std::string> title;
  std::optional<std::uint16_t> document_status;
  // The URL of the response document_status is taken from: the document the
  // main frame ended on (a script that only changes the address loads none).
  std::optional<std::string> document_url;
  std::optional<core::Bytes> screenshot_png;
  std::vector<RequestRecord> requests;
  std::vector<ConsoleMessage> console;
  std::vector<PageError> page_errors;
  std::vector<ScriptResult> script_results;  // action scripts first
  std::optional<core::json::Value> perf_json;
  std::optional<core::json::Value> axe_json;
  RenderTimings timings;
  bool throttled = false;
  bool load_timed_out = false;
  bool settle_timed_out = false;
  bool js_redirect = false;  // set by the render loop
};

}  // namespace quarnel::render
