/*
 * Turns a file into a list of distinct, normalised URLs in the order they first appear. The
 * extension picks the reader: spreadsheets and delimited text feed their cells to a table rule,
 * XML and gz go to the sitemap reader, and anything else is read line by line. Table cells and
 * text lines pass through normalise_list_url, whose strict form takes only absolute http and https
 * URLs and whose lenient form also takes bare host names. Text that is not a URL is dropped
 * silently, so an error means the file could not be read or decoded.
 */
#include "export/url_list.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "core/encoding/utf8.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url/url.h"
#include "crawler/delimited_text.h"
#include "crawler/sitemap.h"
#include "crawler/workbook.h"

namespace quarnel::exporting {

namespace {

// The part after the name's last "."; none for "..", a name without a dot
// or whose only dot starts it, and an extension that is not UTF-8.
std::string extension_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // Only the last path component counts, so "/a.b/list" has no extension, while "/data/urls.CSV"
  // gives "csv".
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  if (!core::is_valid_utf8(ext)) return {};
  return core::text::ascii_lower(ext);
}

core::CoreError read_error(const std::string& path, int error) {
  const std::error_code code(error, std::generic_category());
  return core::CoreError::io("cannot read " + path + ": " + code.message(), code);
}

core::Result<std::string, core::CoreError> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // errno is read straight after the failed open, before another call can overwrite it.
  if (!in) return core::fail(read_error(path, errno));
  std::ostringstream bytes;
  // An empty file inserts nothing, which sets the fail bit on `bytes` and not on `in`, so it
  // yields an empty string instead of an error.
  bytes << in.rdbuf();
  if (in.bad()) return core::fail(read_error(path, EIO));
  return bytes.str();
}

// White space in the list sense: Unicode White_Space and every control.
bool has_space_or_control(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = core::next_code_point(text, &pos);
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || core::text::is_white_space(c)) {
      return true;
    }
  }
  return false;
}

// `typed_host`: the text was a host name with "https://" put in front; one
// that reads as user credentials ("mailto:a@b.test") was a URL of another
// scheme.
std::optional<std::string> parsed_href(std::string_view text, bool typed_host) {
  auto url = core::Url::parse(text);
  if (!url || !url->has_host() || url->hostname().empty()) return std::nullopt;
  // The dot is checked again on the parsed host, because the caller's check may have found one in
  // the path: "docs/readme.txt" becomes host "docs" and is refused.
  if (typed_host &&
      (url->hostname().find('.') == std::string_view::npos || url->has_credentials())) {
    return std::nullopt;
  }
  return std::string(url->href());
}

// Collects URLs without duplicates, in order of first arrival. offer compares normalised forms, so
// two spellings that parse to the same href count once.
class UrlSet {
 public:
  void add(std::string url) {
    // insert copies the string, which leaves `url` intact to be moved into the list afterwards.
    if (seen_.insert(url).second) urls_.push_back(std::move(url));
  }
  void offer(std::string_view candidate, bool lenient) {
    if (auto url = normalise_list_url(candidate, lenient)) add(std::move(*url));
  }
  bool empty() const { return urls_.empty(); }
  // Empties the list but not seen_, so it is meant as the last call on a set.
  std::vector<std::string> take() { return std::move(urls_); }

 private:
  std::vector<std::string> urls_;
  std::unordered_set<std::string> seen_;
};

// The table rule: every cell that is an absolute URL; failing any, the
// first cell of each row read leniently.
class TableRule {
 public:
  void cell(std::string_view text, bool first_of_row) {
    strict_.offer(text, false);
    // Stored as a string, because the view belongs to the reader's callback. Kept for every row,
    // as only the end of the table shows whether the fallback is needed.
    if (first_of_row) first_cells_.emplace_back(text);
  }
  std::vector<std::string> result() {
    // One absolute URL anywhere switches the fallback off. With rows "url", "shop.test" and
    // "blog.test" there is none, so both hosts are taken and the heading drops out for want of a
    // dot.
    if (!strict_.empty()) return strict_.take();
    UrlSet lenient;
    for (const std::string& text : first_cells_) lenient.offer(text, true);
    return lenient.take();
  }

