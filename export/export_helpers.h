// The small vocabulary of exported cells and file names: format extensions,
// table file paths, reason phrases, the status text of a URL, its redirect
// hops and targets, meta refresh targets, URL resolution and paths, header
// lookups, character counts, page file names and sitemap dates. Pure
// functions of their arguments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/export_options/export_spec.h"
#include "core/export_options/sitemap_options.h"
#include "core/records/page_record.h"
#include "core/result.h"
#include "core/text/fnv1a.h"

namespace quarnel::exporting {

using core::Format;

// "csv", "xlsx", "json", "ndjson", "xml".
std::string_view format_extension(Format format);

// ASCII letters lower-cased and digits kept, every run of anything else one
// "_", none at either end; "export" when nothing is left.
std::string file_slug(std::string_view name);
// folder / (file_slug(table_name) + "." + extension).
std::filesystem::path export_file_path(const std::filesystem::path& folder,
                                       std::string_view table_name, Format format);

// The phrase of the 28 codes listed; empty for every other code and 0.
std::string_view http_status_reason(std::uint16_t code);

// The status of the first redirect hop when there is one and it is not 0,
// else the fetch status: the code a URL shows in every export.
std::uint16_t shown_status(const core::PageRecord& record);

// "Blocked by robots.txt" for a blocked URL; else the shown code's phrase
// (the server's own text when the code has none and is the fetch status);
// for code 0 the fetch error's text, "No Response" without one.
std::string row_status_text(const core::PageRecord& record);

// The redirect chain, or for a 3xx answer without one, one hop from the URL
// to its first Location header.
std::vector<core::RedirectHop> page_redirect_hops(const core::PageRecord& record);
// The first hop's location resolved against its URL (the raw location when
// that fails).
std::optional<std::string> redirect_target(const core::PageRecord& record);
// The url= part of the page's meta refresh, resolved against the page; none
// when it names the page itself.
std::optional<std::string> meta_refresh_target(const core::PageRecord& record);

// `reference` (trimmed) against `base`, or on its own when the base or the
// relative parse fails; none for an empty reference or when every parse fails.
std::optional<std::string> resolve_url(std::string_view base, std::string_view reference);
// The parsed URL's path without query and fragment; empty when it does not parse.
std::string url_path(std::string_view url);

// The first response header of that name, ASCII letter case ignored.
std::optional<std::string> lookup_header(const core::PageRecord& record, std::string_view name);

// Unicode scalar values of UTF-8 text (bytes that are not continuation bytes).
std::size_t char_count(std::string_view text);

// The URL without its leading schemes, reduced to letters, digits, "-", "."
// and "_" and at most 100 characters ("page" when empty), "-", the low 32
// bits of the URL's FNV-1a hash in 8 hex digits, ".", the extension.
std::string page_file_name(std::string_view url, std::string_view extension);

// The page's sitemap lastmod by the request's rule: none, a date (or date
// and time) text, or the Config error for a custom value that is not a date.
core::Result<std::optional<std::string>, core::CoreError> sitemap_lastmod(
    const core::PageRecord& record, const core::SitemapOptions& options);

// 64-bit FNV-1a with the standard offset basis and prime (the project's one).
inline std::uint64_t fnv1a64(std::string_view bytes) { return core::text::fnv1a_64(bytes); }

}  // namespace quarnel::exporting
