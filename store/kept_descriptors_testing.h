// What a test puts into the closing of a descriptor this process opened on
// a file of its own accord (for a read or a lock test): the moment after the
// look that found no other descriptor of the file, just before the close,
// where a test opens the file through SQLite on another thread. None is set
// unless a test sets one; each close costs one relaxed load.
#pragma once

#include <functional>

namespace quarnel::store::kept {

// Runs `hook` with the descriptor about to be closed, until it is set again
// (an empty function clears it).
void set_before_close_hook(std::function<void(int fd)> hook);

}  // namespace quarnel::store::kept
