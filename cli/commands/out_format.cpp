#include "cli/commands/out_format.h"

#include <algorithm>

#include "export/format_name.h"

namespace quarnel::cli {
namespace {

std::string_view extension_word(core::Format format) {
  switch (format) {
    case core::Format::csv: return "csv";
    case core::Format::xlsx: return "xlsx";
    case core::Format::json: return "json";
    case core::Format::ndjson: return "ndjson";
    case core::Format::xml: return "xml";
  }
  return "csv";
}

}  // namespace

const OutFormats kExportOutFormats{
    "export",
    {core::Format::csv, core::Format::xlsx, core::Format::json, core::Format::ndjson, core::Format::xml},
    core::Format::csv};
const OutFormats kCompareOutFormats{
    "compare", {core::Format::json, core::Format::csv, core::Format::xlsx}, core::Format::json};

std::optional<core::Format> format_from_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return exporting::parse_export_format(std::string_view(name).substr(dot + 1));
}

core::Result<core::Format, CliError> out_file_format(const std::filesystem::path& path, const OutFormats& formats) {
  const std::optional<core::Format> named = format_from_extension(path);
  if (!named) return formats.otherwise;
  if (std::find(formats.offered.begin(), formats.offered.end(), *named) != formats.offered.end()) return *named;
  std::string offered;
  for (std::size_t i = 0; i < formats.offered.size(); ++i) {
    offered += i == 0 ? "" : i + 1 == formats.offered.size() ? " or " : ", ";
    offered += "." + std::string(extension_word(formats.offered[i]));
  }
  const std::string name = path.filename().string();
  return core::fail(CliError::plain(std::string(formats.command) + " cannot write '" + name + "': its --out file is " +
                                    offered + " (a name without one of these is written as " +
                                    std::string(extension_word(formats.otherwise)) + ")"));
}

}  // namespace quarnel::cli
