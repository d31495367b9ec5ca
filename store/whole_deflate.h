// Whole-buffer raw DEFLATE (RFC 1951) through libdeflate, which compresses
// and inflates about twice as fast as zlib's streaming interface at level 1
// and writes and reads the same format. Every thread keeps its own
// compressor, decompressor and output buffer: libdeflate's are not safe to
// share between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarnel::store {

// `prefix`, then `input` compressed at level 1 (32 KiB window) as one raw
// stream ending with its final block; nullopt when libdeflate cannot make a
// compressor.
std::optional<std::vector<std::uint8_t>> deflate_whole(std::span<const std::uint8_t> input,
                                                       std::uint8_t prefix);

// The raw stream at the start of `input` inflated into this thread's buffer,
// which grows until the stream fits (the stream carries no length) or would
// pass `limit` bytes; bytes after the final block are ignored. The span
// stays valid until the thread's next call. nullopt when libdeflate refuses
// the stream or it inflates past `limit`: libdeflate cannot tell a
// truncated stream from a corrupt one, so the caller asks zlib why.
std::optional<std::span<const std::uint8_t>> inflate_whole(std::span<const std::uint8_t> input,
                                                           std::size_t limit);

}  // namespace quarnel::store
