/*
 * Builds a 256-entry bit table at compile time and percent-encodes byte strings with it; decoding
 * needs no table. The encoder reaches the table through in_encode_set, so one load and shift tells
 * whether a byte must be escaped. Decoding works on raw bytes, and UTF-8 is checked only
 * afterwards, on the whole result.
 */
#include "core/url/percent_encode.h"

#include "core/encoding/utf8.h"
#include "core/text/ascii.h"

namespace quarnel::core {
namespace percent_internal {
namespace {

// The enum value is the bit position, so the eight sets, 0 to 7, exactly fill a uint8_t; a ninth
// would need a wider entry type.
constexpr uint8_t bit(EncodeSet set) {
  return uint8_t(1u << static_cast<int>(set));
}

struct Table {
  uint8_t v[256] = {};
  constexpr void add(EncodeSet set, std::string_view chars) {
    for (char c : chars) v[static_cast<unsigned char>(c)] |= bit(set);
  }
  // Every set that contains `base` also contains `derived`'s extra bytes.
  constexpr void inherit(EncodeSet derived, EncodeSet base) {
    for (int i = 0; i < 256; ++i)
      if (v[i] & bit(base)) v[i] |= bit(derived);
  }
};

constexpr Table make_table() {
  Table t;
  for (int i = 0; i < 256; ++i)
    if (i < 0x20 || i > 0x7E) t.v[i] |= bit(EncodeSet::kC0Control);
  // inherit copies the base's bits as they stand at the call, so a base must be complete before
  // another set is derived from it.
  t.inherit(EncodeSet::kFragment, EncodeSet::kC0Control);
  t.add(EncodeSet::kFragment, " \"<>`");
  t.inherit(EncodeSet::kQuery, EncodeSet::kC0Control);
  t.add(EncodeSet::kQuery, " \"#<>");
  t.inherit(EncodeSet::kSpecialQuery, EncodeSet::kQuery);
  t.add(EncodeSet::kSpecialQuery, "'");
  t.inherit(EncodeSet::kPath, EncodeSet::kQuery);
  t.add(EncodeSet::kPath, "?`{}");
  t.inherit(EncodeSet::kUserinfo, EncodeSet::kPath);
  t.add(EncodeSet::kUserinfo, "/:;=@[\\]^|");
  t.inherit(EncodeSet::kComponent, EncodeSet::kUserinfo);
  t.add(EncodeSet::kComponent, "$%&+,");
  t.inherit(EncodeSet::kFormUrlencoded, EncodeSet::kComponent);
  t.add(EncodeSet::kFormUrlencoded, "!'()~");
  return t;
}

constexpr Table kBuilt = make_table();

}  // namespace

const uint8_t kTable[256] = {
#define Q(i) kBuilt.v[i], kBuilt.v[i + 1], kBuilt.v[i + 2], kBuilt.v[i + 3]
#define R(i) Q(i), Q(i + 4), Q(i + 8), Q(i + 12)
    R(0),   R(16),  R(32),  R(48),  R(64),  R(80),  R(96),  R(112),
    R(128), R(144), R(160), R(176), R(192), R(208), R(224), R(240),
#undef R
#undef Q
};

}  // namespace percent_internal

namespace {
constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

void percent_encode_append(std::string_view input, EncodeSet set, std::string& out,
                           bool space_as_plus) {
  size_t i = 0;
  const size_t n = input.size();
  while (i < n) {
    // Copy the run of bytes that need no encoding in one go.
    size_t run = i;
    // With space_as_plus a space ends the run even if the set would leave it alone, as kC0Control
    // does.
    while (run < n && !in_encode_set(static_cast<unsigned char>(input[run]), set) &&
           !(space_as_plus && input[run] == ' '))
      ++run;
    out.append(input.data() + i, run - i);
    if (run == n) break;
    unsigned char b = static_cast<unsigned char>(input[run]);
    if (space_as_plus && b == ' ') {
      out.push_back('+');
    } else {
      // For byte 0xC3 the high nibble 12 gives C and the low nibble 3 gives 3, so the output is
      // %C3.
      char esc[3] = {'%', kHex[b >> 4], kHex[b & 15]};
      out.append(esc, 3);
    }
    i = run + 1;
  }
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    if (c == '%' && i + 2 < input.size()) {
      int hi = text::hex_digit_value(input[i + 1]);
      int lo = hi < 0 ? -1 : text::hex_digit_value(input[i + 2]);
      if (lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Together with the loop's own step this passes the whole escape, so decoded bytes are not
        // decoded again: %2541 gives %41.
        i += 2;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::string percent_decode_to_utf8(std::string_view input) {
  std::string bytes = percent_decode(input);
  // One character may span several escapes, such as %C3%BC, so validity can only be judged after
  // decoding.
  if (is_valid_utf8(bytes)) return bytes;
  std::string out;
  append_utf8_with_replacement(bytes, out);
  return out;
}

}  // namespace quarnel::core
