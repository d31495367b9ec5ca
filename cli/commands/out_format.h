// The format of a file a command writes for --out, from the file's name:
// one decision for every console command whose --out file takes its format
// from its extension (`export` without --format, `compare`).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/commands/cli_error.h"
#include "core/export_options/export_spec.h"

namespace quarnel::cli {

// By the file name's last extension, ASCII case ignored: csv, xlsx, json,
// jsonl and ndjson, xml; none for any other, and for a name without a dot
// or whose only dot leads it.
std::optional<core::Format> format_from_extension(const std::filesystem::path& path);

// What one command writes: the formats it offers, in the order a refusal
// lists them, and the one it writes for a name whose extension names no
// format (a.txt, a name without extension).
struct OutFormats {
  std::string_view command;
  std::vector<core::Format> offered;
  core::Format otherwise;
};
extern const OutFormats kExportOutFormats;   // every format; otherwise csv
extern const OutFormats kCompareOutFormats;  // json, csv, xlsx; otherwise json

// The format written to `path`: the one its extension names when the
// command offers it, `otherwise` when it names none. An extension that
// names a format the command does not write is refused with the formats it
// offers, so that no file carries a format its name denies.
core::Result<core::Format, CliError> out_file_format(const std::filesystem::path& path, const OutFormats& formats);

}  // namespace quarnel::cli
