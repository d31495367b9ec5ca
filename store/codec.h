// The blob codec of stored page records and HTML: one tag byte (1), then a
// raw DEFLATE stream (no zlib or gzip framing). Blobs are written at level 1
// with a 32 KiB window; any valid raw stream with such a window is read.
// libdeflate does the work; zlib reads what libdeflate refuses, which names
// the fault (a truncated stream or a corrupt one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "store/store_error.h"

namespace quarnel::store {

inline constexpr std::uint8_t BLOB_CODEC_DEFLATE = 1;

inline constexpr std::string_view kUnknownBlobCodec = "unknown blob codec";
inline constexpr std::string_view kCorruptDeflate = "corrupt deflate stream";
inline constexpr std::string_view kIncompleteDeflate = "incomplete deflate stream";
inline constexpr std::string_view kDeflateError = "deflate compression error";
inline constexpr std::string_view kOversizedBlob = "stored value inflates past 64 MiB";

// No stored value inflates past this: a page record or HTML larger than it
// is stored cut to fit (store/page_blob.h), and a crawl file may come from
// someone else, so a small stream that inflates to gigabytes fails alone
// instead of taking the memory.
inline constexpr std::size_t kMaxInflatedBytes = std::size_t{64} << 20;

// Uses this thread's compressor, made once and reused for every blob.
StoreResult<std::vector<std::uint8_t>> encode_blob(std::span<const std::uint8_t> bytes);
StoreResult<std::vector<std::uint8_t>> encode_blob(std::string_view text);
// Bytes after the end of the DEFLATE stream are ignored; a value larger
// than kMaxInflatedBytes fails with kOversizedBlob.
StoreResult<std::vector<std::uint8_t>> decode_blob(std::span<const std::uint8_t> blob);
// The same in this thread's buffer, valid until the thread's next
// decode_blob_transient: for a reader that parses the bytes at once.
StoreResult<std::span<const std::uint8_t>> decode_blob_transient(std::span<const std::uint8_t> blob);

}  // namespace quarnel::store
