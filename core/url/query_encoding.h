// A link's query in its document's encoding. The URL standard writes the
// query of a URL a document names in that document's encoding (the path and
// the rest always in UTF-8): a link "?q=日本" on a Shift_JIS page is asked
// for as "?q=%93%FA%96%7B", the form a browser requests.
#pragma once

#include <string>
#include <string_view>

#include "core/encoding/encoding.h"

namespace quarnel::core {

// `href` with the non-ASCII characters of its query (after the first "?"
// that no "#" comes before) percent-encoded in `document_encoding`'s bytes,
// ready for the URL parser; `href` as it is for a UTF-8 (or UTF-16)
// document and for a query of ASCII only. A character the encoding cannot
// write is "%26%23N%3B" (N its code point), as the URL standard gives it.
std::string with_query_in_document_encoding(std::string_view href, Encoding document_encoding);

}  // namespace quarnel::core
