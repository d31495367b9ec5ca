#include "core/memory/free_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

// jemalloc's control interface, present only in a program that links it
// (quarnel_link_allocator): a weak reference is null everywhere else.
extern "C" int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp, std::size_t newlen)
    __attribute__((weak));

namespace quarnel::core {
namespace {

// jemalloc's MALLCTL_ARENAS_ALL: the name of every arena at once.
constexpr unsigned kAllArenas = 4096;

}  // namespace

std::string_view releaser_name(MemoryReleaser releaser) {
  return releaser == MemoryReleaser::jemalloc ? "jemalloc" : "glibc";
}

MemoryReleaser release_free_memory() {
  if (mallctl != nullptr) {
    // The calling thread's cache first, so that its freed blocks reach the arenas.
    (void)mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    const std::string purge = "arena." + std::to_string(kAllArenas) + ".purge";
    (void)mallctl(purge.c_str(), nullptr, nullptr, nullptr, 0);
    return MemoryReleaser::jemalloc;
  }
  (void)::malloc_trim(0);
  return MemoryReleaser::glibc;
}

std::uint64_t resident_memory_bytes() {
  // Only this process is read, never the whole process list.
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * static_cast<std::uint64_t>(page) : 0;
}

}  // namespace quarnel::core
