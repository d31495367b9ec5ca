/*
 * Keeps one process-wide errno slot per FsCall, shared by setter and reader.
 */
#include "core/fs/injected_failures.h"

#include <atomic>
#include <cstddef>

namespace quarnel::core::fs {

namespace {

// Indexed by FsCall: write 0, exchange 1. Static storage starts at 0.
std::atomic<int> failures[2];

}  // namespace

void inject_fs_failure(FsCall call, int error) {
  failures[static_cast<std::size_t>(call)].store(error, std::memory_order_relaxed);
}

int injected_fs_failure(FsCall call) {
  return failures[static_cast<std::size_t>(call)].load(std::memory_order_relaxed);
}

}  // namespace quarnel::core::fs
