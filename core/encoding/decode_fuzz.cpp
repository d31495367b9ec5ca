// Decodes arbitrary bytes in every encoding: the output must be valid
// UTF-8, and text that is already valid UTF-8 must come out unchanged from
// the UTF-8 decoder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/encoding/decoder.h"
#include "core/encoding/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarnel::core;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < kEncodingCount; ++i) {
    auto encoding = static_cast<Encoding>(i);
    std::string text = decode(bytes, encoding);
    if (!is_valid_utf8(text)) abort();
    if (encoding == Encoding::kUtf8 && is_valid_utf8(bytes) && text != bytes) abort();
  }
  (void)decode_with_bom_sniffing(bytes, Encoding::kWindows1252);
  (void)encoding_for_label(bytes);
  return 0;
}
