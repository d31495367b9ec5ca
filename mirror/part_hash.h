// What a part file holds, hashed as it is written, so that a later attempt
// or run continues the part file only when it still holds every byte that
// was written: not its last bytes only, which a file rewritten from its
// start (its size and end kept) would still show.
//
// The bytes are hashed in blocks of kPartHashBlock, each block's hash
// seeded with the one before: the hash is kept up as the file grows with
// no byte read back, and the same bytes read from the file's start give
// the same value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::mirror {

inline constexpr std::size_t kPartHashBlock = 64 * 1024;

class PartHash {
 public:
  void add(std::string_view bytes);
  // How many bytes were added.
  std::uint64_t size() const { return size_; }
  // The hash of every byte added, in order.
  std::uint64_t value() const;
  friend bool operator==(const PartHash&, const PartHash&) = default;

 private:
  std::uint64_t chain_ = 0;  // over the whole blocks
  std::uint64_t size_ = 0;
  std::string open_block_;  // the bytes after the last whole block
};

// The hash of the first `size` bytes of the open file `fd`, read once from
// its start; none when it holds fewer or cannot be read.
std::optional<PartHash> hash_open_file(int fd, std::uint64_t size);

}  // namespace quarnel::mirror
