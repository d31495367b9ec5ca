// The CSS scanner of the mirror: one forward pass over CSS text (a file, a
// style element, a style attribute) that finds the url(...) references and
// the targets of @import rules by their byte ranges, so that a rewrite can
// replace exactly those bytes. It never fails: unterminated strings and
// comments run to the end of the text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/encoding/encoding.h"

namespace quarnel::mirror {

struct CssUrlRef {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive
  bool after_import = false;
  friend bool operator==(const CssUrlRef&, const CssUrlRef&) = default;
};

// `encoding` is the text's: in Shift_JIS, Big5, GBK, gb18030, EUC-KR and
// ISO-2022-JP a character's later bytes may be ASCII ("表" is 0x95 0x5C in
// Shift_JIS), which the scan must not read as a backslash or a quote.
std::vector<CssUrlRef> scan_css(std::string_view css, core::Encoding encoding = core::Encoding::kUtf8);

}  // namespace quarnel::mirror
