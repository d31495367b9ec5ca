#include "crawler/url_list.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include <sys/stat.h>

#include "core/compress/gzip_reader.h"
#include "core/encoding/utf8.h"
#include "core/fs/opened_file.h"
#include "core/text/ascii.h"
#include "core/text/quoted.h"
#include "core/text/unicode.h"
#include "crawler/delimited_text.h"
#include "crawler/sitemap.h"
#include "crawler/workbook.h"

namespace quarnel::crawler {

namespace {

enum class ListFormat { text, csv, tsv, workbook, sitemap };

std::string extension_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return core::text::ascii_lower(name.substr(dot + 1));
}

core::CoreError cannot_read(const std::string& path) {
  return core::CoreError::io("cannot read " + path + ": " + std::strerror(errno),
                             std::error_code(errno, std::generic_category()));
}

core::CoreError too_large(const std::string& path, std::uint64_t cap) {
  return core::CoreError::parse(path + " is larger than " + std::to_string(cap) + " bytes");
}

// The rest of an opened file after its first bytes, `bytes`; the file is
// opened once, so a pipe gives every byte once.
core::Result<std::string, core::CoreError> read_rest(const std::string& path, std::istream& in, std::string bytes,
                                                     std::uint64_t cap) {
  std::array<char, 64 * 1024> block;
  while (in) {
    in.read(block.data(), block.size());
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n > cap - bytes.size()) return core::fail(too_large(path, cap));
    bytes.append(block.data(), n);
  }
  if (in.bad()) return core::fail(core::CoreError::io("cannot read " + path));
  return bytes;
}

core::CoreError not_utf8(const std::string& path, std::uint64_t line) {
  return core::CoreError::parse(not_utf8_list_message(path, line));
}

