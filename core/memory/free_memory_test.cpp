#include "core/memory/free_memory.h"
#include "core/memory/scattered_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace quarnel::core {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = false;  // the sanitizer's allocator keeps its own books
#else
constexpr bool kOwnAllocator = true;
#endif

// What a crawl leaves behind: many small blocks freed, a few kept between
// them, so the freed pages lie inside the heap where freeing alone returns
// none of them.
TEST(FreeMemory, AReleaseGivesTheFreedPagesBackToTheSystem) {
  if (!kOwnAllocator) GTEST_SKIP() << "resident figures of a sanitizer build say nothing of the allocator";
  constexpr std::size_t kBlock = 4096, kBlocks = 40000;  // about 160 MiB
  auto blocks = resident_blocks(kBlock, kBlocks);
  const std::uint64_t peak = resident_memory_bytes();
  free_between_kept(blocks);
  const std::uint64_t freed = resident_memory_bytes();
  const MemoryReleaser releaser = release_free_memory();
  const std::uint64_t released = resident_memory_bytes();
  constexpr std::uint64_t kMiB = 1024 * 1024;
  std::printf("free memory (%s): peak %llu MiB, after free %llu MiB, after release %llu MiB\n",
              std::string(releaser_name(releaser)).c_str(), static_cast<unsigned long long>(peak / kMiB),
              static_cast<unsigned long long>(freed / kMiB), static_cast<unsigned long long>(released / kMiB));
  ASSERT_GT(peak, 100 * kMiB);
  // Most of the 160 MiB freed is no longer resident.
  EXPECT_LT(released + 100 * kMiB, peak);
  EXPECT_LE(released, freed);
}

TEST(FreeMemory, TheResidentFigureIsThisProcesssOwn) {
  const std::uint64_t before = resident_memory_bytes();
  EXPECT_GT(before, 0u);
  constexpr std::size_t kSize = 64 * 1024 * 1024;
  std::unique_ptr<char[]> block(new char[kSize]);
  std::memset(block.get(), 1, kSize);
  EXPECT_GE(resident_memory_bytes(), before + kSize / 2);
}

}  // namespace
}  // namespace quarnel::core
