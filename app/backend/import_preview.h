// The head of a data file before it is imported: its columns with their
// numeric flags, five sample rows, whether the first row is a header, the
// delimiter and the URL column. At most the first 101 records are read and
// nothing is written; both backends answer the import dialog with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/backend/backend.h"

namespace quarnel::app {

// Scheme, "://", host and ":port" when the address names one; none when the
// address does not parse as a URL with a host.
std::optional<std::string> url_origin(std::string_view address);

// `origin` is the loaded crawl's origin, for files of site paths.
Failable<ImportPreview> read_import_preview(const std::string& path, const std::optional<std::string>& origin);

}  // namespace quarnel::app
