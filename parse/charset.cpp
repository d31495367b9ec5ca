/*
 * Chooses the encoding of a fetched page or style sheet and decodes its bytes to UTF-8. Both kinds
 * go through choose_encoding, which tries its sources in order and stops at the first that names a
 * known encoding; they differ in how a declaration inside the document is read and in the
 * fallback. The choice carries the length of the byte-order mark, which decoded_as skips before
 * decoding. Labels travel as views into a string the caller holds, so that string has to outlive
 * the choice. No state is kept between calls except the compiled meta pattern.
 */
#include "parse/charset.h"

#include <re2/re2.h>

#include "core/encoding/decoder.h"
#include "core/encoding/utf8.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::parse {
namespace {

// [^>]*? keeps the search inside one tag, so charset= in the text after a meta element does not
// count. The attribute before it is not looked at, so the http-equiv form matches as well. The
// pattern is compiled once, on first use.
const re2::RE2& meta_charset_pattern() {
  static const re2::RE2 pattern(R"((?is)<meta\s[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9_:.\-]+))");
  return pattern;
}

// Decodes one UTF-8 character at `p`; returns its length (1 for a bad byte,
// with `c` set to U+FFFD).
std::size_t next_char(std::string_view s, std::size_t p, char32_t& c) {
  const auto b = static_cast<unsigned char>(s[p]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  // A continuation byte (0x80 to 0xBF) cannot start a character and gets length 1, which the next
  // line treats as bad, as it does a character cut off by the end of the text.
  int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (len == 1 || p + len > s.size()) {
    c = 0xFFFD;
    return 1;
  }
  // Keeps the payload bits of the first byte: for length 3 the mask is 0x0F. E3 80 80 starts as 3,
  // then 0xC0, then 0x3000, the ideographic space.
  char32_t v = b & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    const auto cb = static_cast<unsigned char>(s[p + i]);
    if ((cb & 0xC0) != 0x80) {
      c = 0xFFFD;
      return 1;
    }
    v = (v << 6) | (cb & 0x3F);
  }
  c = v;
  return static_cast<std::size_t>(len);
}

}  // namespace

std::optional<std::string> charset_from_content_type(std::string_view content_type) {
  const std::string value = core::text::ascii_lower(content_type);
  // Finds the word anywhere, even inside another name, and does not look for a second one:
  // x-charset=koi8-r gives koi8-r, but charsetx=1; charset=utf-8 gives nothing, because 'x' stands
  // where '=' is needed.
  std::size_t p = value.find("charset");
  if (p == std::string::npos) return std::nullopt;
  p += 7;
  char32_t c = 0;
  // Skips Unicode white space, not only ASCII, hence the decoding. next_char returns at least 1
  // and does not step past the end, so the loop ends and `p` stays a valid position for substr.
  auto skip_space = [&] {
    while (p < value.size()) {
      const std::size_t len = next_char(value, p, c);
      if (!core::text::is_white_space(c)) break;
      p += len;
    }
  };
  skip_space();
  if (p >= value.size() || value[p] != '=') return std::nullopt;
  ++p;
  skip_space();
  while (p < value.size() && (value[p] == '"' || value[p] == '\'')) ++p;
  // The label ends at a space, quote, comma or semicolon, so "gbk" ; x=y gives gbk whether or not
  // the quotes are balanced.
  const std::size_t end = value.find_first_of(" \"',;", p);
  std::string label = value.substr(p, end == std::string::npos ? std::string::npos : end - p);
  if (label.empty()) return std::nullopt;
  return label;
}

std::optional<std::string> sniff_meta_charset(std::string_view body) {
  // Decoding first turns stray bytes, and a character cut at the 4096 limit, into U+FFFD, so the
  // pattern runs on valid UTF-8.
  const std::string head = core::decode(body.substr(0, 4096), core::Encoding::kUtf8);
  std::string label;
  if (!re2::RE2::PartialMatch(head, meta_charset_pattern(), &label)) return std::nullopt;
  return core::text::ascii_lower(label);
}

namespace {

// The Content-Type's charset, when it names an encoding.
std::optional<core::Encoding> header_encoding(const std::optional<std::string_view>& content_type) {
  if (!content_type) return std::nullopt;
  const auto label = charset_from_content_type(*content_type);
  if (!label) return std::nullopt;
  return core::encoding_for_label(*label);
}

// The label of an @charset rule written exactly as CSS reads one: the
// sheet's first bytes are `@charset "`, the label, then `";`.
std::optional<std::string> style_sheet_charset_rule(std::string_view body) {
  constexpr std::string_view kOpen = "@charset \"";
  // Exact to the byte: a leading space, capitals or single quotes mean no rule. The opening takes
  // 10 bytes, so in @charset "koi8-r"; the end is found at 16 and the label has 6. The limit of 64
  // keeps a distant "; from being taken as the close.
  if (!body.starts_with(kOpen)) return std::nullopt;
  const std::size_t end = body.find("\";", kOpen.size());
  if (end == std::string_view::npos || end - kOpen.size() > 64) return std::nullopt;
  return core::text::ascii_lower(body.substr(kOpen.size(), end - kOpen.size()));
}

// The returned view points into `label`, which the caller owns and passes in empty; it is good
// only as long as that string is left alone.
std::optional<std::string_view> declared_label(const std::optional<std::string_view>& content_type,
                                               std::optional<std::string>& label) {
  if (content_type) label = charset_from_content_type(*content_type);
  if (!label) return std::nullopt;
  return std::string_view(*label);
}

DecodedHtml decoded_as(std::string_view body, HtmlEncoding chosen,
                       std::size_t max_bytes = std::string_view::npos) {
  DecodedHtml out;
  out.encoding = chosen.encoding;
  // max_bytes counts from behind the mark: with a mark of 3 bytes and a limit of 100, bytes 3 to
  // 102 are decoded. A limit that falls inside a character leaves U+FFFD at the end.
  out.from_bom = chosen.bom_length > 0;
  out.text = core::decode(body.substr(chosen.bom_length, max_bytes), out.encoding);
  return out;
}

// A view, not a copy: it holds while `fetch` lives and its body is unchanged.
std::string_view body_text(const core::FetchResult& fetch) {
  return {reinterpret_cast<const char*>(fetch.body.data()), fetch.body.size()};
}

}  // namespace

