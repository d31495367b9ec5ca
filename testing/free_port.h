// Loopback ports for servers that tests start.
#pragma once

#include <chrono>
#include <cstdint>

namespace quarnel::testing {

// A TCP port on 127.0.0.1 that was free a moment ago (the system's pick).
uint16_t free_port();

// Whether something accepts connections on 127.0.0.1:`port` within `timeout`.
bool wait_for_port(uint16_t port, std::chrono::milliseconds timeout);

}  // namespace quarnel::testing
