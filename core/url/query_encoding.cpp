#include "core/url/query_encoding.h"

#include "core/encoding/encoder.h"

namespace quarnel::core {

std::string with_query_in_document_encoding(std::string_view href, Encoding document_encoding) {
  const Encoding encoding = url_query_encoding(document_encoding);
  if (encoding == Encoding::kUtf8 || !has_legacy_encoder(encoding)) return std::string(href);
  const std::size_t mark = href.find_first_of("?#");
  if (mark == std::string_view::npos || href[mark] == '#') return std::string(href);
  const std::size_t end = std::min(href.find('#', mark), href.size());
  const std::string_view query = href.substr(mark + 1, end - mark - 1);
  bool ascii = true;
  for (char c : query) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(href);

  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(href.substr(0, mark + 1));
  // Runs of ASCII stay for the parser; each run of other characters is
  // encoded at once, its bytes as escapes. A character the encoding cannot
  // write is "&#N;" with its "&", "#" and ";" escaped as the URL standard
  // writes them ("%26%23N%3B"): no legacy encoder here gives those bytes
  // for a character it can write (a trail byte is 0x40 or above).
  std::size_t i = 0;
  while (i < query.size()) {
    if (static_cast<unsigned char>(query[i]) < 0x80) {
      out += query[i++];
      continue;
    }
    std::size_t j = i;
    while (j < query.size() && static_cast<unsigned char>(query[j]) >= 0x80) ++j;
    const std::string bytes = encode_html_errors(query.substr(i, j - i), encoding);
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x80 || c == '&' || c == '#' || c == ';') {
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      } else {
        out += c;
      }
    }
    i = j;
  }
  out += href.substr(end);
  return out;
}

}  // namespace quarnel::core
