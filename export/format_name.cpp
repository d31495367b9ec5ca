#include "export/format_name.h"

#include <algorithm>
#include <string>

#include "core/text/ascii.h"
#include "export/export_helpers.h"

namespace quarnel::exporting {

std::optional<core::Format> parse_export_format(std::string_view name) {
  const std::string lower = core::text::ascii_lower(name);
  if (lower == "csv") return core::Format::csv;
  if (lower == "xlsx") return core::Format::xlsx;
  if (lower == "json") return core::Format::json;
  if (lower == "jsonl" || lower == "ndjson") return core::Format::ndjson;
  if (lower == "xml") return core::Format::xml;
  return std::nullopt;
}

core::Format export_format_of_path(const std::filesystem::path& path) {
  return format_from_extension(path).value_or(core::Format::csv);
}

std::string file_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return {};
  return name.substr(dot + 1);
}

std::optional<core::Format> format_from_extension(const std::filesystem::path& path) {
  const std::string extension = file_extension(path);
  if (extension.empty()) return std::nullopt;
  return parse_export_format(extension);
}

bool names_another_format(const std::filesystem::path& path) {
  // Formats a table could be asked in that no export writes.
  // A compressed name (t.csv.gz) too: the exports write no compressed table.
  static constexpr std::string_view kOthers[] = {"tsv",  "tab", "xls", "xlsm",    "xlsb", "ods", "numbers",
                                                 "html", "htm", "md",  "pdf",     "yaml", "yml", "parquet",
                                                 "gz",   "gzip", "tgz", "zst",    "zstd", "br",  "bz2",
                                                 "xz",   "lz4", "zip", "7z"};
  const std::string extension = core::text::ascii_lower(file_extension(path));
  return std::find(std::begin(kOthers), std::end(kOthers), extension) != std::end(kOthers);
}

core::Result<core::Format, std::string> out_file_format(const std::filesystem::path& path, const OutFormats& formats,
                                                        std::optional<core::Format> asked) {
  const std::optional<core::Format> named = format_from_extension(path);
  const std::string name = path.filename().string();
  const bool other = !named && names_another_format(path);
  if (asked) {
    if ((named && *named != *asked) || other) {
      return core::fail(std::string(formats.command) + " cannot write " + std::string(format_extension(*asked)) +
                        " to '" + name + "': its name says ." + file_extension(path) + "; name it ." +
                        std::string(format_extension(*asked)) + " or leave the format out");
    }
    return *asked;
  }
  if (!named && !other) return formats.otherwise;
  if (named && std::find(formats.offered.begin(), formats.offered.end(), *named) != formats.offered.end()) {
    return *named;
  }
  std::string offered;
  for (std::size_t i = 0; i < formats.offered.size(); ++i) {
    offered += i == 0 ? "" : i + 1 == formats.offered.size() ? " or " : ", ";
    offered += "." + std::string(format_extension(formats.offered[i]));
  }
  return core::fail(std::string(formats.command) + " cannot write '" + name + "': its --out file is " + offered +
                    " (a name without one of these is written as " +
                    std::string(format_extension(formats.otherwise)) + ")");
}

}  // namespace quarnel::exporting
