/*
 * Turns Base64 text into bytes four characters at a time. Each group of four six-bit values is
 * packed into one 24-bit number and cut into up to three bytes, with padding allowed only at the
 * end of the last group. The first bad character ends the work with its offset, so no partial
 * output is returned; empty text gives an empty string.
 */
#include "render/base64.h"

#include <cstdint>

namespace quarnel::render {

namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

core::Result<std::string, std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return core::fail(std::string("invalid length ") + std::to_string(text.size()));
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      // A pad counts only in the third or fourth place of the last group; elsewhere "=" falls
      // through to sextet, which rejects it.
      if (c == '=' && last && k >= 2) {
        ++pads;
        values[k] = 0;
        continue;
      }
      // The pads test comes first so that a letter after a pad, as in "TW=E", fails although it is
      // in the alphabet.
      if (pads > 0 || (values[k] = sextet(c)) < 0) {
        return core::fail("invalid byte at offset " + std::to_string(i + static_cast<std::size_t>(k)));
      }
    }
    const std::uint32_t group = (static_cast<std::uint32_t>(values[0]) << 18) |
                                (static_cast<std::uint32_t>(values[1]) << 12) |
                                (static_cast<std::uint32_t>(values[2]) << 6) |
                                static_cast<std::uint32_t>(values[3]);
    out.push_back(static_cast<char>(group >> 16));
    // "TWE=" gives 19, 22, 4 and 0, packed as 0x4D6100; with one pad, 0x4D and 0x61 are kept,
    // which is "Ma".
    if (pads < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (pads < 1) out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

}  // namespace quarnel::render
