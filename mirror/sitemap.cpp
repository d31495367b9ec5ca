/*
 * Turns a sitemap body into its locations in three steps: unpack, make valid UTF-8, match
 * patterns. An unpacking problem is recorded without returning, so later steps still run on the
 * bytes obtained.
 */
#include "mirror/sitemap.h"

#include <re2/re2.h>

#include "core/compress/gzip_reader.h"
#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "mirror/html.h"

namespace quarnel::mirror {

SitemapLocs extract_sitemap_locs(std::string_view body) {
  SitemapLocs out;
  std::string inflated;
  if (core::compress::starts_as_gzip(body)) {
    core::compress::GunzippedStart unpacked = core::compress::gunzip_start(body, kMaxSitemapBytes);
    if (unpacked.stopped) {
      out.problem = "gzip: " + *unpacked.stopped;
    } else if (unpacked.bytes.empty()) {
      out.problem = "gzip: it unpacks to nothing";
    }
    inflated = std::move(unpacked.bytes);
    // `body` now views `inflated`, which is declared outside this block so that the view stays
    // valid.
    body = inflated;
  }
  std::string text;
  if (core::is_valid_utf8(body)) {
    text.assign(body);
  } else {
    // RE2 reads UTF-8 by default, and its `.` matches no invalid byte, so one stray byte would
    // hide its whole loc.
    core::append_utf8_with_replacement(body, text);
  }
  out.is_index = text.find("<sitemapindex") != std::string::npos;
  static const RE2 kRoot(R"(<(?:\w+:)?(?:urlset|sitemapindex)[\s/>])");
  out.is_sitemap = RE2::PartialMatch(text, kRoot);
  // The lazy group leaves the CDATA end and trailing space outside the capture: `<loc>
  // <![CDATA[a]]> </loc>` gives `a`.
  static const RE2 kLoc(
      R"((?s)<(?:\w+:)?loc>\s*(?:<!\[CDATA\[)?(.*?)(?:\]\]>)?\s*</(?:\w+:)?loc>)");
  // `input` and `captured` point into `text`, which must stay unchanged during the loop.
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

std::string sitemap_cut_message(std::uint64_t limit, std::optional<std::uint64_t> size) {
  const std::string whole = size ? std::to_string(*size) : "more than " + std::to_string(limit);
  return "read to its first " + std::to_string(limit) + " bytes of " + whole + "; the URLs after them were not queued";
}

}  // namespace quarnel::mirror
