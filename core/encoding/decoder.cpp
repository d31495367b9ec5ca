/*
 * Turns bytes in a given encoding into UTF-8. decode_append is the hub: it picks a decoder by
 * encoding, and that decoder adds to the end of the caller's string without clearing it. The
 * single-byte, UTF-16 and x-user-defined decoders are here, while UTF-8 and the CJK encodings are
 * passed on to their own functions. decode wraps the hub with a fresh string, and
 * decode_with_bom_sniffing first lets a byte order mark choose the encoding. The decoders keep no
 * state between calls, so a sequence split over two calls is not joined.
 */
#include "core/encoding/decoder.h"

#include <cstdint>

#include "core/encoding/cjk_decoders.h"
#include "core/encoding/utf8.h"

namespace quarnel::core {
namespace {

struct SingleByteTable {
  const char* name;
  uint16_t code_points[128];  // bytes 0x80..0xFF; 0 = no entry
};

// Makes each entry of the included list one initializer of the array, so the order of that list
// decides the subscripts used in single_byte_table.
#define SINGLE_BYTE_TABLE(name, ...) {name, __VA_ARGS__},
constexpr SingleByteTable kSingleByte[] = {
#include "core/encoding/single_byte_tables.inc"
};
#undef SINGLE_BYTE_TABLE

// Returns the 128 entries for bytes 0x80..0xFF, or null for an encoding that has no such table.
// The subscripts are written out by hand, so a table inserted in the list shifts those after it.
const uint16_t* single_byte_table(Encoding e) {
  // Same order as the tables in single_byte_tables.inc.
  switch (e) {
    case Encoding::kIbm866:
      return kSingleByte[0].code_points;
    case Encoding::kIso8859_2:
      return kSingleByte[1].code_points;
    case Encoding::kIso8859_3:
      return kSingleByte[2].code_points;
    case Encoding::kIso8859_4:
      return kSingleByte[3].code_points;
    case Encoding::kIso8859_5:
      return kSingleByte[4].code_points;
    case Encoding::kIso8859_6:
      return kSingleByte[5].code_points;
    case Encoding::kIso8859_7:
      return kSingleByte[6].code_points;
    // The two labels differ in text direction, not in how bytes map, so they share a table.
    case Encoding::kIso8859_8:
    case Encoding::kIso8859_8I:
      return kSingleByte[7].code_points;
    case Encoding::kIso8859_10:
      return kSingleByte[8].code_points;
    case Encoding::kIso8859_13:
      return kSingleByte[9].code_points;
    case Encoding::kIso8859_14:
      return kSingleByte[10].code_points;
    case Encoding::kIso8859_15:
      return kSingleByte[11].code_points;
    case Encoding::kIso8859_16:
      return kSingleByte[12].code_points;
    case Encoding::kKoi8R:
      return kSingleByte[13].code_points;
    case Encoding::kKoi8U:
      return kSingleByte[14].code_points;
    case Encoding::kMacintosh:
      return kSingleByte[15].code_points;
    case Encoding::kWindows874:
      return kSingleByte[16].code_points;
    case Encoding::kWindows1250:
      return kSingleByte[17].code_points;
    case Encoding::kWindows1251:
      return kSingleByte[18].code_points;
    case Encoding::kWindows1252:
      return kSingleByte[19].code_points;
    case Encoding::kWindows1253:
      return kSingleByte[20].code_points;
    case Encoding::kWindows1254:
      return kSingleByte[21].code_points;
    case Encoding::kWindows1255:
      return kSingleByte[22].code_points;
    case Encoding::kWindows1256:
      return kSingleByte[23].code_points;
    case Encoding::kWindows1257:
      return kSingleByte[24].code_points;
    case Encoding::kWindows1258:
      return kSingleByte[25].code_points;
    case Encoding::kXMacCyrillic:
      return kSingleByte[26].code_points;
    default:
      return nullptr;
  }
}

// Copies each run of ASCII in one append and looks up only the byte that ends it. For 'a', 'b',
// 0x80, 'c' it appends "ab", then the character for table[0], and goes on at 'c'. The table must
// not be null.
void decode_single_byte(std::string_view in, const uint16_t* table, std::string& out) {
  size_t i = 0;
  while (i < in.size()) {
    size_t run = i;
    while (run < in.size() && static_cast<uint8_t>(in[run]) < 0x80) ++run;
    out.append(in.data() + i, run - i);
    // The text ended in ASCII, so there is no byte at run to look up.
    if (run == in.size()) break;
    uint16_t cp = table[static_cast<uint8_t>(in[run]) - 0x80];
    append_utf8(cp ? cp : 0xFFFD, out);
    i = run + 1;
  }
}

// No byte is an error here: 0x80..0xFF land on U+F780..U+F7FF, so 0xE9 becomes U+F7E9.
void decode_x_user_defined(std::string_view in, std::string& out) {
  for (char c : in) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80)
      out.push_back(c);
    else
      append_utf8(0xF780 + b - 0x80, out);
  }
}

