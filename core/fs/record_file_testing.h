// A point for the tests of a file of records changed in place: called
// instead of the pause a read takes before it moves aside a file that does
// not read but was changed just now, with the time it would pause, so that
// a test plays the editor that finishes meanwhile. None (the default)
// pauses.
#pragma once

#include <chrono>
#include <functional>

namespace quarnel::core::fs {

void set_set_aside_grace_wait_for_testing(std::function<void(std::chrono::nanoseconds)> wait);

}  // namespace quarnel::core::fs
