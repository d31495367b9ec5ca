/*
 * Writes the notices to disk and hands the file to the desktop's default program, turning failures
 * into translated messages that are given the path.
 */
#include "app/dialogs/licence_notices.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "app/i18n/translate.h"
#include "app/screens/settings/about_texts.h"
#include "export/output_file.h"

namespace quarnel::app {

core::Result<std::filesystem::path, std::string> write_licence_notices(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / std::string(screens::kNoticesFileName);
  const std::string& text = screens::notices_text();
  const TextArg args[] = {arg("path", path.string())};
  if (!exporting::write_output_file(path, text)) {
    return core::fail(translate("app.error.cannot_write", std::nullopt, args).str());
  }
  return path;
}

// An empty optional means the file was written and the system took the request to open it.
std::optional<std::string> open_licence_notices() {
  const auto path = write_licence_notices(QDir::tempPath().toStdString());
  // Returning here keeps a failed write from opening an older copy left in the folder.
  if (!path) return path.error();
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path->string())))) {
    const TextArg args[] = {arg("path", path->string())};
    return translate("app.error.no_opener", std::nullopt, args).str();
  }
  return std::nullopt;
}

}  // namespace quarnel::app
