/*
 * Finds the links of saved HTML and CSS and rewrites them to point at local copies. extract_links
 * and rewrite_links both choose an encoding, scan the document, and pass each link's text through
 * resolve_link, which keeps http and https targets. For rewriting, relative_link looks the target
 * up by url_key, following recorded redirects, and picks a local path, an absolute URL or no
 * change. The changes are gathered as edits against the original bytes and applied in one pass, so
 * offsets from the scan stay valid throughout.
 */
#include "mirror/links.h"

#include <algorithm>

#include "core/encoding/decoder.h"
#include "core/encoding/utf8.h"
#include "core/url/normalize.h"
#include "core/url/query_encoding.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "mirror/css.h"
#include "mirror/paths.h"

namespace quarnel::mirror {

namespace {

// The most keys looked up in local_paths for one link: its own and 24
// redirect targets.
constexpr int kMaxLookups = 25;

std::string utf8_text(std::string_view bytes) {
  if (core::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  core::append_utf8_with_replacement(bytes, out);
  return out;
}

bool is_http(const core::Url& url) {
  const std::string_view scheme = url.scheme();
  return scheme == "http" || scheme == "https";
}

// The page's base: its base element's href when that parses against the
// page URL, else the page URL.
core::Url document_base(const HtmlScan& scan, std::string_view document, core::Encoding encoding,
                        const core::Url& page_url) {
  if (!scan.base_href) return page_url;
  const std::string text = attribute_text(*scan.base_href, document, encoding);
  // A relative base is resolved against the page: "img/" on a page at /a/b.html makes the base
  // /a/img/.
  auto base = core::Url::parse(text, page_url);
  return base ? std::move(*base) : page_url;
}

std::string escape_for_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Percent-encodes characters that could end or break a CSS url(), quoted or not: a space becomes
// %20 and "(" becomes %28. A percent sign already in the text is left alone, so existing escapes
// are not encoded twice.
std::string escape_for_css(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '"' || c == '\'' || c == '(' || c == ')' || c == '\\' || c == '\t' ||
        c == '\n') {
      out += '%';
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// Replaces the bytes from start up to but not including end, counted in the original document. An
// empty text deletes them.
struct Edit {
  std::uint64_t start;
  std::uint64_t end;
  std::string text;
};

// Sorting lets the document be copied in one forward pass. Of edits with the same range the first
// one added wins, since the sort is stable. Where ranges overlap the earlier start wins: after 5
// to 10, an edit of 8 to 12 is dropped because 8 is less than 10.
std::string apply_edits(std::string_view document, std::vector<Edit>& edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::string out;
  out.reserve(document.size());
  std::uint64_t position = 0;
  const Edit* previous = nullptr;
  for (const Edit& edit : edits) {
    // The overlap test alone would miss a repeated edit of zero length, since its start equals
    // position, and its text would go in twice.
    if (previous && previous->start == edit.start && previous->end == edit.end) continue;
    previous = &edit;
    if (edit.start < position) continue;  // overlaps an edit already applied
    out.append(document.substr(position, edit.start - position));
    out += edit.text;
    position = edit.end;
  }
  out.append(document.substr(position));
  return out;
}

}  // namespace

FileKind detect_file_kind(const std::optional<std::string_view>& content_type,
                          std::string_view name) {
  // A stated type decides, even against the name: "text/plain" on a .html name is other. Only an
  // empty type or a generic binary one falls through to the extension.
  if (content_type) {
    const std::string media = core::text::ascii_lower(
        core::text::trim_white_space(content_type->substr(0, content_type->find(';'))));
    if (media == "text/html" || media == "application/xhtml+xml") return FileKind::html;
    if (media == "text/css") return FileKind::css;
    if (media != "application/octet-stream" && media != "binary/octet-stream" && !media.empty()) {
      return FileKind::other;
    }
  }
  std::string lowered = core::text::ascii_lower(name);
  // Cuts a query off the name, so "a.css?v=2" ends in ".css". Without a "?" find returns npos and
  // min keeps the whole length.
  lowered.resize(std::min(lowered.size(), lowered.find('?')));
  if (lowered.ends_with(".html") || lowered.ends_with(".htm") || lowered.ends_with(".xhtml")) {
    return FileKind::html;
  }
  if (lowered.ends_with(".css")) return FileKind::css;
  return FileKind::other;
}

core::Url canonical_url(const core::Url& url) {
  auto normal = core::normalize_parsed_url(url);
  return normal ? std::move(*normal) : url;
}

// The key under which relative_link looks up both local copies and redirects. It has no fragment,
// so links to different places in one page share a key.
std::string url_key(const core::Url& url) {
  // Every link of every page is keyed: the copy is made only for a URL
  // whose form changes.
  if (core::is_normal_but_fragment(url)) return std::string(url.href_without_fragment());
  return std::string(canonical_url(url).href_without_fragment());
}

std::optional<core::Url> resolve_link(std::string_view text, const core::Url& base) {
  const std::string_view trimmed = core::text::trim_white_space(text);
  if (trimmed.empty() || trimmed.front() == '#') return std::nullopt;
  // Twelve characters are enough for the longest scheme in the list, "javascript:", which has
  // eleven.
  const std::string lowered = core::text::ascii_lower(trimmed.substr(0, 12));
  for (std::string_view scheme :
       {"javascript:", "mailto:", "data:", "tel:", "about:", "blob:", "sms:", "file:"}) {
    if (lowered.starts_with(scheme)) return std::nullopt;
  }
  auto parsed = core::Url::parse(trimmed, base);
  if (!parsed || !is_http(*parsed)) return std::nullopt;
  return std::move(*parsed);
}

bool is_relative_link_text(std::string_view text) {
  const std::string_view trimmed = core::text::trim_white_space(text);
  // A text such as "//host/x" takes its scheme from the page and does not parse without a base, so
  // it must be told apart before the parse below.
  if (trimmed.starts_with("//")) return false;
  return !core::Url::parse(trimmed).ok();
}

ExtractedLinks extract_links(std::string_view document, FileKind kind, const core::Url& page_url,
                             const std::optional<std::string>& charset, const TagFilter& tags,
                             std::optional<core::Encoding> fallback) {
  ExtractedLinks out;
  core::Encoding encoding = choose_encoding(charset, document, kind, fallback);
  // Recorded before the branch below sets encoding to UTF-8, so a UTF-16 document is reported
  // under its own encoding.
  out.charset = std::string(core::encoding_name(encoding));
  // The markup of a UTF-16 document is no ASCII bytes: it is read as its
  // text, as the crawl reads it.
  std::string text;
  if (encoding == core::Encoding::kUtf16Le || encoding == core::Encoding::kUtf16Be) {
    const auto bom = core::sniff_bom(document);
    text = core::decode(document.substr(bom ? bom->length : 0), encoding);
    // document now views text, which is why text is declared outside this block: the scans below
    // still read from it.
    document = text;
    encoding = core::Encoding::kUtf8;
  }
  if (kind == FileKind::css) {
    for (const CssUrlRef& ref : scan_css(document, encoding)) {
      // Read in the sheet's own encoding, as its rules are.
      const std::string text = core::decode(document.substr(ref.start, ref.end - ref.start), encoding);
      // Links in a sheet resolve against the sheet's own URL, and each counts as a requisite.
      if (auto url = resolve_link(text, page_url)) {
        out.links.push_back({std::move(*url), true, is_relative_link_text(text)});
      }
    }
  } else if (kind == FileKind::html) {
    const HtmlScan scan = scan_html(document, tags, encoding);
    const core::Url base = document_base(scan, document, encoding, page_url);
    out.links.reserve(scan.links.size());
    for (const HtmlLinkRef& ref : scan.links) {
      // A query is asked in the document's encoding, as a browser asks it.
      const std::string text =
          core::with_query_in_document_encoding(link_text(ref, document, encoding), encoding);
      if (auto url = resolve_link(text, base)) {
        out.links.push_back({std::move(*url), ref.requisite, is_relative_link_text(text)});
      }
    }
    out.nofollow = scan.nofollow;
  }
  return out;
}

std::optional<LinkConversion> relative_link(std::string_view text, const core::Url& base,
                                            const LinkTargets& targets,
                                            std::string_view from_path) {
  const std::string_view trimmed = core::text::trim_white_space(text);
  const std::optional<core::Url> resolved = resolve_link(trimmed, base);
  if (!resolved) return std::nullopt;
  std::string key = url_key(*resolved);
  const std::string* found = nullptr;
  // The local copy is looked for before the redirect at each step, so a saved page wins over where
  // it once led. The bound also ends a redirect loop: two keys that point at each other stop after
  // 25 lookups.
  for (int lookups = 0; lookups < kMaxLookups; ++lookups) {
    if (auto local = targets.local_paths.find(key); local != targets.local_paths.end()) {
      found = &local->second;
      break;
    }
    const auto redirect = targets.redirects.find(key);
    if (redirect == targets.redirects.end()) break;
    key = redirect->second;
  }
  if (found) {
    LinkConversion conversion{relative_local_path(from_path, *found), true};
    // The key dropped the fragment, so it is put back from the link itself and the local link
    // still leads to the same place in the page.
    if (resolved->has_fragment()) {
      conversion.text += '#';
      conversion.text += resolved->fragment();
    }
    return conversion;
  }
  // A link without a local copy that is already absolute needs no change. A relative one would
  // point into the mirror, where nothing was found, so it becomes the full URL.
  if (trimmed.starts_with("//") || core::Url::parse(trimmed).ok()) return std::nullopt;
  return LinkConversion{std::string(resolved->href()), false};
}

std::optional<std::string> rewrite_links(std::string_view document, FileKind kind,
                                         const core::Url& page_url, std::string_view from_path,
                                         const std::optional<std::string>& charset,
                                         const LinkTargets& targets) {
  if (kind == FileKind::other) return std::nullopt;
  // Edits splice text in single-byte units into the document's own bytes, which would break
  // UTF-16. HTML that starts with either UTF-16 byte order mark is therefore left as it is.
  if (kind == FileKind::html && document.size() >= 2 &&
      ((document[0] == '\xFF' && document[1] == '\xFE') ||
       (document[0] == '\xFE' && document[1] == '\xFF'))) {
    return std::nullopt;
  }
  const core::Encoding encoding = choose_encoding(charset, document, kind);
  std::vector<Edit> edits;
  if (kind == FileKind::css) {
    for (const CssUrlRef& ref : scan_css(document, encoding)) {
      const std::string old_text = core::decode(document.substr(ref.start, ref.end - ref.start), encoding);
      auto conversion = relative_link(old_text, page_url, targets, from_path);
      if (!conversion) continue;
      std::string escaped = escape_for_css(conversion->text);
      if (escaped != old_text) edits.push_back({ref.start, ref.end, std::move(escaped)});
    }
  } else {
    const HtmlScan scan = scan_html(document, TagFilter(), encoding);
    const core::Url base = document_base(scan, document, encoding, page_url);
    for (const HtmlLinkRef& ref : scan.links) {
      // The link text is prepared just as in extract_links, so a link gets the same key here as
      // when it was found.
      auto conversion = relative_link(
          core::with_query_in_document_encoding(link_text(ref, document, encoding), encoding), base, targets,
          from_path);
      if (!conversion) continue;
      // A local copy may itself have had its links rewritten, and an integrity hash of the
      // original bytes would then make a browser refuse it. Links that still lead to the web keep
      // both attributes.
      if (conversion->local) {
        if (ref.integrity_attr) {
          edits.push_back({ref.integrity_attr->start, ref.integrity_attr->end, {}});
        }
        if (ref.crossorigin_attr) {
          edits.push_back({ref.crossorigin_attr->start, ref.crossorigin_attr->end, {}});
        }
      }
      std::string new_text =
          ref.in_attribute ? escape_for_attribute(conversion->text) : std::move(conversion->text);
      const std::string_view old_bytes =
          document.substr(ref.value.start, ref.value.end - ref.value.start);
      // Compared with the bytes as written, escapes included, so a link already in its final form
      // adds no edit.
      if (new_text != utf8_text(old_bytes)) {
        edits.push_back({ref.value.start, ref.value.end, std::move(new_text)});
      }
    }
    // The new relative paths are counted from the saved file, so a base left in place would send
    // them elsewhere. An href that is already empty adds no edit.
    if (scan.base_href && !scan.base_href->empty()) {
      edits.push_back({scan.base_href->start, scan.base_href->end, {}});
    }
  }
  // nullopt tells the caller that the document needs no change, as distinct from a rewritten text.
  if (edits.empty()) return std::nullopt;
  return apply_edits(document, edits);
}


}  // namespace quarnel::mirror
