#include "cli/commands/out_format.h"

namespace quarnel::cli {

const OutFormats kExportOutFormats{
    "export",
    {core::Format::csv, core::Format::xlsx, core::Format::json, core::Format::ndjson, core::Format::xml},
    core::Format::csv};
const OutFormats kScenarioOutFormats{"cards scenarios export", {core::Format::csv}, core::Format::csv};
const OutFormats kCompareOutFormats{
    "compare", {core::Format::json, core::Format::csv, core::Format::xlsx}, core::Format::json};

core::Result<core::Format, CliError> checked_out_format(const std::filesystem::path& path, const OutFormats& formats,
                                                     std::optional<core::Format> asked) {
  auto format = exporting::out_file_format(path, formats, asked);
  if (!format) return core::fail(CliError::plain(std::move(format).error()));
  return *format;
}

Done checked_out_folder(const std::filesystem::path& path, std::string_view command) {
  if (auto refused = exporting::out_folder_refusal(path, command)) return core::fail(CliError::plain(std::move(*refused)));
  return {};
}

}  // namespace quarnel::cli
