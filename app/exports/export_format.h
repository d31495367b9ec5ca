// The table export formats as the window's export flows use them: file
// extensions, the format a typed extension names, the suggested file names
// and the completion of a typed save path.
#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <string_view>

#include "core/export_options/export_spec.h"

namespace quarnel::app {

using core::Format;

// "csv", "xlsx", "json", "ndjson", "xml".
std::string_view format_extension(Format format);
// The extension's format, ignoring ASCII case ("jsonl" is NDJSON); none for any other text.
std::optional<Format> format_from_extension(std::string_view extension);
// "quarnel-" + stem + "." + extension.
std::string suggested_export_name(std::string_view stem, Format format);
// A filter id as a file-name stem: every full stop becomes a hyphen.
std::string filter_export_stem(std::string_view filter_id);
// The path as typed when its last component already ends in a known
// extension (of any format); else the path with the chosen one appended.
std::string complete_export_path(std::string_view path, Format format);

// The format chosen last in the export-format dialog, shared by every
// export; CSV at first and never stored. The root view owns it; dialogs
// hold a QPointer, so a gone root view reads as gone.
class ExportFormatMemory : public QObject {
 public:
  explicit ExportFormatMemory(QObject* parent = nullptr) : QObject(parent) {}
  Format format = Format::csv;
};

}  // namespace quarnel::app
