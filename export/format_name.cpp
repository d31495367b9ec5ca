#include "export/format_name.h"

#include <string>

#include "core/text/ascii.h"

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
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return core::Format::csv;
  return parse_export_format(std::string_view(name).substr(dot + 1)).value_or(core::Format::csv);
}

}  // namespace quarnel::exporting
