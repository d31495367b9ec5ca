// The formats each console command writes to its --out file; the format of
// the file itself is decided by the export layer's one rule
// (exporting::out_file_format) for `export` and `compare` alike.
#pragma once

#include <filesystem>
#include <optional>

#include "cli/commands/cli_error.h"
#include "core/export_options/export_spec.h"
#include "export/format_name.h"

namespace quarnel::cli {

using exporting::format_from_extension;
using exporting::OutFormats;

extern const OutFormats kExportOutFormats;   // every format; otherwise csv
extern const OutFormats kCompareOutFormats;  // json, csv, xlsx; otherwise json
extern const OutFormats kScenarioOutFormats; // csv only

// exporting::out_file_format, refused as a console error.
core::Result<core::Format, CliError> checked_out_format(const std::filesystem::path& path, const OutFormats& formats,
                                                     std::optional<core::Format> asked = std::nullopt);

// exporting::out_folder_refusal for the folder `command` writes into.
Done checked_out_folder(const std::filesystem::path& path, std::string_view command);

}  // namespace quarnel::cli
