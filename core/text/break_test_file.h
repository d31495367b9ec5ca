// Reads the Unicode break test files (WordBreakTest.txt and friends): each
// line is a sequence of hexadecimal code points with "÷" (boundary) or "×"
// (none) around each of them.
#pragma once

#include <cstddef>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/encoding/utf8.h"

namespace quarnel::core::text::testing {

struct BreakCase {
  std::string line;                 // the source line, for messages
  std::string text;                 // UTF-8
  std::vector<std::size_t> cuts;    // expected boundaries as byte offsets
};

// Empty when the file cannot be opened.
inline std::optional<std::vector<BreakCase>> read_break_tests(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<BreakCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    const std::string body = line.substr(0, line.find('#'));
    std::istringstream words(body);
    BreakCase c;
    c.line = line;
    std::string w;
    bool any = false;
    while (words >> w) {
      any = true;
      if (w == "\xC3\xB7") {  // ÷
        c.cuts.push_back(c.text.size());
      } else if (w == "\xC3\x97") {  // ×
      } else {
        core::append_utf8(static_cast<char32_t>(std::stoul(w, nullptr, 16)), c.text);
      }
    }
    if (any) cases.push_back(std::move(c));
  }
  return cases;
}

}  // namespace quarnel::core::text::testing
