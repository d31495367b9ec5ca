// URL-list text as the user pastes or imports it: a plain list, the first
// column of a CSV, TSV or semicolon table, or a sitemap document, turned into
// the addresses to crawl. Pure; any text is valid input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::screens {

struct ParsedUrlList {
  std::vector<std::string> urls;  // first appearance order, each once
  std::uint64_t ignored = 0;      // entries without an http:// or https:// start
  friend bool operator==(const ParsedUrlList&, const ParsedUrlList&) = default;
};

// A text holding "<loc>" anywhere is read as a sitemap (one entry per
// <loc>), else line by line (each line cut at its first tab, comma or
// semicolon, trimmed, outer double quotes removed). Blank and "#" entries
// are skipped uncounted, repeats dropped uncounted.
ParsedUrlList parse_url_list(std::string_view text);

// `text` split at every one of `separators`, each piece trimmed of white
// space, empty pieces dropped, the rest kept in order.
std::vector<std::string> split_at(std::string_view text, std::string_view separators);
// The pieces between semicolons and line feeds: the list fields of the forms.
std::vector<std::string> split_items(std::string_view text);

}  // namespace quarnel::app::screens
