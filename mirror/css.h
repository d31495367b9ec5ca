// The CSS scanner of the mirror: one forward pass over CSS text (a file, a
// style element, a style attribute) that finds the url(...) references and
// the targets of @import rules by their byte ranges, so that a rewrite can
// replace exactly those bytes. It never fails: unterminated strings and
// comments run to the end of the text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quarnel::mirror {

struct CssUrlRef {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive
  bool after_import = false;
  friend bool operator==(const CssUrlRef&, const CssUrlRef&) = default;
};

std::vector<CssUrlRef> scan_css(std::string_view css);

}  // namespace quarnel::mirror
