#include "mirror/sitemap.h"

#include <re2/re2.h>
#include <zlib.h>

#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "mirror/html.h"

namespace quarnel::mirror {

std::string inflate_gzip_prefix(std::string_view body, std::size_t limit) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(body.size(), UINT32_MAX));
  char buffer[65536];
  while (out.size() < limit) {
    const std::size_t room = std::min(sizeof buffer, limit - out.size());
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = static_cast<uInt>(room);
    const int status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, room - stream.avail_out);
    // The end of the first member, damage, or input that ends early: what
    // was inflated so far is the body.
    if (status != Z_OK) break;
    if (stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  inflateEnd(&stream);
  return out;
}

SitemapLocs extract_sitemap_locs(std::string_view body) {
  std::string inflated;
  if (body.size() >= 2 && body[0] == '\x1F' && body[1] == '\x8B') {
    inflated = inflate_gzip_prefix(body, kMaxSitemapBytes);
    body = inflated;
  }
  std::string text;
  if (core::is_valid_utf8(body)) {
    text.assign(body);
  } else {
    core::append_utf8_with_replacement(body, text);
  }
  SitemapLocs out;
  out.is_index = text.find("<sitemapindex") != std::string::npos;
  static const RE2 kLoc(
      R"((?s)<(?:\w+:)?loc>\s*(?:<!\[CDATA\[)?(.*?)(?:\]\]>)?\s*</(?:\w+:)?loc>)");
  re2::StringPiece input(text);
  re2::StringPiece captured;
  while (RE2::FindAndConsume(&input, kLoc, &captured)) {
    const std::string_view trimmed =
        core::text::trim_white_space(std::string_view(captured.data(), captured.size()));
    std::string location = decode_entities(trimmed);
    if (!location.empty()) out.locations.push_back(std::move(location));
  }
  return out;
}

}  // namespace quarnel::mirror
