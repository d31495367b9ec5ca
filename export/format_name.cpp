/*
 * Decides the output format from the last extension of a name. The path is reduced to its last
 * part, the extension is cut from that, and its lower-case form is matched against fixed lists.
 * out_file_format then weighs the result against the format asked for and the formats offered,
 * keeping apart an extension that contradicts the contents, such as .tsv, and one that says
 * nothing about them, such as .txt.
 */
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
  // Never refuses: "t.tsv" gives CSV here, while out_file_format turns it down.
  return format_from_extension(path).value_or(core::Format::csv);
}

namespace {

// The name's last part as the system reads it: "t.tar/" and "t.csv.gz/."
// name t.tar and t.csv.gz, whose filename() is empty or ".".
std::string last_name(const std::filesystem::path& path) {
  // Works on the text alone, so the path need not exist. "x.zip/.." becomes "." and "/" has no
  // last name, so neither ends up with an extension.
  std::filesystem::path normal = path.lexically_normal();
  if (normal.filename().empty()) normal = normal.parent_path();
  return normal.filename().string();
}

}  // namespace

std::string file_extension(const std::filesystem::path& path) {
  const std::string name = last_name(path);
  const std::size_t dot = name.rfind('.');
  // Position 0 covers ".gz" and "."; ".tar.gz" still gives gz, as its last dot is at 4. A name
  // ending in a dot, "t.", gives an empty text too, the same as no extension.
  if (dot == std::string::npos || dot == 0 || name == "..") return {};
  return name.substr(dot + 1);
}

std::optional<core::Format> format_from_extension(const std::filesystem::path& path) {
  const std::string extension = file_extension(path);
  if (extension.empty()) return std::nullopt;
  return parse_export_format(extension);
}

namespace {

std::string lower_extension(const std::filesystem::path& path) {
  return core::text::ascii_lower(file_extension(path));
}

}  // namespace

bool names_compressed_file(const std::filesystem::path& path) {
  // Compressors and archives, "Z" (compress) and "z" (pack) alike.
  static constexpr std::string_view kCompressed[] = {"gz",  "gzip", "tgz", "z",    "zst", "zstd", "br",   "bz2",
                                                     "tbz", "tbz2", "xz",  "txz",  "lz",  "lzma", "tlz",  "lz4",
                                                     "lzo", "zip",  "7z",  "tar",  "rar", "cab",  "arj"};
  const std::string extension = lower_extension(path);
  // The comparison is exact, so entries in the list must be lower case.
  return std::find(std::begin(kCompressed), std::end(kCompressed), extension) != std::end(kCompressed);
}

bool names_another_format(const std::filesystem::path& path) {
  // Formats a table could be asked in that no export writes; a compressed
  // name (t.csv.gz) too: the exports write no compressed table.
  static constexpr std::string_view kOthers[] = {"tsv",  "tab", "xls", "xlsm", "xlsb", "ods",    "numbers",
                                                 "html", "htm", "md",  "pdf",  "yaml", "yml",    "parquet"};
  const std::string extension = lower_extension(path);
  return names_compressed_file(path) ||
         std::find(std::begin(kOthers), std::end(kOthers), extension) != std::end(kOthers);
}

std::optional<std::string> out_folder_refusal(const std::filesystem::path& path, std::string_view command,
                                              std::string_view option) {
  if (!names_compressed_file(path)) return std::nullopt;
  // Taken with its letter case kept, so the message quotes what the user typed: "x.TGZ" is
  // reported as .TGZ.
  const std::string extension = file_extension(path);
  return std::string(command) + " writes its files into the folder " + std::string(option) + " names, and '" +
         last_name(path) +
         "' says ." + extension + ": no folder of that name is made; name it without ." + extension;
}

core::Result<core::Format, std::string> out_file_format(const std::filesystem::path& path, const OutFormats& formats,
                                                        std::optional<core::Format> asked) {
  const std::optional<core::Format> named = format_from_extension(path);
  const std::string name = last_name(path);
  // Tested only when no export format was recognised, so at most one of `named` and `other` holds;
  // "t.txt" has neither.
  const bool other = !named && names_another_format(path);
  if (asked) {
    // With csv asked, "t.json" and "t.csv.gz" are refused, while "t.txt" and "t" pass because
    // their names contradict nothing.
    if ((named && *named != *asked) || other) {
      return core::fail(std::string(formats.command) + " cannot write " + std::string(format_extension(*asked)) +
                        " to '" + name + "': its name says ." + file_extension(path) + "; name it ." +
                        std::string(format_extension(*asked)) + " or leave the format out");
    }
    // The offered list plays no part once a format is asked for.
    return *asked;
  }
  if (!named && !other) return formats.otherwise;
  // A recognised format this command does not offer falls through to the same refusal as a foreign
  // one.
  if (named && std::find(formats.offered.begin(), formats.offered.end(), *named) != formats.offered.end()) {
    return *named;
  }
  std::string offered;
  for (std::size_t i = 0; i < formats.offered.size(); ++i) {
    // The i == 0 case comes first so that a single format gets no joiner; two read "a or b", three
    // "a, b or c".
    offered += i == 0 ? "" : i + 1 == formats.offered.size() ? " or " : ", ";
    offered += "." + std::string(format_extension(formats.offered[i]));
  }
  return core::fail(std::string(formats.command) + " cannot write '" + name + "': its --out file is " + offered +
                    " (a name without one of these is written as " +
                    std::string(format_extension(formats.otherwise)) + ")");
}

}  // namespace quarnel::exporting
