#include "plugins/rhai/stack_room.h"

#include <pthread.h>

namespace quarnel::plugins::rhai {

namespace {

struct StackBounds {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};

// Asked once per thread: for the main thread the C library reads the
// process's memory map, which is too slow to do for every hook call.
StackBounds thread_stack() {
  StackBounds bounds;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return bounds;
  void* addr = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
    bounds.low = reinterpret_cast<std::uintptr_t>(addr);
    bounds.high = bounds.low + size;
  }
  pthread_attr_destroy(&attr);
  return bounds;
}

}  // namespace

std::uintptr_t stack_floor(std::size_t reserve) {
  thread_local const StackBounds bounds = thread_stack();
  const std::uintptr_t here = frame_address();
  if (bounds.high == 0 || here < bounds.low || here > bounds.high) return 0;
  if (here - bounds.low <= reserve) return here;  // already past it: every check fails
  return bounds.low + reserve;
}

}  // namespace quarnel::plugins::rhai
