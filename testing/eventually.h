// eventually: polls a condition until it holds or a deadline passes, so a test
// that waits for something can fail saying what never happened instead of
// hanging until the suite's timeout.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quarnel::testing {

// False when `done` never held within `limit`.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30),
                       std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace quarnel::testing
