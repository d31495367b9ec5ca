// A byte scanner's view of text in an encoding whose characters may take
// ASCII bytes past their first ("表" is 0x95 0x5C in Shift_JIS; ISO-2022-JP
// writes two-byte characters in ASCII bytes): those bytes made 0x80, which
// no scanner gives a meaning, so a backslash, a quote or a bracket is only
// ever one of its own. Offsets stay those of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/encoding/encoding.h"

namespace quarnel::mirror {

// None when the encoding has no such bytes (UTF-8, the single-byte ones,
// EUC-JP).
std::optional<std::string> masked_for_scan(std::string_view text, core::Encoding encoding);

}  // namespace quarnel::mirror