void decode_utf16(std::string_view in, bool big_endian, std::string& out) {
  const size_t n = in.size();
  size_t i = 0;
  // 0 means that no lead is waiting, which is unambiguous because 0 is not a surrogate.
  uint32_t lead_surrogate = 0;
  auto unit_at = [&](size_t k) -> uint32_t {
    uint8_t a = static_cast<uint8_t>(in[k]), b = static_cast<uint8_t>(in[k + 1]);
    return big_endian ? (uint32_t(a) << 8) | b : (uint32_t(b) << 8) | a;
  };
  // Written as i + 1 < n because n - 1 would wrap around for empty input. It also guarantees the
  // second byte that unit_at reads.
  while (i + 1 < n) {
    uint32_t unit = unit_at(i);
    i += 2;
    if (lead_surrogate) {
      uint32_t lead = lead_surrogate;
      // Must be cleared before the unit is read again below; otherwise the same unit would meet
      // the same lead forever.
      lead_surrogate = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00), out);
        continue;
      }
      // The unit after a lone lead surrogate is read again on its own.
      out.append("\xEF\xBF\xBD");
      // The unit may be good text or a new lead: 0xD83D 0x0041 gives U+FFFD and then 'A'.
      i -= 2;
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_surrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // A trail surrogate with no lead before it is an error by itself and uses up just its own
      // two bytes.
      out.append("\xEF\xBF\xBD");
    } else {
      append_utf8(unit, out);
    }
  }
  // An odd byte or a lead surrogate at the end is one error.
  if (lead_surrogate || i < n) out.append("\xEF\xBF\xBD");
}

}  // namespace

void decode_append(std::string_view bytes, Encoding encoding, std::string& out) {
  using namespace encoding_internal;
  // A first guess at the size, not a limit: x-user-defined can need three bytes for one, and the
  // string then grows as usual.
  out.reserve(out.size() + bytes.size() + bytes.size() / 2);
  switch (encoding) {
    case Encoding::kUtf8:
      append_utf8_with_replacement(bytes, out);
      return;
    case Encoding::kUtf16Be:
      decode_utf16(bytes, true, out);
      return;
    case Encoding::kUtf16Le:
      decode_utf16(bytes, false, out);
      return;
    case Encoding::kXUserDefined:
      decode_x_user_defined(bytes, out);
      return;
    case Encoding::kReplacement:
      // The whole stream is one error, unless it is empty.
      if (!bytes.empty()) out.append("\xEF\xBF\xBD");
      return;
    case Encoding::kGbk:
    case Encoding::kGb18030:
      decode_gb18030(bytes, out);
      return;
    case Encoding::kBig5:
      decode_big5(bytes, out);
      return;
    case Encoding::kEucJp:
      decode_euc_jp(bytes, out);
      return;
    case Encoding::kIso2022Jp:
      decode_iso_2022_jp(bytes, out);
      return;
    case Encoding::kShiftJis:
      decode_shift_jis(bytes, out);
      return;
    case Encoding::kEucKr:
      decode_euc_kr(bytes, out);
      return;
    // Takes the single-byte encodings. An encoding without a table needs a case of its own above,
    // since the table is used unchecked.
    default:
      decode_single_byte(bytes, single_byte_table(encoding), out);
      return;
  }
}

std::string decode(std::string_view bytes, Encoding encoding) {
  std::string out;
  decode_append(bytes, encoding, out);
  return out;
}

// The three marks start with different bytes, so the order of the tests doesn't matter. Input
// shorter than a mark, such as 0xEF 0xBB alone, has none.
std::optional<BomSniff> sniff_bom(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return BomSniff{Encoding::kUtf8, 3};
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return BomSniff{Encoding::kUtf16Be, 2};
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return BomSniff{Encoding::kUtf16Le, 2};
  return std::nullopt;
}

std::string decode_with_bom_sniffing(std::string_view bytes, Encoding fallback) {
  // Drops one mark only; a second one right after it is decoded as text.
  if (auto bom = sniff_bom(bytes)) return decode(bytes.substr(bom->length), bom->encoding);
  return decode(bytes, fallback);
}

}  // namespace quarnel::core
