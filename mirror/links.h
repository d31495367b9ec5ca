// The mirror's rules for the content of saved files: which kind a file is,
// which URLs an HTML or CSS document refers to, and how a saved document is
// rewritten so that its links lead to the local copies. Pure functions over
// bytes: a document they cannot use yields no links and no rewrite, and a
// rewrite changes only the byte ranges of the links it converts (plus the
// integrity and crossorigin attributes of converted resources and the base
// href), copying every other byte whatever the document's encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/url/url.h"
#include "mirror/file_kind.h"
#include "mirror/html.h"

namespace quarnel::mirror {

struct ExtractedLink {
  core::Url url;  // absolute http(s), with the fragment it was written with
  bool requisite = false;
  bool relative = false;  // written as a relative reference
  friend bool operator==(const ExtractedLink&, const ExtractedLink&) = default;
};

struct ExtractedLinks {
  std::vector<ExtractedLink> links;
  std::string charset;  // the encoding's name, as the registry writes it
  bool nofollow = false;
};

// What the engine knows of downloaded files, keyed by URL key.
struct LinkTargets {
  std::unordered_map<std::string, std::string> local_paths;  // key -> local path
  std::unordered_map<std::string, std::string> redirects;    // key -> target URL text
};

struct LinkConversion {
  std::string text;
  bool local = false;  // a path to a saved file; else an absolute URL
  friend bool operator==(const LinkConversion&, const LinkConversion&) = default;
};

// By the Content-Type's media type, else (none, octet-stream, empty) by the
// name's ending: .html .htm .xhtml -> html, .css -> css.
FileKind detect_file_kind(const std::optional<std::string_view>& content_type,
                          std::string_view name);

// The URL in the one form the crawl gives every URL (core/url/normalize.h):
// escapes in one spelling, no empty query, no trailing dots on the host, no
// fragment; the URL itself when that form cannot be made. ~t.html,
// %7Et.html and %7et.html are one page, and so are b.html and b.html?.
core::Url canonical_url(const core::Url& url);

// The key of one page for the seen set, the files and the redirects: the
// serialization of canonical_url.
std::string url_key(const core::Url& url);

// The http(s) URL a link text names against `base`; none for empty and
// fragment-only texts, script, mail, data and similar schemes, and texts
// that do not parse.
std::optional<core::Url> resolve_link(std::string_view text, const core::Url& base);
// Whether the text was written relative: not "//..." and no absolute URL.
bool is_relative_link_text(std::string_view text);

// `fallback`: the encoding of the document that linked a style sheet
// (choose_encoding); `charset` of the result is the one the file was read
// in, which its rewrite is given back.
ExtractedLinks extract_links(std::string_view document, FileKind kind, const core::Url& page_url,
                             const std::optional<std::string>& charset, const TagFilter& tags,
                             std::optional<core::Encoding> fallback = std::nullopt);

std::optional<LinkConversion> relative_link(std::string_view text, const core::Url& base,
                                            const LinkTargets& targets, std::string_view from_path);

// The whole new document, or none when nothing changes (or the kind is
// other, or the page is UTF-16).
std::optional<std::string> rewrite_links(std::string_view document, FileKind kind,
                                         const core::Url& page_url, std::string_view from_path,
                                         const std::optional<std::string>& charset,
                                         const LinkTargets& targets);

}  // namespace quarnel::mirror
