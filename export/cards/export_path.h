// The file names of the per-page AI files: a page's URL path turned into a
// relative path of cleaned segments (p/x.md for /p/x), and the names made
// unique within one export. A name never climbs out of the output folder:
// no segment is empty, "." or "..", and every character but letters,
// digits, "-", "." and "_" is "_".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quarnel::exporting::cards {

// Name to the number of times it was asked for or handed out.
using ExportNames = std::unordered_map<std::string, std::uint64_t>;

// Appends `text` with every character but Unicode letters and digits, "-",
// "." and "_" replaced by "_".
void sanitize_name_chars(std::string_view text, std::string& out);

// %XX decoded (hex digits of either case), then invalid UTF-8 as U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Cleaned by sanitize_name_chars, "_" trimmed at both ends, at most 80
// characters; a result of "." or ".." is "_".
std::string sanitize_path_segment(std::string_view segment);

// With "md": /p/x gives p/x.md, /p/ p/index.md, / index.md, /a.html
// a.html.md, /caf%C3%A9/a b café/a_b.md. A URL that does not parse counts
// as "/".
std::string url_to_export_path(std::string_view url, std::string_view extension);

// The name itself the first time; then "p/x-1.md", "p/x-2.md", ... skipping
// every name already asked for or handed out, and recording the one handed
// out, so no two requests of one export share a file.
std::string unique_export_name(ExportNames& seen, const std::string& name);

}  // namespace quarnel::exporting::cards
