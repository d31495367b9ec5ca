// UTF-8 text to a legacy encoding's bytes, as the Encoding Standard's
// encoders make them, for the one place the web still encodes that way: the
// query of a URL a legacy page names. A character the encoding cannot
// write is the standard's "html" error: "&#N;" with N its code point.
#pragma once

#include <string>
#include <string_view>

#include "core/encoding/encoding.h"

namespace quarnel::core {

// The encoding a URL's query is written in for a document in `encoding`:
// UTF-8 for UTF-16 and the replacement encoding, the encoding itself
// otherwise.
Encoding url_query_encoding(Encoding encoding);

// Whether encode_html_errors has an encoder for `encoding`: UTF-8, the
// single-byte encodings, Shift_JIS, EUC-JP, EUC-KR, Big5 and GBK; not
// ISO-2022-JP (a stateful encoder) nor gb18030 (its four-byte forms).
bool has_legacy_encoder(Encoding encoding);

// `utf8` in `encoding` (UTF-8 itself for one without an encoder here).
std::string encode_html_errors(std::string_view utf8, Encoding encoding);

}  // namespace quarnel::core
