#include "crawler/url_list.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "core/encoding/utf8.h"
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

core::CoreError too_large(const std::string& path) {
  return core::CoreError::parse(path + " is larger than " + std::to_string(kMaxListFileBytes) + " bytes");
}

core::Result<std::string, core::CoreError> read_file(const std::string& path, const std::string& source) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return core::fail(cannot_read(path));
  std::string bytes;
  std::array<char, 64 * 1024> block;
  while (in) {
    in.read(block.data(), block.size());
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n > kMaxListFileBytes - bytes.size()) return core::fail(too_large(path));
    bytes.append(block.data(), n);
  }
  if (in.bad()) return core::fail(core::CoreError::io("cannot read " + path));
  return bytes;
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

// A plain-text list, a block at a time: a line is decoded and offered as
// soon as it ends, and none may grow past kMaxListLineBytes.
core::Result<void, core::CoreError> read_text_list(const std::string& path, const std::string& source,
                                                   std::vector<std::string>& list,
                                                   std::unordered_set<std::string>& seen) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return core::fail(cannot_read(path));
  std::string line;
  std::string decoded;
  std::uint64_t number = 1;
  std::uint64_t total = 0;
  const auto too_long = [&] {
    return core::CoreError::parse(path + ": line " + std::to_string(number) + " is longer than " +
                                  std::to_string(kMaxListLineBytes) + " bytes: " +
                                  core::text::quoted_prefix(line, kQuotedLineBytes));
  };
  const auto offer_line = [&] {
    decoded.clear();
    core::append_utf8_with_replacement(line, decoded);
    read_text_lines(decoded, list, seen);
    line.clear();
    ++number;
  };
  std::array<char, 64 * 1024> block;
  while (in) {
    in.read(block.data(), block.size());
    const auto n = static_cast<std::size_t>(in.gcount());
    total += n;
    if (total > kMaxListFileBytes) return core::fail(too_large(path));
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
      rest.remove_prefix(end + 1);
    }
  }
  if (in.bad()) return core::fail(core::CoreError::io("cannot read " + path));
  if (!line.empty()) offer_line();
  return {};
}

}  // namespace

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

core::Result<std::vector<std::string>, core::CoreError> read_url_list(const std::string& path,
                                                                      const std::filesystem::path& read_from) {
  const std::string ext = extension_of(path);
  const std::string source = read_from.empty() ? path : read_from.string();
  ListFormat format = ListFormat::text;
  if (ext == "xlsx" || ext == "xlsm" || ext == "xlsb" || ext == "xls" || ext == "ods") {
    format = ListFormat::workbook;
  } else if (ext == "csv") {
    format = ListFormat::csv;
  } else if (ext == "tsv") {
    format = ListFormat::tsv;
  } else if (ext == "xml" || ext == "gz") {
    format = ListFormat::sitemap;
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
    // The readers open the file themselves; check it exists for a plain io error.
    std::ifstream probe(source, std::ios::binary);
    if (!probe) {
      return core::fail(core::CoreError::io("cannot read " + path + ": " + std::strerror(errno),
                                            std::error_code(errno, std::generic_category())));
    }
    auto read = read_workbook_text_cells(source, kind, offer);
    if (!read) return core::fail(core::CoreError::parse(std::move(read).error()));
    if (oversized) return core::fail(std::move(*oversized));
    return list;
  }

  if (format == ListFormat::text) {
    if (auto read = read_text_list(path, source, list, seen); !read) return core::fail(std::move(read).error());
    return list;
  }

  auto bytes = read_file(path, source);
  if (!bytes) return core::fail(std::move(bytes).error());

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
    case ListFormat::tsv: {
      std::string text;
      core::append_utf8_with_replacement(*bytes, text);
      for_each_delimited_field(text, format == ListFormat::csv ? ',' : '\t', offer);
      break;
    }
    default:
      break;
  }
  if (oversized) return core::fail(std::move(*oversized));
  return list;
}

}  // namespace quarnel::crawler
