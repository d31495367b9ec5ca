// Turning a fetched body into text the way a browser does for a page without
// a usable declaration: byte-order mark, then the Content-Type charset, then
// a meta declaration near the top, then UTF-8 when the bytes are valid UTF-8,
// else windows-1252.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/encoding/encoding.h"
#include "core/records/fetch_result.h"

namespace quarnel::parse {

struct DecodedHtml {
  std::string text;  // UTF-8; malformed input appears as U+FFFD
  core::Encoding encoding = core::Encoding::kUtf8;
  bool from_bom = false;  // a byte-order mark chose the encoding
};

DecodedHtml decode_html(std::string_view body, const std::optional<std::string_view>& content_type);

// The encoding decode_html reads a body in, chosen without decoding it, for
// every reader of a page's bytes (the parser, the Markdown copy, the
// window's source view, the mirror): a byte-order mark, then `declared` (the
// label the response's Content-Type carries) when the standard knows it,
// then the meta declaration (unless `read_meta` is off, as for a style
// sheet), then UTF-8 or windows-1252.
struct HtmlEncoding {
  core::Encoding encoding = core::Encoding::kUtf8;
  std::size_t bom_length = 0;  // the byte-order mark that chose it, 0 without one
};
HtmlEncoding choose_html_encoding(std::string_view body, const std::optional<std::string_view>& declared,
                                  bool read_meta = true);

// The encoding a style sheet is read in, by the style sheet's own rule: a
// byte-order mark, then `declared` (the response's charset label) when the
// standard knows it, then an @charset rule opening the sheet (a UTF-16
// label there reads as UTF-8), then `fallback`, the encoding of the document
// that linked the sheet (UTF-16 there reads as UTF-8 too), then UTF-8 when
// the bytes are valid UTF-8, else windows-1252. A sheet is fetched once
// however many pages link it: the fallback is the first linking page's, and
// the last steps stand in for it when that page is not known.
HtmlEncoding choose_style_sheet_encoding(std::string_view body,
                                         const std::optional<std::string_view>& declared,
                                         std::optional<core::Encoding> fallback = std::nullopt);

// The Content-Type a page was served with: the fetch's own field, else its
// first Content-Type header.
std::optional<std::string_view> fetched_content_type(const core::FetchResult& fetch);

// The fetched body (not the rendered document) decoded with the choice above,
// as the parser decodes a page that was not rendered.
DecodedHtml decode_fetched_body(const core::FetchResult& fetch);
// The same for the body's first `max_bytes` bytes (after a byte-order
// mark), the encoding still chosen from the whole body: a scan of a page's
// start need not decode all of it.
DecodedHtml decode_fetched_body(const core::FetchResult& fetch, std::size_t max_bytes);

// A fetched style sheet decoded with choose_style_sheet_encoding, the
// charset of its Content-Type and the linking document's `fallback`.
DecodedHtml decode_fetched_style_sheet(const core::FetchResult& fetch,
                                       std::optional<core::Encoding> fallback = std::nullopt);
// The same for a style sheet's bytes kept apart from their response.
DecodedHtml decode_style_sheet(std::string_view body,
                               const std::optional<std::string_view>& content_type,
                               std::optional<core::Encoding> fallback = std::nullopt);

// The encoding decode_fetched_body reads the body in.
core::Encoding fetched_body_encoding(const core::FetchResult& fetch);

// Whether decode_fetched_body reads the body as UTF-16: the one choice that
// does not keep ASCII text as the same ASCII bytes (only a byte-order mark or
// the Content-Type can make it).
bool fetched_body_is_utf16(const core::FetchResult& fetch);

// The label after the first "charset" of a Content-Type value, lower-cased.
std::optional<std::string> charset_from_content_type(std::string_view content_type);

// The label of the first meta element carrying charset= within the first
// 4096 bytes, lower-cased.
std::optional<std::string> sniff_meta_charset(std::string_view body);

}  // namespace quarnel::parse
