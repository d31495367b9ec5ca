// Which console lines of a rendered page are errors. The finding of pages
// with script errors and the Console Errors column count the same lines: a
// line that reads as an error, an uncaught exception ("[exception] ...",
// as the renderer writes one), anything uncaught (an unhandled promise
// rejection logs as a warning), and the line a failed render leaves: none
// of the page's scripts ran, which is no clean console.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::analysis {

// After its leading white space, in ASCII lower case, the line starts with
// "error", "[error", "exception" or "[exception", or holds "uncaught"; or
// it is a failed render's line (core::kRenderFailedLine).
bool is_console_error_line(std::string_view line);

std::size_t console_error_count(const std::vector<std::string>& console_log);

}  // namespace quarnel::analysis
