// The mirror's HTML scanner: one forward pass over the raw bytes of a page,
// without a document tree, that reports every link by the byte range of its
// text (so a rewrite replaces exactly those bytes and copies all others),
// whether it is a page requisite, whether it sits in an entity-encoded
// attribute, and the integrity and crossorigin attributes a rewrite must
// drop with it. Beside it: the text of a reported link, the page's
// character encoding, the tag filter of `follow_tags` / `ignore_tags` and
// the decoder of character references. Nothing here fails; malformed
// markup is absorbed (an unterminated comment, quote, tag or raw-text
// element consumes the rest of the page).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding/encoding.h"
#include "mirror/file_kind.h"

namespace quarnel::mirror {

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive
  bool empty() const { return start == end; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct HtmlLinkRef {
  // The whole attribute, with the separator before it, for link and script
  // elements that carry one.
  std::optional<ByteRange> integrity_attr;
  std::optional<ByteRange> crossorigin_attr;
  ByteRange value;
  bool requisite = false;
  bool in_attribute = true;  // false only for URLs in a style element's content
  friend bool operator==(const HtmlLinkRef&, const HtmlLinkRef&) = default;
};

struct HtmlScan {
  std::optional<ByteRange> base_href;
  std::vector<HtmlLinkRef> links;
  std::optional<std::string> charset;
  bool nofollow = false;
};

// Which elements' links are followed: `follow` empty allows every name not
// in `ignore`. Names are trimmed and ASCII-lowercased.
class TagFilter {
 public:
  TagFilter() = default;
  static TagFilter create(const std::vector<std::string>& follow_tags,
                          const std::vector<std::string>& ignore_tags);
  bool allows(std::string_view name) const;

 private:
  std::set<std::string, std::less<>> follow_;
  std::set<std::string, std::less<>> ignore_;
};

// `encoding` is the document's, for the scan of its style sheets' text.
HtmlScan scan_html(std::string_view document, const TagFilter& filter,
                   core::Encoding encoding = core::Encoding::kUtf8);

// The link's bytes decoded in `encoding`, character references decoded when
// it lies in an attribute, trimmed of white space.
std::string link_text(const HtmlLinkRef& ref, std::string_view document, core::Encoding encoding);
// The same for a range of the document (the base element's href).
std::string attribute_text(ByteRange range, std::string_view document, core::Encoding encoding);

// The encoding to read a saved file with, as the crawl reads a page
// (parse::choose_html_encoding): a byte-order mark, else a known `label`
// (the response's charset), else (HTML only) the charset its first 4096
// bytes declare, else UTF-8 when the whole file is valid UTF-8, else
// windows-1252. A style sheet goes by its own rule
// (parse::choose_style_sheet_encoding), with `fallback`, the encoding of the
// document that linked it.
core::Encoding choose_encoding(const std::optional<std::string>& label, std::string_view document,
                               FileKind kind,
                               std::optional<core::Encoding> fallback = std::nullopt);

// Replaces &lt; &gt; &amp; &quot; &apos; &nbsp; and numeric references
// (&#65; &#x41;) ended by a ';' within 12 bytes of the '&'; anything else
// stays as written. One pass: &amp;lt; gives &lt;. XML's references (a
// sitemap's), not HTML's.
std::string decode_entities(std::string_view text);

// An HTML attribute's value (UTF-8) with its character references read as
// the HTML standard reads them in an attribute, by the parser the crawl
// reads pages with: every named reference (&eacute; is "é", &eacute
// without its ';' too), numeric ones by the standard's table (&#128; is
// "€"), "&" before a name it does not know kept.
std::string decode_attribute_value(std::string_view value);

}  // namespace quarnel::mirror
