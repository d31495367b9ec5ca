// Percent-encoding and -decoding of bytes, with the encode sets of the URL
// Standard. Input and output are UTF-8 byte strings; a code point is encoded
// by encoding each byte of its UTF-8 form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel::core {

// The URL Standard's percent-encode sets. Each names the bytes it encodes;
// every byte >= 0x80 is in every set.
enum class EncodeSet : uint8_t {
  kC0Control,       // C0 controls and bytes above 0x7E
  kFragment,        // C0 control + space " < > `
  kQuery,           // C0 control + space " # < >
  kSpecialQuery,    // query + '
  kPath,            // query + ? ` { }
  kUserinfo,        // path + / : ; = @ [ \ ] ^ |
  kComponent,       // userinfo + $ % & + ,
  kFormUrlencoded,  // component + ! ' ( ) ~
};

namespace percent_internal {
// Bit `set` of kTable[byte] is 1 when `byte` is in that encode set.
extern const uint8_t kTable[256];
}  // namespace percent_internal

inline bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (percent_internal::kTable[byte] >> static_cast<int>(set)) & 1;
}

// Appends `input` to `out`, replacing each byte in `set` by %XX (upper-case
// hex). With `space_as_plus`, a space becomes "+" (form encoding).
void percent_encode_append(std::string_view input, EncodeSet set, std::string& out,
                           bool space_as_plus = false);

inline std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  percent_encode_append(input, set, out);
  return out;
}

// Replaces each %XX (hex digits, any case) by its byte; a "%" not followed by
// two hex digits stays as it is. The result may be invalid UTF-8.
std::string percent_decode(std::string_view input);

// percent_decode, then invalid UTF-8 replaced by U+FFFD (maximal subparts).
std::string percent_decode_to_utf8(std::string_view input);

}  // namespace quarnel::core
