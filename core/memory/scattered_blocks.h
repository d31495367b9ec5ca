// What a crawl leaves behind, for the tests of giving memory back: many
// small blocks freed with a few kept between them, so that the freed pages
// lie inside the heap where freeing alone returns none of them.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace quarnel::core {

// `count` blocks of `size` bytes, each written so that its pages are resident.
inline std::vector<std::unique_ptr<char[]>> resident_blocks(std::size_t size, std::size_t count) {
  std::vector<std::unique_ptr<char[]>> blocks;
  blocks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    blocks.emplace_back(new char[size]);
    std::memset(blocks.back().get(), static_cast<int>(i), size);
  }
  return blocks;
}

// Frees all but every 64th block.
inline void free_between_kept(std::vector<std::unique_ptr<char[]>>& blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i % 64 != 0) blocks[i].reset();
  }
}

}  // namespace quarnel::core
