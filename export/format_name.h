// The export formats by the names users type: "csv", "xlsx", "json",
// "jsonl" or "ndjson", "xml", in any ASCII letter case; and the one decision
// of the format a file named by a caller is written in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

#include "core/export_options/export_spec.h"

namespace quarnel::exporting {

std::optional<core::Format> parse_export_format(std::string_view name);

// The format a file name's extension names (the text after its last dot,
// unless that dot starts the name); CSV for no or an unknown extension.
core::Format export_format_of_path(const std::filesystem::path& path);

// The file name's last extension, unless its only dot leads it; empty
// without one.
std::string file_extension(const std::filesystem::path& path);

// The export format the name's extension names, ASCII case ignored: csv,
// xlsx, json, jsonl and ndjson, xml; none for any other extension and for
// a name without one.
std::optional<core::Format> format_from_extension(const std::filesystem::path& path);

// Whether the name's extension names a format of tables that is none of
// the export formats (.tsv, .xls, .ods, .html, ...), or a compressed file
// (.gz, .zst, .zip, ...): a file under that name would not be what it says.
bool names_another_format(const std::filesystem::path& path);

// Whether the name's extension names a compressed file or an archive (.gz,
// .zst, .Z, .lz, .lzma, .zip, .tar, .rar, ...), in any ASCII letter case.
bool names_compressed_file(const std::filesystem::path& path);

// The refusal of a folder a command writes its files into (`command`'s
// `option`) whose name says it is a compressed file or an archive; none
// for any other name.
std::optional<std::string> out_folder_refusal(const std::filesystem::path& path, std::string_view command,
                                              std::string_view option = "--out");

// What one command writes to a file the caller names: the formats it
// offers, in the order a refusal lists them, and the one it writes for a
// name whose extension names no format (a.txt, a name without extension).
struct OutFormats {
  std::string_view command;
  std::vector<core::Format> offered;
  core::Format otherwise;
};

// The format a caller's file is written in: `asked` (a --format given)
// when there is one, else the one the name's extension names, `otherwise`
// when it names none. Refused, with the formats offered, when the
// extension names a format other than the one that would be written, so
// that no file carries a format its name denies.
core::Result<core::Format, std::string> out_file_format(const std::filesystem::path& path, const OutFormats& formats,
                                                        std::optional<core::Format> asked = std::nullopt);

}  // namespace quarnel::exporting
