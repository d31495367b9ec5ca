#include "store/whole_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace quarnel::store {

namespace {

// Larger buffers than this (a huge HTML body) are given back after use, so
// that each thread keeps at most this much between blobs.
constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
// The first guess of an inflated size: records and HTML inflate to about
// four to eight times their stream.
constexpr std::size_t kMinimumGuess = 64 * 1024;

// An uninitialised byte buffer: growing it discards the old contents (every
// use writes it from the start), so nothing is zero-filled or copied.
class Scratch {
 public:
  std::uint8_t* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }
  void reset(std::size_t size) {
    bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    size_ = size;
  }
  void release_if_large() {
    if (size_ > kKeptBytes) reset(0);
  }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

std::size_t saturating_mul(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() / b ? std::numeric_limits<std::size_t>::max() : a * b;
}

struct Compressor {
  Compressor() : handle(libdeflate_alloc_compressor(1)) {}
  ~Compressor() { libdeflate_free_compressor(handle); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  libdeflate_compressor* handle;
  Scratch out;
};

struct Decompressor {
  Decompressor() : handle(libdeflate_alloc_decompressor()) {}
  ~Decompressor() { libdeflate_free_decompressor(handle); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  libdeflate_decompressor* handle;
  Scratch out;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> deflate_whole(std::span<const std::uint8_t> input,
                                                       std::uint8_t prefix) {
  // libdeflate writes nothing as an empty stored block (five bytes); the
  // empty final block with fixed codes is two, as zlib writes it.
  if (input.empty()) return std::vector<std::uint8_t>{prefix, 0x03, 0x00};
  thread_local Compressor compressor;
  if (!compressor.handle) return std::nullopt;
  // Compressed into the thread's buffer, then copied out at its exact size:
  // a blob waits in the write buffer until the next flush.
  const std::size_t bound = libdeflate_deflate_compress_bound(compressor.handle, input.size());
  if (compressor.out.size() < bound) compressor.out.reset(bound);
  const std::size_t written = libdeflate_deflate_compress(compressor.handle, input.data(), input.size(),
                                                          compressor.out.data(), compressor.out.size());
  if (written == 0) return std::nullopt;  // cannot happen within the bound
  std::vector<std::uint8_t> blob;
  blob.reserve(written + 1);
  blob.push_back(prefix);
  blob.insert(blob.end(), compressor.out.data(), compressor.out.data() + written);
  compressor.out.release_if_large();
  return blob;
}

std::optional<std::span<const std::uint8_t>> inflate_whole(std::span<const std::uint8_t> input,
                                                           std::size_t limit) {
  thread_local Decompressor decompressor;
  if (!decompressor.handle || limit == 0) return std::nullopt;
  Scratch& out = decompressor.out;
  const std::size_t guess = std::min(std::max(saturating_mul(input.size(), 8), kMinimumGuess), limit);
  if (out.size() < guess || (out.size() > kKeptBytes && guess <= kKeptBytes)) {
    out.reset(std::max(guess, std::min(out.size(), kKeptBytes)));
  }
  for (;;) {
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor.handle, input.data(), input.size(), out.data(), out.size(), &produced);
    if (result == LIBDEFLATE_SUCCESS) return std::span<const std::uint8_t>(out.data(), produced);
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE) return std::nullopt;
    // The whole stream is inflated again into twice the room: rare, since
    // the buffer keeps the largest size it needed up to kKeptBytes.
    if (out.size() >= limit) {
      out.release_if_large();
      return std::nullopt;
    }
    out.reset(std::min(saturating_mul(out.size(), 2), limit));
  }
}

}  // namespace quarnel::store
