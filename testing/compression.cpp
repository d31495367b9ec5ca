/*
 * Each compressor turns a whole buffer into one finished stream in a single library call: the
 * output is sized up front, then cut to the bytes written. The three zlib formats share one
 * routine and differ only in the window bits they pass. Compressors throw std::runtime_error when
 * the library reports failure, whereas zlib_decompress returns an empty string.
 */
#include "testing/compression.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace quarnel::testing {
namespace {

// window_bits: 15 + 16 for gzip, 15 for zlib, -15 for raw deflate.
std::string zlib_compress(std::string_view data, int window_bits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // A single deflate call with Z_FINISH needs room for the entire stream; deflateBound gives that
  // for these settings, and the 32 bytes are extra margin.
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&stream, Z_FINISH);
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(stream.total_out);
  return out;
}

}  // namespace

std::string gzip_compress(std::string_view data) {
  return zlib_compress(data, 15 + 16);
}

std::string deflate_compress(std::string_view data) {
  return zlib_compress(data, 15);
}

std::string raw_deflate_compress(std::string_view data) {
  return zlib_compress(data, -15);
}

std::string brotli_compress(std::string_view data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  // `size` goes in as the capacity of `out` and comes back as the encoded length, which the resize
  // below relies on.
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("BrotliEncoderCompress failed");
  }
  out.resize(size);
  return out;
}

std::string zstd_compress(std::string_view data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

std::string zlib_decompress(std::string_view data) {
  z_stream stream{};
  // 15 + 32 makes zlib detect a gzip or a zlib header by itself; raw deflate has neither.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    rc = inflate(&stream, Z_NO_FLUSH);
    // Truncated or empty input ends here too: with no input left and no end of stream, inflate
    // returns Z_BUF_ERROR, and the output gathered so far is dropped.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&stream);
      return {};
    }
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return out;
}

}  // namespace quarnel::testing
