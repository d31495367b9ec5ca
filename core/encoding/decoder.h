// Bytes in a legacy or Unicode encoding to UTF-8, as the Encoding
// Standard's decoders do it in replacement mode: each malformed sequence
// becomes U+FFFD exactly where the standard's decoder emits one, so text
// reads the same as in a browser.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/encoding/encoding.h"

namespace quarnel::core {

// Decodes all of `bytes`. A byte order mark is not looked at: it decodes as
// U+FEFF like any other character (use decode_with_bom_sniffing for that).
std::string decode(std::string_view bytes, Encoding encoding);
void decode_append(std::string_view bytes, Encoding encoding, std::string& out);

struct BomSniff {
  Encoding encoding;  // UTF-8, UTF-16LE or UTF-16BE
  size_t length;      // 3 or 2 bytes
};

// The encoding a leading byte order mark announces, if any.
std::optional<BomSniff> sniff_bom(std::string_view bytes);

// The standard's "decode": a byte order mark overrides `fallback` and is
// dropped; otherwise `bytes` decode in `fallback`.
std::string decode_with_bom_sniffing(std::string_view bytes, Encoding fallback);

}  // namespace quarnel::core
