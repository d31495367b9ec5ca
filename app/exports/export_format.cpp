/*
 * Maps formats to extensions and back, and builds export file names from them.
 * complete_export_path recognises a typed extension through format_from_extension and otherwise
 * appends the one from format_extension.
 */
#include "app/exports/export_format.h"

#include "core/encoding/utf8.h"
#include "export/format_name.h"

namespace quarnel::app {

std::string_view format_extension(Format format) {
  switch (format) {
    case Format::csv: return "csv";
    case Format::xlsx: return "xlsx";
    case Format::json: return "json";
    case Format::ndjson: return "ndjson";
    case Format::xml: return "xml";
  }
  // Reached only by a value outside the enumerators.
  return "csv";
}

std::optional<Format> format_from_extension(std::string_view extension) {
  return exporting::parse_export_format(extension);
}

std::string suggested_export_name(std::string_view stem, Format format) {
  return "quarnel-" + std::string(stem) + "." + std::string(format_extension(format));
}

std::string filter_export_stem(std::string_view filter_id) {
  std::string stem(filter_id);
  for (char& c : stem) {
    if (c == '.') c = '-';
  }
  return stem;
}

std::string complete_export_path(std::string_view path, Format format) {
  std::string out(path);
  std::string_view last = path;
  // Only the last component counts, so a dot in a folder's name is not taken for an extension.
  if (const std::size_t slash = path.find_last_of('/'); slash != std::string_view::npos) last = path.substr(slash + 1);
  if (!last.empty() && last != "..") {
    const std::size_t dot = last.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".csv" becomes ".csv.csv".
    if (dot != std::string_view::npos && dot != 0) {
      const std::string_view extension = last.substr(dot + 1);
      if (core::is_valid_utf8(extension) && format_from_extension(extension)) return out;
    }
  }
  return out + "." + std::string(format_extension(format));
}

}  // namespace quarnel::app
