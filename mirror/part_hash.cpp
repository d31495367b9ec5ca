/*
 * Hashes a part file as it grows: add() folds whole blocks into chain_ and holds the rest in
 * open_block_, value() mixes that rest in without changing any state, and hash_open_file() sends a
 * file's bytes through the same add().
 */
#include "mirror/part_hash.h"

#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quarnel::mirror {

void PartHash::add(std::string_view bytes) {
  size_ += bytes.size();
  if (!open_block_.empty()) {
    const std::size_t take = std::min(bytes.size(), kPartHashBlock - open_block_.size());
    open_block_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    // Still short of a block, so all of `bytes` went into it.
    if (open_block_.size() < kPartHashBlock) return;
    chain_ = XXH3_64bits_withSeed(open_block_.data(), open_block_.size(), chain_);
    open_block_.clear();
  }
  while (bytes.size() >= kPartHashBlock) {
    chain_ = XXH3_64bits_withSeed(bytes.data(), kPartHashBlock, chain_);
    bytes.remove_prefix(kPartHashBlock);
  }
  open_block_.assign(bytes);
}

std::uint64_t PartHash::value() const {
  // The size goes into the seed: an empty open block after n whole blocks
  // is not the hash of n - 1 blocks.
  return XXH3_64bits_withSeed(open_block_.data(), open_block_.size(), chain_ ^ size_);
}

std::optional<PartHash> hash_open_file(int fd, std::uint64_t size) {
  PartHash hash;
  std::vector<char> buffer(16 * kPartHashBlock);
  while (hash.size() < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - hash.size()));
    // The offset is the count hashed so far: a short read goes on where it ended, and the
    // descriptor's own position is left alone.
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(hash.size()));
    if (n < 0 && errno == EINTR) continue;
    // 0 means the file ended before `size` bytes.
    if (n <= 0) return std::nullopt;
    hash.add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  return hash;
}

}  // namespace quarnel::mirror
