/*
 * Decodes, validates, repairs, writes and truncates UTF-8. Validation and repair both skip over
 * ASCII runs and hand everything else to next_code_point, so they agree on where an ill-formed
 * sequence ends. That function keeps no state beyond the caller's position.
 */
#include "core/encoding/utf8.h"

#include <cstdint>

namespace quarnel::core {
namespace {

// Bounds of the second byte after a lead byte (the Encoding Standard's
// "UTF-8 lower/upper boundary"); later bytes are always 0x80..0xBF.
struct Lead {
  uint8_t needed;  // continuation bytes, 0 for an invalid lead
  uint8_t lower;
  uint8_t upper;
};

// The narrowed second-byte ranges reject bad sequences early: E0 and F0 exclude overlong forms, ED
// excludes surrogates, and F4 excludes values above U+10FFFF.
inline Lead classify(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  return {0, 0, 0};
}

}  // namespace

// The caller must ensure *pos is less than bytes.size(), as the first byte is read unchecked. At
// least one byte is consumed on each call, so loops over it end.
char32_t next_code_point(std::string_view bytes, size_t* pos) {
  size_t i = *pos;
  uint8_t b = static_cast<uint8_t>(bytes[i++]);
  if (b < 0x80) {
    *pos = i;
    return b;
  }
  Lead lead = classify(b);
  if (lead.needed == 0) {
    *pos = i;
    return 0xFFFD;
  }
  // Keeps the lead's payload bits: masks 0x1F, 0x0F and 0x07 for one, two and three continuation
  // bytes. E3 81 82 starts as 3, then becomes 0xC1, then 0x3042.
  char32_t cp = b & (0x3F >> lead.needed);
  uint8_t lower = lead.lower, upper = lead.upper;
  for (int k = 0; k < lead.needed; ++k) {
    if (i >= bytes.size()) {
      *pos = i;
      return 0xFFFD;
    }
    uint8_t c = static_cast<uint8_t>(bytes[i]);
    if (c < lower || c > upper) {
      // The offending byte starts the next sequence.
      *pos = i;
      return 0xFFFD;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (c & 0x3F);
    ++i;
  }
  *pos = i;
  return cp;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    // Skip ASCII eight bytes at a time when aligned runs allow it.
    while (i + 8 <= n) {
      uint64_t chunk;
      // memcpy permits an unaligned load, and the mask tests the top bit of all eight bytes at
      // once.
      __builtin_memcpy(&chunk, bytes.data() + i, 8);
      if (chunk & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t start = i;
    char32_t cp = next_code_point(bytes, &i);
    // U+FFFD may be genuine input, so its bytes are compared too; length alone is not enough,
    // because a truncated four-byte sequence can also consume three bytes.
    if (cp == 0xFFFD && !(i - start == 3 && bytes.compare(start, 3, "\xEF\xBF\xBD") == 0))
      return false;
  }
  return true;
}

void append_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    char b[2] = {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    char b[3] = {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)),
                 char(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    char b[4] = {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)),
                 char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

void append_utf8_with_replacement(std::string_view bytes, std::string& out) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    size_t run = i;
    while (run < n && static_cast<uint8_t>(bytes[run]) < 0x80) ++run;
    out.append(bytes.data() + i, run - i);
    i = run;
    if (i >= n) break;
    size_t start = i;
    char32_t cp = next_code_point(bytes, &i);
    if (cp == 0xFFFD)
      out.append("\xEF\xBF\xBD");
    else
      out.append(bytes.data() + start, i - start);
  }
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace quarnel::core
