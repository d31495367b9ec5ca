/*
 * Tests a console line against a few error markers and counts the lines that match; counting goes
 * through the single-line test, so the two cannot disagree.
 */
#include "analysis/console_errors.h"

#include <algorithm>

#include "analysis/text_functions.h"
#include "core/records/page_render.h"
#include "core/text/ascii.h"

namespace quarnel::analysis {

bool is_console_error_line(std::string_view line) {
  // Matched on the untouched line: leading white space or other case would miss here.
  if (line.starts_with(core::kRenderFailedLine)) return true;
  const std::string lowered = core::text::ascii_lower(trim_start(line));
  // These are prefixes, not whole words: "Errors: 2" counts, "2 errors" does not.
  for (std::string_view start : {"error", "[error", "exception", "[exception"}) {
    if (lowered.starts_with(start)) return true;
  }
  return lowered.find("uncaught") != std::string::npos;
}

std::size_t console_error_count(const std::vector<std::string>& console_log) {
  return static_cast<std::size_t>(std::count_if(console_log.begin(), console_log.end(),
                                                [](const std::string& line) { return is_console_error_line(line); }));
}

}  // namespace quarnel::analysis
