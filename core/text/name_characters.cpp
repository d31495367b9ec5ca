/*
 * Classifies characters and normalises text through ICU, in two functions that share no state and
 * report no errors.
 */
#include "core/text/name_characters.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <climits>
#include <cstdint>

#include "core/encoding/utf8.h"

namespace quarnel::core::text {

bool is_letter_mark_or_number(char32_t c) {
  // ASCII is settled here without asking ICU; "_" and "-" are refused.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  // Marks outside Alphabetic (a virama, a tone mark) belong to their letter.
  const std::int32_t category = U_GET_GC_MASK(cp);
  // The masks take in Mn, Mc, Me and Nd, Nl, No, so a virama (U+094D, Mn) and "²" (No) both pass.
  return (category & (U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::string to_nfc(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // ICU counts in int32_t, so an oversized text must leave before the cast below. fromUTF8 would
  // put U+FFFD in place of ill-formed bytes, so those leave here too.
  if (U_FAILURE(status) || utf8.size() > static_cast<std::size_t>(INT32_MAX) || !is_valid_utf8(utf8)) {
    return std::string(utf8);
  }
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  const icu::UnicodeString normal = nfc->normalize(text, status);
  if (U_FAILURE(status)) return std::string(utf8);
  std::string out;
  normal.toUTF8String(out);
  return out;
}

}  // namespace quarnel::core::text
