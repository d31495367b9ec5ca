// The export formats by the names users type: "csv", "xlsx", "json",
// "jsonl" or "ndjson", "xml", in any ASCII letter case.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/export_options/export_spec.h"

namespace quarnel::exporting {

std::optional<core::Format> parse_export_format(std::string_view name);

// The format a file name's extension names (the text after its last dot,
// unless that dot starts the name); CSV for no or an unknown extension.
core::Format export_format_of_path(const std::filesystem::path& path);

}  // namespace quarnel::exporting
