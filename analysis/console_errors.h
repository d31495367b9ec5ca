// Which console lines of a rendered page are errors. The finding of pages
// with script errors and the Console Errors column count the same lines: a
// line that reads as an error, an uncaught exception ("[exception] ...",
// as the renderer writes one) or anything uncaught (an unhandled promise
// rejection logs as a warning).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::analysis {

// After its leading white space, in ASCII lower case, the line starts with
// "error", "[error", "exception" or "[exception", or holds "uncaught".
bool is_console_error_line(std::string_view line);

std::size_t console_error_count(const std::vector<std::string>& console_log);

}  // namespace quarnel::analysis
