// URL list files for list crawls, the one reader of every path that loads
// one (the console's `crawl --list`, MCP `list_file`, the window's list
// screen): plain text lines, comma- or tab-separated text, spreadsheet
// workbooks and XML sitemaps, chosen by the file's extension; any of them
// but a workbook may be gzip-packed, told by its bytes. A name ending in
// ".gz" is read as the name under it says ("urls.csv.gz" as CSV), or, when
// that names no format ("urls.txt.gz", "list.gz"), by what it unpacks to: an
// XML document as a sitemap, anything else as text lines. Whatever the format,
// only absolute http and https URLs are kept, once each, in file order. The
// text must be UTF-8: a list in another encoding is refused, never crawled
// with its letters replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/core_error.h"
#include "core/result.h"

namespace quarnel::crawler {

// A line of a plain-text list holds one URL: 64 KiB is far beyond any URL a
// server accepts, and a longer line fails the read, its message quoting
// only the line's first 64 bytes. Plain text is read a block at a time, so
// the reader holds at most one such line besides the URLs it keeps.
inline constexpr std::size_t kMaxListLineBytes = 64 * 1024;
inline constexpr std::size_t kQuotedLineBytes = 64;
// A list file of any format is read up to 512 MiB (some six million URLs),
// and a packed one unpacks to at most as much.
inline constexpr std::uint64_t kMaxListFileBytes = std::uint64_t{512} << 20;

// Reads the whole file; never touches the network. Errors name the file and
// carry the reader's message. `read_from`, when not empty, is where the
// bytes come from (a file opened and checked once, by its descriptor);
// `path` still gives the format and the name in messages. At most
// `max_bytes` are read (and unpacked), however the file grows while read.
core::Result<std::vector<std::string>, core::CoreError> read_url_list(const std::string& path,
                                                                      const std::filesystem::path& read_from = {},
                                                                      std::uint64_t max_bytes = kMaxListFileBytes);

// The candidate rule: trimmed, outer double quotes removed, kept when it starts
// with http:// or https:// (any case) and was not seen before.
void offer_list_url(std::vector<std::string>& list, std::unordered_set<std::string>& seen,
                    std::string_view candidate);
// Whether the candidate rule would keep the text (seen before or not).
bool is_list_url_candidate(std::string_view candidate);

// "{path} is a sitemap index; crawl it with sitemap discovery instead of
// loading it as a URL list".
std::string sitemap_index_refused_message(const std::string& path);
// "{path}: line {n} is not valid UTF-8: save the list as UTF-8 text and load
// it again".
std::string not_utf8_list_message(const std::string& path, std::uint64_t line);

}  // namespace quarnel::crawler
