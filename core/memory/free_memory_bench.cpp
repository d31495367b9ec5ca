// What a crawl's end leaves resident, in the allocator the programs link
// (jemalloc): many small blocks allocated and touched, most of them freed
// with a few kept between them, then glibc's trim alone (a no-op for
// jemalloc's arenas), then release_free_memory.
// Last line: "free_memory: <figures>, ratio <x> vs trim", x being the
// resident memory after the release over that after the trim alone.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/free_memory.h"

int main() {
  using quarnel::core::resident_memory_bytes;
  constexpr std::size_t kBlock = 4096, kBlocks = 60000;  // about 240 MiB
  constexpr double kMiB = 1024.0 * 1024.0;
  const std::uint64_t start = resident_memory_bytes();
  std::vector<std::unique_ptr<char[]>> blocks(kBlocks);
  // Spread over a few threads' arenas, as a crawl's workers spread theirs.
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < 4; ++t) {
    workers.emplace_back([&blocks, t] {
      for (std::size_t i = t; i < kBlocks; i += 4) {
        blocks[i].reset(new char[kBlock]);
        std::memset(blocks[i].get(), static_cast<int>(i), kBlock);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  const std::uint64_t peak = resident_memory_bytes();
  for (std::size_t i = 0; i < kBlocks; ++i) {
    if (i % 64 != 0) blocks[i].reset();
  }
  const std::uint64_t freed = resident_memory_bytes();
  (void)::malloc_trim(0);
  const std::uint64_t trimmed = resident_memory_bytes();
  const quarnel::core::MemoryReleaser releaser = quarnel::core::release_free_memory();
  const std::uint64_t released = resident_memory_bytes();
  const double ratio = trimmed > 0 ? static_cast<double>(released) / static_cast<double>(trimmed) : 0;
  std::printf(
      "free_memory: %s, resident %.0f MiB at the start, %.0f MiB at the peak, %.0f MiB after free, "
      "%.0f MiB after glibc's trim, %.0f MiB after the release, ratio %.2f vs trim\n",
      std::string(quarnel::core::releaser_name(releaser)).c_str(), static_cast<double>(start) / kMiB,
      static_cast<double>(peak) / kMiB, static_cast<double>(freed) / kMiB, static_cast<double>(trimmed) / kMiB,
      static_cast<double>(released) / kMiB, ratio);
  return 0;
}
