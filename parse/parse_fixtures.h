// Helpers for the parser tests: fetch results from HTML text and a log
// capture.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/records/fetch_result.h"
#include "parse/parse_log.h"

namespace quarnel::parse::testing {

inline core::FetchResult html_fetch(std::string_view html,
                                    std::string url = "http://shop.test/dir/page.html") {
  core::FetchResult fetch;
  fetch.url = std::move(url);
  // Copied from the field, since `url` has been moved from by now. Equal addresses stand for a
  // page reached without a redirect.
  fetch.final_url = fetch.url;
  fetch.status = 200;
  fetch.content_type = "text/html";
  fetch.body.assign(html.begin(), html.end());
  return fetch;
}

struct LogLine {
  LogLevel level;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

// Records the lines logged by the thread that constructs it; other threads' lines do not arrive
// here.
class LogRecorder {
 public:
  LogRecorder()
      : capture_([this](LogLevel level, std::string_view text) {
          lines.push_back({level, std::string(text)});
        }) {}
  std::vector<LogLine> lines;

 private:
  // Declared after `lines`, so it is destroyed first and the sink never outlives the vector it
  // appends to.
  ScopedLogCapture capture_;
};

}  // namespace quarnel::parse::testing
