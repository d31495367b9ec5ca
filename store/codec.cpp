#include "store/codec.h"

#include <zlib.h>

#include <string>

#include "store/whole_deflate.h"

namespace quarnel::store {

StoreResult<std::vector<std::uint8_t>> encode_blob(std::span<const std::uint8_t> bytes) {
  auto blob = deflate_whole(bytes, BLOB_CODEC_DEFLATE);
  if (!blob) return core::fail(StoreError::storage(std::string(kDeflateError)));
  return std::move(*blob);
}

StoreResult<std::vector<std::uint8_t>> encode_blob(std::string_view text) {
  return encode_blob(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace {

// One raw-DEFLATE decompressor per thread, reset for every blob: making and
// ending a stream per blob cost more than inflating a small record.
class Decompressor {
 public:
  Decompressor() { status_ = inflateInit2(&stream_, -15); }
  ~Decompressor() {
    if (status_ == Z_OK) inflateEnd(&stream_);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // The stream, reset; null when it cannot be made.
  z_stream* fresh() {
    if (status_ != Z_OK || inflateReset(&stream_) != Z_OK) return nullptr;
    // The last blob's unread tail (bytes after its stream end) is not ours.
    stream_.next_in = Z_NULL;
    stream_.avail_in = 0;
    return &stream_;
  }

 private:
  z_stream stream_{};
  int status_ = Z_STREAM_ERROR;
};

// zlib's streaming inflate, which stops where the input runs out and so
// tells a truncated stream from a corrupt one.
StoreResult<std::vector<std::uint8_t>> zlib_inflate(std::span<const std::uint8_t> input) {
  thread_local Decompressor decompressor;
  z_stream* const z = decompressor.fresh();
  if (!z) return core::fail(StoreError::storage(std::string(kCorruptDeflate)));
  z_stream& stream = *z;

  std::vector<std::uint8_t> out;
  out.reserve(std::min(input.size() * 4, kMaxInflatedBytes));
  constexpr std::size_t kChunk = 32 * 1024;  // input is read in 32 KiB slices
  std::size_t offset = 0;
  for (;;) {
    if (stream.avail_in == 0 && offset < input.size()) {
      const std::size_t slice = std::min(kChunk, input.size() - offset);
      stream.next_in = const_cast<Bytef*>(input.data() + offset);
      stream.avail_in = static_cast<uInt>(slice);
      offset += slice;
    }
    if (out.capacity() - out.size() < 256) {
      out.reserve(std::min(std::max<std::size_t>(out.capacity() * 2, 1024), kMaxInflatedBytes + 256));
    }
    const std::size_t before = out.size();
    const std::size_t room = std::min<std::size_t>(out.capacity() - before, 1u << 30);
    out.resize(before + room);
    stream.next_out = out.data() + before;
    stream.avail_out = static_cast<uInt>(room);
    const uInt had_in = stream.avail_in;
    const int rc = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + (room - stream.avail_out));
    if (out.size() > kMaxInflatedBytes) return core::fail(StoreError::storage(std::string(kOversizedBlob)));
    if (rc == Z_STREAM_END) return out;
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) {
      return core::fail(StoreError::storage(std::string(kCorruptDeflate)));
    }
    const bool progressed = stream.avail_in != had_in || stream.avail_out != room;
    if (!progressed && stream.avail_in == 0 && offset >= input.size()) {
      return core::fail(StoreError::storage(std::string(kIncompleteDeflate)));
    }
  }
}

}  // namespace

StoreResult<std::span<const std::uint8_t>> decode_blob_transient(std::span<const std::uint8_t> blob) {
  if (blob.empty() || blob[0] != BLOB_CODEC_DEFLATE) {
    return core::fail(StoreError::storage(std::string(kUnknownBlobCodec)));
  }
  const std::span<const std::uint8_t> input = blob.subspan(1);
  if (auto bytes = inflate_whole(input, kMaxInflatedBytes)) return *bytes;
  // What libdeflate refused, zlib names; a stream that zlib reads after all
  // is kept here until the thread's next call.
  thread_local std::vector<std::uint8_t> read_by_zlib;
  read_by_zlib = {};
  auto bytes = zlib_inflate(input);
  if (!bytes) return core::fail(std::move(bytes).error());
  read_by_zlib = std::move(*bytes);
  return std::span<const std::uint8_t>(read_by_zlib);
}

StoreResult<std::vector<std::uint8_t>> decode_blob(std::span<const std::uint8_t> blob) {
  auto bytes = decode_blob_transient(blob);
  if (!bytes) return core::fail(std::move(bytes).error());
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace quarnel::store