namespace {

bool is_utf16_encoding(std::optional<core::Encoding> e) {
  return e == core::Encoding::kUtf16Be || e == core::Encoding::kUtf16Le;
}

// The byte-order mark, then the transport's label, then the document's own
// declaration (`in_document`, none when it is not to be read), then the
// `fallback` the caller knows, then UTF-8 where the bytes are UTF-8, else
// windows-1252.
HtmlEncoding choose_encoding(std::string_view body, const std::optional<std::string_view>& declared,
                             std::optional<std::string> (*in_document)(std::string_view),
                             std::optional<core::Encoding> fallback = std::nullopt) {
  if (const auto bom = core::sniff_bom(body)) return {bom->encoding, bom->length};
  std::optional<core::Encoding> chosen;
  // An unknown label leaves `chosen` empty, so the next source gets its turn. UTF-16 is accepted
  // here, unlike in the document's own declaration, since the transport's label is not read out of
  // the body.
  if (declared) chosen = core::encoding_for_label(core::text::trim_white_space(*declared));
  if (!chosen && in_document) {
    if (const auto label = in_document(body)) {
      chosen = core::encoding_for_label(*label);
      // A declaration readable as ASCII cannot really be UTF-16.
      if (is_utf16_encoding(chosen)) chosen = core::Encoding::kUtf8;
    }
  }
  // Bytes without a mark are not UTF-16, whatever the linking page was.
  if (!chosen && fallback) chosen = is_utf16_encoding(fallback) ? core::Encoding::kUtf8 : *fallback;
  // Looks at the whole body, so a single bad byte anywhere selects windows-1252. An empty body is
  // valid and gives UTF-8.
  if (!chosen) {
    chosen = core::is_valid_utf8(body) ? core::Encoding::kUtf8 : core::Encoding::kWindows1252;
  }
  return {*chosen, 0};
}

}  // namespace

HtmlEncoding choose_style_sheet_encoding(std::string_view body,
                                         const std::optional<std::string_view>& declared,
                                         std::optional<core::Encoding> fallback) {
  return choose_encoding(body, declared, &style_sheet_charset_rule, fallback);
}

DecodedHtml decode_style_sheet(std::string_view body,
                               const std::optional<std::string_view>& content_type,
                               std::optional<core::Encoding> fallback) {
  std::optional<std::string> label;
  const auto declared = declared_label(content_type, label);
  return decoded_as(body, choose_style_sheet_encoding(body, declared, fallback));
}

DecodedHtml decode_fetched_style_sheet(const core::FetchResult& fetch,
                                       std::optional<core::Encoding> fallback) {
  return decode_style_sheet(body_text(fetch), fetched_content_type(fetch), fallback);
}

HtmlEncoding choose_html_encoding(std::string_view body, const std::optional<std::string_view>& declared,
                                  bool read_meta) {
  return choose_encoding(body, declared, read_meta ? &sniff_meta_charset : nullptr);
}

DecodedHtml decode_html(std::string_view body,
                        const std::optional<std::string_view>& content_type) {
  std::optional<std::string> label;
  const auto declared = declared_label(content_type, label);
  return decoded_as(body, choose_html_encoding(body, declared));
}

std::optional<std::string_view> fetched_content_type(const core::FetchResult& fetch) {
  // The fetch's own field wins even when it carries no charset; the headers are not asked for one
  // then.
  if (fetch.content_type) return std::string_view(*fetch.content_type);
  for (const auto& [name, value] : fetch.headers) {
    if (core::text::ascii_lower(name) == "content-type") return std::string_view(value);
  }
  return std::nullopt;
}

DecodedHtml decode_fetched_body(const core::FetchResult& fetch) {
  return decode_fetched_body(fetch, std::string_view::npos);
}

DecodedHtml decode_fetched_body(const core::FetchResult& fetch, std::size_t max_bytes) {
  const std::string_view body = body_text(fetch);
  std::optional<std::string> label;
  const auto declared = declared_label(fetched_content_type(fetch), label);
  return decoded_as(body, choose_html_encoding(body, declared), max_bytes);
}

core::Encoding fetched_body_encoding(const core::FetchResult& fetch) {
  std::optional<std::string> label;
  const auto declared = declared_label(fetched_content_type(fetch), label);
  return choose_html_encoding(body_text(fetch), declared).encoding;
}

bool fetched_body_is_utf16(const core::FetchResult& fetch) {
  const std::string_view body(reinterpret_cast<const char*>(fetch.body.data()), fetch.body.size());
  const auto is_utf16 = [](core::Encoding e) { return e == core::Encoding::kUtf16Le || e == core::Encoding::kUtf16Be; };
  // A mark settles the answer either way: a UTF-8 mark gives false even under a utf-16 header.
  // Past the header nothing is asked, because choose_encoding turns a UTF-16 meta label into
  // UTF-8, which spares the scan of the body.
  if (const auto bom = core::sniff_bom(body)) return is_utf16(bom->encoding);
  const auto encoding = header_encoding(fetched_content_type(fetch));
  return encoding && is_utf16(*encoding);
}

}  // namespace quarnel::parse
