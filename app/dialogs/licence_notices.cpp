#include "app/dialogs/licence_notices.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/screens/settings/about_texts.h"

namespace quarnel::app {

core::Result<std::filesystem::path, std::string> write_licence_notices(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / std::string(screens::kNoticesFileName);
  const std::string& text = screens::notices_text();
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.close();
  if (!out) return core::fail(std::string(std::strerror(errno != 0 ? errno : EIO)));
  return path;
}

std::optional<std::string> open_licence_notices() {
  const auto path = write_licence_notices(QDir::tempPath().toStdString());
  if (!path) return path.error();
  // A failure of the system's opener is not reported: the file is written.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path->string())));
  return std::nullopt;
}

}  // namespace quarnel::app
