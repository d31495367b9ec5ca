// The process's resident memory, and giving the allocator's free pages back
// to the system. A crawl and its analysis free hundreds of megabytes at
// their end, spread over the allocator's arenas and caches; without a
// release most of it stays resident while the program idles (a desktop
// window kept open all day would grow by a crawl's peak each time).
#pragma once

#include <cstdint>
#include <string_view>

namespace quarnel::core {

// The allocator that took the release: jemalloc where the program links it
// (every arena purged at once, not after its decay time), else glibc's
// malloc (every arena trimmed).
enum class MemoryReleaser : std::uint8_t { jemalloc, glibc };

std::string_view releaser_name(MemoryReleaser releaser);

// Hands every free page of the allocator back to the system. Takes some
// milliseconds on a large heap: call it when a large job has ended, never
// on a hot path.
MemoryReleaser release_free_memory();

// The bytes of this process's memory that are resident now; 0 where the
// system does not say.
std::uint64_t resident_memory_bytes();

}  // namespace quarnel::core
