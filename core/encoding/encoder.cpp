/*
 * Turns UTF-8 text into a legacy encoding's bytes one code point at a time. ASCII is copied
 * through; other characters are looked up in a reverse table, which gives either the byte itself
 * for a single-byte encoding or an index pointer that is split into lead and trail bytes. The
 * tables are built on first use by inverting the decoder's output or the CJK indexes, then kept in
 * function-level statics shared by all callers. A character with no entry becomes a decimal
 * character reference.
 */
#include "core/encoding/encoder.h"

#include <array>
#include <mutex>
#include <unordered_map>

#include "core/encoding/cjk_index.h"
#include "core/encoding/decoder.h"
#include "core/encoding/utf8.h"

namespace quarnel::core {
namespace {

using encoding_internal::cjk_index;
using encoding_internal::CjkIndex;

// Relies on the declaration order of Encoding: whatever lies between kIbm866 and kXMacCyrillic
// counts as single-byte, so a multi-byte enumerator must not be placed inside that range.
bool is_single_byte(Encoding e) {
  const int n = static_cast<int>(e);
  return (n >= static_cast<int>(Encoding::kIbm866) && n <= static_cast<int>(Encoding::kXMacCyrillic)) ||
         e == Encoding::kXUserDefined;
}

// Code point -> pointer, the first pointer for a code point the index holds
// more than once unless `last` asks for the last one; pointers `skip` says
// are left out.
template <class Skip, class Last>
std::unordered_map<char32_t, std::uint32_t> reverse_index(CjkIndex which, Skip skip, Last last) {
  std::unordered_map<char32_t, std::uint32_t> out;
  const auto index = cjk_index(which);
  for (std::uint32_t pointer = 0; pointer < index.size(); ++pointer) {
    const char32_t cp = index[pointer];
    // Zero marks a pointer with no character. U+0000 itself never needs an entry, since encode_one
    // writes ASCII before any lookup.
    if (cp == 0 || skip(pointer)) continue;
    if (last(cp)) {
      out[cp] = pointer;
    } else {
      // emplace leaves an existing entry alone, so with pointers visited in ascending order the
      // lowest one wins; the assignment above lets the highest win.
      out.emplace(cp, pointer);
    }
  }
  return out;
}

// All five maps are built together on the first call and only read afterwards, so the returned
// reference can be used without a lock.
const std::unordered_map<char32_t, std::uint32_t>& pointers_of(Encoding e) {
  static std::once_flag once;
  static std::array<std::unordered_map<char32_t, std::uint32_t>, 5> maps;
  std::call_once(once, [] {
    const auto none = [](auto) { return false; };
    maps[0] = reverse_index(CjkIndex::kJis0208, none, none);
    // index Shift_JIS pointer: index-jis0208 without pointers 8272 to 8835.
    maps[1] = reverse_index(CjkIndex::kJis0208, [](std::uint32_t p) { return p >= 8272 && p <= 8835; }, none);
    maps[2] = reverse_index(CjkIndex::kEucKr, none, none);
    maps[3] = reverse_index(CjkIndex::kGb18030, none, none);
    // index Big5 pointer: no pointer below (0xA1 - 0x81) * 157; the last
    // pointer for six code points.
    maps[4] = reverse_index(
        CjkIndex::kBig5, [](std::uint32_t p) { return p < (0xA1 - 0x81) * 157; },
        [](char32_t cp) {
          return cp == 0x2550 || cp == 0x255E || cp == 0x2561 || cp == 0x256A || cp == 0x5341 || cp == 0x5345;
        });
  });
  switch (e) {
    case Encoding::kEucJp: return maps[0];
    case Encoding::kShiftJis: return maps[1];
    case Encoding::kEucKr: return maps[2];
    case Encoding::kGbk: return maps[3];
    // Big5 is the fallback, so any other multi-byte encoding that has_legacy_encoder admits needs
    // its own case here and in encode_one, or it would be written as Big5.
    default: return maps[4];
  }
}

const std::unordered_map<char32_t, char>& single_bytes_of(Encoding e) {
  static std::mutex lock;
  static std::unordered_map<int, std::unordered_map<char32_t, char>> tables;
  std::lock_guard guard(lock);
  // References to unordered_map elements survive later insertions, and a table is filled
  // completely under the lock before it is returned, so callers may read it after the lock is
  // released.
  auto [found, made] = tables.try_emplace(static_cast<int>(e));
  if (made) {
    for (int b = 0x80; b <= 0xFF; ++b) {
      const std::string text = decode(std::string(1, static_cast<char>(b)), e);
      std::size_t pos = 0;
      const char32_t cp = next_code_point(text, &pos);
      // A byte the encoding leaves unassigned decodes to U+FFFD and gets no entry.
      if (cp != 0xFFFD) found->second.emplace(cp, static_cast<char>(b));
    }
  }
  return found->second;
}

void put(std::string& out, std::uint32_t byte) { out += static_cast<char>(byte); }

// False when `encoding` cannot write `cp`.
bool encode_one(char32_t cp, Encoding encoding, std::string& out) {
  if (cp < 0x80) {
    put(out, cp);
    return true;
  }
  if (is_single_byte(encoding)) {
    const auto& table = single_bytes_of(encoding);
    const auto found = table.find(cp);
    if (found == table.end()) return false;
    out += found->second;
    return true;
  }
  const bool japanese = encoding == Encoding::kShiftJis || encoding == Encoding::kEucJp;
  if (japanese) {
    // These two share the bytes of backslash and tilde, so the text does not round-trip.
    if (cp == 0xA5) return put(out, 0x5C), true;
    if (cp == 0x203E) return put(out, 0x7E), true;
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
      if (encoding == Encoding::kEucJp) put(out, 0x8E);
      // Half-width katakana map linearly: U+FF71 gives 0xB1, preceded by 0x8E in EUC-JP.
      put(out, cp - 0xFF61 + 0xA1);
      return true;
    }
    // Only the local copy changes, so if the lookup fails the caller still reports the original
    // code point.
    if (cp == 0x2212) cp = 0xFF0D;
    if (encoding == Encoding::kShiftJis && cp == 0x80) return put(out, 0x80), true;
  }
  if (encoding == Encoding::kGbk) {
    if (cp == 0xE5E5) return false;
    if (cp == 0x20AC) return put(out, 0x80), true;
  }
  const auto& pointers = pointers_of(encoding);
  const auto found = pointers.find(cp);
  if (found == pointers.end()) return false;
  const std::uint32_t pointer = found->second;
  switch (encoding) {
    case Encoding::kShiftJis: {
      // Lead bytes jump from 0x9F to 0xE0, past the half-width katakana, and trail bytes skip
      // 0x7F. U+3042 has pointer 283: lead 1 and trail 95 give 0x82 0xA0.
      const std::uint32_t lead = pointer / 188;
      const std::uint32_t trail = pointer % 188;
      put(out, lead + (lead < 0x1F ? 0x81 : 0xC1));
      put(out, trail + (trail < 0x3F ? 0x40 : 0x41));
      return true;
    }
    case Encoding::kEucJp:
      put(out, pointer / 94 + 0xA1);
      put(out, pointer % 94 + 0xA1);
      return true;
    case Encoding::kEucKr:
      // Trail bytes are contiguous here, so one offset is enough: pointer 9026 (U+AC00) splits
      // into 47 and 96, giving 0xB0 0xA1.
      put(out, pointer / 190 + 0x81);
      put(out, pointer % 190 + 0x41);
      return true;
    case Encoding::kGbk: {
      const std::uint32_t trail = pointer % 190;
      put(out, pointer / 190 + 0x81);
      put(out, trail + (trail < 0x3F ? 0x40 : 0x41));
      return true;
    }
    default: {  // Big5
      // Trail bytes run 0x40 to 0x7E, then resume at 0xA1, hence the second offset. Pointer 5495
      // (U+4E00) gives 35 and 0, so 0xA4 0x40.
      const std::uint32_t trail = pointer % 157;
      put(out, pointer / 157 + 0x81);
      put(out, trail + (trail < 0x3F ? 0x40 : 0x62));
      return true;
    }
  }
}

}  // namespace

Encoding url_query_encoding(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf16Be:
    case Encoding::kUtf16Le:
    case Encoding::kReplacement: return Encoding::kUtf8;
    // ISO-2022-JP and gb18030 also pass through unchanged; encode_html_errors then returns their
    // text as UTF-8.
    default: return encoding;
  }
}

bool has_legacy_encoder(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
    case Encoding::kShiftJis:
    case Encoding::kEucJp:
    case Encoding::kEucKr:
    case Encoding::kGbk:
    case Encoding::kBig5: return true;
    default: return is_single_byte(encoding);
  }
}

std::string encode_html_errors(std::string_view utf8, Encoding encoding) {
  if (encoding == Encoding::kUtf8 || !has_legacy_encoder(encoding)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t cp = next_code_point(utf8, &pos);
    // encode_one appends nothing when it fails, so the reference stands alone: U+3042 in
    // windows-1252 becomes "&#12354;".
    if (!encode_one(cp, encoding, out)) out += "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ";";
  }
  return out;
}

}  // namespace quarnel::core
