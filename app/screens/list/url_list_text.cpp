/*
 * Both readings of a text, as a sitemap and line by line, cut it into string views and hand each
 * candidate to one shared filter, which alone decides whether it is skipped, counted as ignored or
 * kept. The result and the set of seen addresses live for one parse, so nothing carries over
 * between calls. The separator splitter is a path of its own: it has no filter and keeps repeats.
 */
#include "app/screens/list/url_list_text.h"

#include <unordered_set>

#include "core/text/unicode.h"

namespace quarnel::app::screens {
namespace {

void add_entry(std::string_view entry, ParsedUrlList& out, std::unordered_set<std::string>& seen) {
  if (entry.empty() || entry.front() == '#') return;
  if (!entry.starts_with("http://") && !entry.starts_with("https://")) {
    ++out.ignored;
    return;
  }
  std::string url(entry);
  // The set stores its own copy, which leaves `url` free to be moved into the list below.
  if (!seen.insert(url).second) return;
  out.urls.push_back(std::move(url));
}

}  // namespace

ParsedUrlList parse_url_list(std::string_view text) {
  ParsedUrlList out;
  std::unordered_set<std::string> seen;
  constexpr std::string_view kOpen = "<loc>";
  constexpr std::string_view kClose = "</loc>";
  if (text.find(kOpen) != std::string_view::npos) {
    std::size_t at = text.find(kOpen);
    while (at != std::string_view::npos) {
      const std::size_t start = at + kOpen.size();
      // The piece ends at the next opening tag at the latest, so an entry without a closing tag
      // cannot swallow the one after it.
      const std::size_t next = text.find(kOpen, start);
      std::string_view piece = text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
      if (const std::size_t close = piece.find(kClose); close != std::string_view::npos) piece = piece.substr(0, close);
      add_entry(core::text::trim_white_space(piece), out, seen);
      at = next;
    }
    return out;
  }
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // Without a further line feed `at` jumps to the end, so a last line with no line end is still
    // read, once, and the loop then stops.
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, line.find_first_of("\t,;"));
    line = core::text::trim_white_space(line);
    while (!line.empty() && line.front() == '"') line.remove_prefix(1);
    while (!line.empty() && line.back() == '"') line.remove_suffix(1);
    add_entry(line, out, seen);
  }
  return out;
}

std::vector<std::string> split_at(std::string_view text, std::string_view separators) {
  std::vector<std::string> items;
  std::size_t at = 0;
  // The `<=` admits a start right at the end of the text, as after a final separator or for empty
  // text; that piece is empty, is dropped, and the missing separator ends the loop.
  while (at <= text.size()) {
    const std::size_t end = text.find_first_of(separators, at);
    const std::string_view piece =
        core::text::trim_white_space(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (!piece.empty()) items.emplace_back(piece);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return items;
}

std::vector<std::string> split_items(std::string_view text) { return split_at(text, ";\n"); }

}  // namespace quarnel::app::screens
