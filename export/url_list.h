// URL list files for list-mode crawls that the user picks: plain text lines,
// CSV and TSV tables, spreadsheets and XML sitemaps or sitemap indexes,
// plain or gzip-compressed, chosen by the file's extension. The result holds
// each URL once, in file order (the first occurrence wins). Entries of text
// and table files are normalised absolute http(s) URLs; sitemap entries are
// their <loc> texts as read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/result.h"

namespace quarnel::exporting {

// Reads the whole file (a spreadsheet through its reader); never touches the
// network. A file in which nothing qualifies gives an empty list.
core::Result<std::vector<std::string>, core::CoreError> read_url_list(const std::string& path);

// One candidate as a normalised absolute URL, or none. Strict mode takes
// only texts that begin with http:// or https://; lenient mode also reads a
// host name with an optional path ("example.com/a") as https.
std::optional<std::string> normalise_list_url(std::string_view candidate, bool lenient);

// The <loc> texts of an XML sitemap or sitemap index (gzip-compressed or
// not), in document order, once each. Character references and the five
// predefined entities are decoded; no DTD is read. Errors are Parse errors
// with the messages below.
core::Result<std::vector<std::string>, core::CoreError> sitemap_locs(std::string_view bytes);

inline constexpr std::string_view kEmptyDocument = "empty document";
inline constexpr std::string_view kUnclosedElements = "unclosed elements";
std::string not_a_sitemap_message(std::string_view root);       // "not a sitemap: root element <{}>"
std::string entry_without_loc_message(std::string_view entry);  // "<{}> without <loc>"
std::string unknown_entity_message(std::string_view name);      // "unknown entity &{};"

}  // namespace quarnel::exporting
