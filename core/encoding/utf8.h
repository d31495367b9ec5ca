// UTF-8 validation, encoding, and decoding with replacement as the Encoding
// Standard's UTF-8 decoder does it: each maximal subpart of an ill-formed
// sequence becomes one U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::core {

bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of `code_point` (a scalar value) to `out`.
void append_utf8(char32_t code_point, std::string& out);

// Appends `bytes` to `out` with every ill-formed subsequence replaced by
// U+FFFD; a byte order mark is kept (no BOM handling here).
void append_utf8_with_replacement(std::string_view bytes, std::string& out);

// Decodes one code point at `bytes[*pos]` and advances `*pos`; ill-formed
// input yields U+FFFD and advances past its maximal subpart.
char32_t next_code_point(std::string_view bytes, size_t* pos);

// At most the first `max_bytes` bytes of `text`, ending before a character
// that would not fit whole.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

}  // namespace quarnel::core
