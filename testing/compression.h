// Compressed forms of a body, for Content-Encoding tests and generated sites.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::testing {

std::string gzip_compress(std::string_view data);
// zlib format, which is what HTTP's "deflate" coding means.
std::string deflate_compress(std::string_view data);
// Raw deflate without the zlib header and trailer, as some servers send
// their "deflate".
std::string raw_deflate_compress(std::string_view data);
std::string brotli_compress(std::string_view data);
std::string zstd_compress(std::string_view data);

// The inverse of gzip_compress and deflate_compress (either format), for
// checking what a client sent or stored; empty on corrupt input.
std::string zlib_decompress(std::string_view data);

}  // namespace quarnel::testing
