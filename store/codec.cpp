#include "store/codec.h"

#include <zlib.h>

#include <memory>
#include <string>

namespace quarnel::store {

namespace {

// One raw-DEFLATE compressor per thread: the window and hash tables are
// allocated once and reset before each blob.
class Compressor {
 public:
  Compressor() {
    stream_.zalloc = Z_NULL;
    stream_.zfree = Z_NULL;
    stream_.opaque = Z_NULL;
    status_ = deflateInit2(&stream_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  }
  ~Compressor() {
    if (status_ == Z_OK) deflateEnd(&stream_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  StoreResult<std::vector<std::uint8_t>> encode(std::span<const std::uint8_t> input) {
    if (status_ != Z_OK) return core::fail(error(nullptr));
    if (deflateReset(&stream_) != Z_OK) return core::fail(error(stream_.msg));
    std::vector<std::uint8_t> out;
    out.reserve(input.size() / 2 + 64);
    out.push_back(BLOB_CODEC_DEFLATE);
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = 0;
    std::size_t remaining = input.size();
    for (;;) {
      if (out.capacity() - out.size() <= 63) {
        out.reserve(out.capacity() + (out.capacity() <= 256 ? 256 : out.capacity()));
      }
      // zlib counts in 32-bit units; feed very large inputs in slices.
      if (stream_.avail_in == 0 && remaining > 0) {
        const std::size_t slice = std::min<std::size_t>(remaining, 1u << 30);
        stream_.avail_in = static_cast<uInt>(slice);
        remaining -= slice;
      }
      const std::size_t before = out.size();
      const std::size_t room = std::min<std::size_t>(out.capacity() - before, 1u << 30);
      out.resize(before + room);
      stream_.next_out = out.data() + before;
      stream_.avail_out = static_cast<uInt>(room);
      const int rc = deflate(&stream_, remaining == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.resize(before + (room - stream_.avail_out));
      if (rc == Z_STREAM_END) return out;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return core::fail(error(stream_.msg));
    }
  }

 private:
  static StoreError error(const char* message) {
    std::string text(kDeflateError);
    if (message && *message) {
      text += ": ";
      text += message;
    }
    return StoreError::storage(std::move(text));
  }

  z_stream stream_{};
  int status_ = Z_STREAM_ERROR;
};

}  // namespace

StoreResult<std::vector<std::uint8_t>> encode_blob(std::span<const std::uint8_t> bytes) {
  thread_local Compressor compressor;
  return compressor.encode(bytes);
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

}  // namespace

StoreResult<std::vector<std::uint8_t>> decode_blob(std::span<const std::uint8_t> blob) {
  if (blob.empty() || blob[0] != BLOB_CODEC_DEFLATE) {
    return core::fail(StoreError::storage(std::string(kUnknownBlobCodec)));
  }
  thread_local Decompressor decompressor;
  z_stream* const z = decompressor.fresh();
  if (!z) return core::fail(StoreError::storage(std::string(kCorruptDeflate)));
  z_stream& stream = *z;

  const std::span<const std::uint8_t> input = blob.subspan(1);
  std::vector<std::uint8_t> out;
  out.reserve(input.size() * 4);
  constexpr std::size_t kChunk = 32 * 1024;  // input is read in 32 KiB slices
  std::size_t offset = 0;
  for (;;) {
    if (stream.avail_in == 0 && offset < input.size()) {
      const std::size_t slice = std::min(kChunk, input.size() - offset);
      stream.next_in = const_cast<Bytef*>(input.data() + offset);
      stream.avail_in = static_cast<uInt>(slice);
      offset += slice;
    }
    if (out.capacity() - out.size() < 256) out.reserve(std::max<std::size_t>(out.capacity() * 2, 1024));
    const std::size_t before = out.size();
    const std::size_t room = std::min<std::size_t>(out.capacity() - before, 1u << 30);
    out.resize(before + room);
    stream.next_out = out.data() + before;
    stream.avail_out = static_cast<uInt>(room);
    const uInt had_in = stream.avail_in;
    const int rc = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + (room - stream.avail_out));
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

}  // namespace quarnel::store
