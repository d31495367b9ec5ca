// The number of files the process may hold open. A long-lived program (an
// MCP server, `serve`, the window) keeps a descriptor of every crawl file it
// has tested for a lock, on purpose (closing one would drop SQLite's locks
// on the file), so the usual soft limit of 1024 would be reached after about
// a thousand crawls; the hard limit, which the system already grants, is far
// above what any run reaches.
#pragma once

#include <cstdint>

namespace quarnel::core::fs {

// Raises the soft limit of open files to the hard limit; the soft limit in
// force afterwards (unchanged when raising it is refused).
std::uint64_t raise_open_file_limit();

}  // namespace quarnel::core::fs