// The first line (from 1) that is not UTF-8; a line feed never stands
// inside a UTF-8 sequence, so the lines can be looked at one by one.
std::optional<std::uint64_t> first_line_not_utf8(std::string_view text) {
  std::uint64_t number = 1;
  while (true) {
    const std::size_t end = text.find('\n');
    if (!core::is_valid_utf8(text.substr(0, end))) return number;
    if (end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(end + 1);
    ++number;
  }
}

// The first bytes of an opened file: enough to tell gzip.
std::string first_bytes(std::istream& in) {
  std::string head(3, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

// The unpacked bytes of a gzip list: held to the list's cap, past which the
// read fails as a plain list past it does.
core::Result<std::string, core::CoreError> unpack(const std::string& path, std::string_view bytes,
                                                  std::uint64_t cap) {
  auto unpacked = core::compress::gunzip(bytes, cap);
  if (!unpacked) return core::fail(core::CoreError::parse(path + ": gzip: " + unpacked.error()));
  if (unpacked->cut) {
    return core::fail(core::CoreError::parse(path + " unpacks to more than " + std::to_string(cap) +
                                             " bytes"));
  }
  return std::move(unpacked->bytes);
}

void read_text_lines(std::string_view text, std::vector<std::string>& list,
                     std::unordered_set<std::string>& seen) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                             : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Trim the start only; the end is the candidate rule's business.
    std::string_view trimmed = core::text::trim_white_space(line);
    if (!trimmed.empty()) line = line.substr(static_cast<std::size_t>(trimmed.data() - line.data()));
    else line = {};
    while (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!line.empty() && line.front() != '#') offer_list_url(list, seen, line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

// A plain-text list, a block at a time: a line is checked as UTF-8 and
// offered as soon as it ends, and none may grow past kMaxListLineBytes.
core::Result<void, core::CoreError> read_text_list(const std::string& path, std::istream& in, std::string_view first,
                                                   std::uint64_t cap, std::vector<std::string>& list,
                                                   std::unordered_set<std::string>& seen) {
  std::string line;
  std::uint64_t number = 1;
  std::uint64_t total = 0;
  const auto too_long = [&] {
    return core::CoreError::parse(path + ": line " + std::to_string(number) + " is longer than " +
                                  std::to_string(kMaxListLineBytes) + " bytes: " +
                                  core::text::quoted_prefix(line, kQuotedLineBytes));
  };
  std::optional<core::CoreError> refused;
  const auto offer_line = [&] {
    if (!core::is_valid_utf8(line)) {
      refused = not_utf8(path, number);
      return;
    }
    read_text_lines(line, list, seen);
    line.clear();
    ++number;
  };
  std::array<char, 64 * 1024> block;
  std::string_view given = first;
  while (!given.empty() || in) {
    std::size_t n = 0;
    if (!given.empty()) {
      n = given.size();
      std::copy(given.begin(), given.end(), block.begin());
      given = {};
    } else {
      in.read(block.data(), block.size());
      n = static_cast<std::size_t>(in.gcount());
    }
    total += n;
    if (total > cap) return core::fail(too_large(path, cap));
    std::string_view rest(block.data(), n);
    for (;;) {
      const std::size_t end = rest.find('\n');
      const std::string_view piece = rest.substr(0, end);
      if (piece.size() > kMaxListLineBytes - line.size()) {
        line.append(piece.substr(0, kMaxListLineBytes + 1 - line.size()));
        return core::fail(too_long());
      }
      line.append(piece);
      if (end == std::string_view::npos) break;
      offer_line();
      if (refused) return core::fail(std::move(*refused));
      rest.remove_prefix(end + 1);
    }
  }
  if (in.bad()) return core::fail(core::CoreError::io("cannot read " + path));
  if (!line.empty()) offer_line();
  if (refused) return core::fail(std::move(*refused));
  return {};
}

}  // namespace

std::string not_utf8_list_message(const std::string& path, std::uint64_t line) {
  return path + ": line " + std::to_string(line) +
         " is not valid UTF-8: save the list as UTF-8 text and load it again";
}

std::string sitemap_index_refused_message(const std::string& path) {
  return path + " is a sitemap index; crawl it with sitemap discovery instead of loading it as a URL list";
}

namespace {

// The candidate trimmed and without its outer quotes, when it is an http(s)
// URL.
std::optional<std::string_view> list_url_of(std::string_view candidate) {
  std::string_view s = core::text::trim_white_space(candidate);
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  s = core::text::trim_white_space(s);
  std::string prefix = core::text::ascii_lower(s.substr(0, 8));
  if (prefix.rfind("http://", 0) != 0 && prefix.rfind("https://", 0) != 0) return std::nullopt;
  return s;
}

}  // namespace

bool is_list_url_candidate(std::string_view candidate) {
  return list_url_of(candidate).has_value();
}

void offer_list_url(std::vector<std::string>& list, std::unordered_set<std::string>& seen,
                    std::string_view candidate) {
  const std::optional<std::string_view> s = list_url_of(candidate);
  if (!s) return;
  std::string url(*s);
  if (!seen.insert(url).second) return;
  list.push_back(std::move(url));
}

namespace {

ListFormat format_of_extension(const std::string& ext) {
  if (ext == "xlsx" || ext == "xlsm" || ext == "xlsb" || ext == "xls" || ext == "ods") return ListFormat::workbook;
  if (ext == "csv") return ListFormat::csv;
  if (ext == "tsv") return ListFormat::tsv;
  if (ext == "xml") return ListFormat::sitemap;
  return ListFormat::text;
}

// An XML document opens with "<" (after a byte-order mark and white space);
// a line of a text list never does.
bool looks_like_xml(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '<';
}

}  // namespace

core::Result<std::vector<std::string>, core::CoreError> read_url_list(const std::string& path,
                                                                      const std::filesystem::path& read_from,
                                                                      std::uint64_t max_bytes) {
  const std::string ext = extension_of(path);
  const std::string source = read_from.empty() ? path : read_from.string();
  ListFormat format = format_of_extension(ext);
  // "urls.txt.gz" is a packed text list, "sitemap.xml.gz" a packed sitemap:
  // the name under ".gz" tells the format when it names one, else the
  // unpacked content does.
  bool by_content = false;
  if (ext == "gz") {
    format = format_of_extension(extension_of(path.substr(0, path.size() - 3)));
    if (format == ListFormat::workbook) {
      return core::fail(core::CoreError::parse(path + " is a packed workbook: unpack it and load the workbook"));
    }
    by_content = format == ListFormat::text;
  }

  std::vector<std::string> list;
  std::unordered_set<std::string> seen;
  // The text list's line cap holds for a URL of every other format too: a
  // cell or <loc> past it fails the read, quoted as a long line is.
  std::optional<core::CoreError> oversized;
  auto offer = [&](std::string_view candidate) {
    if (oversized) return;
    if (candidate.size() > kMaxListLineBytes && is_list_url_candidate(candidate)) {
      oversized = core::CoreError::parse(path + ": a URL is longer than " + std::to_string(kMaxListLineBytes) +
                                         " bytes: " + core::text::quoted_prefix(candidate, kQuotedLineBytes));
      return;
    }
    offer_list_url(list, seen, candidate);
  };

  if (format == ListFormat::workbook) {
    WorkbookFormat kind = ext == "xlsb"  ? WorkbookFormat::xlsb
                          : ext == "xls" ? WorkbookFormat::xls
                          : ext == "ods" ? WorkbookFormat::ods
                                         : WorkbookFormat::xlsx;
    // A workbook is read whole, so its size is checked first, on the file
    // opened here; the readers then read that one file by its descriptor.
    auto opened = core::fs::open_for_reading(source);
    if (!opened) {
      return core::fail(
          core::CoreError::io("cannot read " + path + ": " + opened.error().message(), opened.error()));
    }
    const auto past_cap = [&] {
      struct stat now {};
      return ::fstat(opened->fd.get(), &now) == 0 && static_cast<std::uint64_t>(now.st_size) > max_bytes;
    };
    if (past_cap()) return core::fail(too_large(path, max_bytes));
    const std::string read_path = opened->read_path().string();
    auto read = read_workbook_text_cells(read_path, kind, offer);
    if (!read) return core::fail(core::CoreError::parse(workbook_error_named(std::move(read).error(), read_path, source)));
    // One that grew past the cap while read is refused too.
    if (past_cap()) return core::fail(too_large(path, max_bytes));
    if (oversized) return core::fail(std::move(*oversized));
    return list;
  }

  // Opened once (a pipe gives its bytes once), and gzip told by the bytes,
  // whatever the name: "urls.txt" may be packed.
  std::ifstream in(source, std::ios::binary);
  if (!in) return core::fail(cannot_read(path));
  const std::string head = first_bytes(in);
  const bool packed = core::compress::starts_as_gzip(head);
  if (format == ListFormat::text && !packed && !by_content) {
    if (auto read = read_text_list(path, in, head, max_bytes, list, seen); !read) {
      return core::fail(std::move(read).error());
    }
    return list;
  }

  auto bytes = read_rest(path, in, head, max_bytes);
  if (!bytes) return core::fail(std::move(bytes).error());
  if (packed) {
    auto unpacked = unpack(path, *bytes, max_bytes);
    if (!unpacked) return core::fail(std::move(unpacked).error());
    *bytes = std::move(*unpacked);
  }
  // Replacing the bytes would crawl URLs that no page links to; a list in
  // another encoding is refused as imports refuse it.
  if (auto line = first_line_not_utf8(*bytes)) return core::fail(not_utf8(path, *line));
  if (by_content && looks_like_xml(*bytes)) format = ListFormat::sitemap;

  switch (format) {
    case ListFormat::sitemap: {
      auto doc = parse_sitemap_xml(*bytes);
      if (!doc) return core::fail(core::CoreError::parse(path + ": " + doc.error()));
      if (doc->kind == SitemapKind::sitemapindex) {
        return core::fail(core::CoreError::other(sitemap_index_refused_message(path)));
      }
      for (const SitemapEntry& entry : doc->entries) offer(entry.loc);
      break;
    }
    case ListFormat::csv:
    case ListFormat::tsv:
      for_each_delimited_field(*bytes, format == ListFormat::csv ? ',' : '\t', offer);
      break;
    case ListFormat::text: {
      // A packed plain list, unpacked above, line by line as a plain one.
      std::size_t start = 0;
      std::uint64_t number = 1;
      const std::string_view text = *bytes;
      while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (line.size() > kMaxListLineBytes) {
          return core::fail(core::CoreError::parse(path + ": line " + std::to_string(number) + " is longer than " +
                                                   std::to_string(kMaxListLineBytes) + " bytes: " +
                                                   core::text::quoted_prefix(line, kQuotedLineBytes)));
        }
        read_text_lines(line, list, seen);
        if (end == std::string_view::npos) break;
        start = end + 1;
        ++number;
      }
      break;
    }
    default:
      break;
  }
  if (oversized) return core::fail(std::move(*oversized));
  return list;
}

}  // namespace quarnel::crawler
