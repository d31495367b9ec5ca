// The release in the allocator the programs link (jemalloc, with their
// settings): the other tests run on glibc's malloc, where a release that
// leaves jemalloc's arenas alone would go unseen.
#include "core/memory/free_memory.h"
#include "core/memory/scattered_blocks.h"

#include <jemalloc/jemalloc.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::core {
namespace {

template <class T>
T read_stat(const std::string& name) {
  T value{};
  std::size_t size = sizeof value;
  EXPECT_EQ(mallctl(name.c_str(), &value, &size, nullptr, 0), 0) << name;
  return value;
}

// The dirty pages of `arena`: freed, still resident, waiting for a purge.
std::size_t dirty_pages(unsigned arena) {
  std::uint64_t epoch = 1;
  EXPECT_EQ(mallctl("epoch", nullptr, nullptr, &epoch, sizeof epoch), 0);  // the stats are read afresh
  return read_stat<std::size_t>("stats.arenas." + std::to_string(arena) + ".pdirty");
}

// What a crawl leaves behind (many small blocks freed, a few kept between
// them), released: none of the freed pages is left dirty in the arena, and
// the process's resident memory drops by most of them.
TEST(FreeMemoryInTheProgramsAllocator, AReleasePurgesTheFreedPagesOfTheArenas) {
  const unsigned arena = read_stat<unsigned>("thread.arena");
  // The background thread purges on its own after a second: held off, so
  // that only the release hands pages back, however slow the machine is.
  const std::string decay = "arena." + std::to_string(arena) + ".dirty_decay_ms";
  ssize_t never = -1;
  ASSERT_EQ(mallctl(decay.c_str(), nullptr, nullptr, &never, sizeof never), 0);

  constexpr std::size_t kBlock = 4096, kBlocks = 40000;  // about 160 MiB
  auto blocks = resident_blocks(kBlock, kBlocks);
  free_between_kept(blocks);
  (void)mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
  const std::uint64_t freed = resident_memory_bytes();
  const std::size_t page = read_stat<std::size_t>("arenas.page");
  constexpr std::size_t kMiB = 1024 * 1024;
  ASSERT_GT(dirty_pages(arena) * page, 100 * kMiB) << "the freed blocks are not waiting in the arena";

  EXPECT_EQ(release_free_memory(), MemoryReleaser::jemalloc);
  EXPECT_LT(dirty_pages(arena) * page, kMiB);
  EXPECT_LT(resident_memory_bytes() + 100 * kMiB, freed);
}

}  // namespace
}  // namespace quarnel::core