 private:
  UrlSet strict_;
  std::vector<std::string> first_cells_;
};

std::vector<std::string> read_text_list(std::string_view bytes) {
  std::string text;
  core::append_utf8_with_replacement(bytes, text);
  std::string_view rest = text;
  while (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  UrlSet urls;
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t end = rest.find('\n', start);
    const std::string_view line = core::text::trim_white_space(
        rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // The line is already trimmed, so an indented "# note" is skipped as well.
    if (!line.empty() && line.front() != '#') urls.offer(line, true);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return urls.take();
}

}  // namespace

std::optional<std::string> normalise_list_url(std::string_view candidate, bool lenient) {
  std::string_view s = core::text::trim_white_space(candidate);
  auto is_wrap = [](char c) { return c == '"' || c == '\'' || c == '<' || c == '>'; };
  while (!s.empty() && is_wrap(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_wrap(s.back())) s.remove_suffix(1);
  if (s.empty() || has_space_or_control(s)) return std::nullopt;
  const std::string head = core::text::ascii_lower(s.substr(0, 8));
  if (head.starts_with("http://") || head.starts_with("https://")) return parsed_href(s, false);
  if (!lenient) return std::nullopt;
  if (s.find("://") != std::string_view::npos || s.find('.') == std::string_view::npos ||
      s.front() == '.') {
    return std::nullopt;
  }
  return parsed_href("https://" + std::string(s), true);
}

core::Result<std::vector<std::string>, core::CoreError> read_url_list(const std::string& path) {
  const std::string ext = extension_of(path);
  if (ext == "xls" || ext == "ods" || ext == "xlsx" || ext == "xlsm" || ext == "xlsb") {
    // The spreadsheet readers open the file themselves; a missing file is
    // still an io error.
    if (std::ifstream probe(path, std::ios::binary); !probe) return core::fail(read_error(path, errno));
    const crawler::WorkbookFormat format = ext == "xls"    ? crawler::WorkbookFormat::xls
                                           : ext == "ods"  ? crawler::WorkbookFormat::ods
                                           : ext == "xlsb" ? crawler::WorkbookFormat::xlsb
                                                           : crawler::WorkbookFormat::xlsx;
    TableRule table;
    bool have_row = false;
    std::size_t sheet = 0;
    std::uint64_t row = 0;
    auto read = crawler::read_workbook_cells(path, format, [&](const crawler::PlacedTextCell& c) {
      // A row starts when sheet or row number changes. Both are compared, since a one-row sheet
      // may be followed by another with the same row number, and have_row covers a first cell
      // whose position equals the initial zeros.
      const bool first = !have_row || c.sheet != sheet || c.row != row;
      have_row = true;
      sheet = c.sheet;
      row = c.row;
      table.cell(c.text, first);
    });
    // Cells gathered before the failure are discarded, never returned as a partial list.
    if (!read) return core::fail(core::CoreError::parse(std::move(read).error()));
    return table.result();
  }

  auto bytes = read_file(path);
  if (!bytes) return core::fail(std::move(bytes).error());
  if (ext == "csv" || ext == "tsv") {
    std::string text;
    core::append_utf8_with_replacement(*bytes, text);
    TableRule table;
    crawler::for_each_delimited_record_field(
        text, ext == "csv" ? ',' : '\t',
        [&](std::string_view field, bool first) { table.cell(field, first); });
    return table.result();
  }
  // The bytes are handed over still packed, so a .gz file is always taken as a sitemap, never as a
  // plain list.
  if (ext == "xml" || ext == "gz") return sitemap_locs(*bytes);

  auto unpacked = crawler::maybe_gunzip(*bytes);
  if (!unpacked) return core::fail(core::CoreError::parse(std::move(unpacked).error()));
  return read_text_list(*unpacked);
}

}  // namespace quarnel::exporting
