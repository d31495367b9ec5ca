// What a test puts into the look at whose a log is: the moment between two
// looks, where a test lets go of a lock it took to stand for a connection
// caught between its locks. None is set unless a test sets one.
#pragma once

#include <functional>

namespace quarnel::store {

// Runs `hook` with the number of the look just made (1 for the first)
// before each further look, until it is set again (an empty function
// clears it).
void set_between_log_looks_hook(std::function<void(int look)> hook);

}  // namespace quarnel::store
