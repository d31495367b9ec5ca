#include "app/dialogs/licence_notices.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <fstream>

#include "app/i18n/translate.h"
#include "app/ui/icons.h"

namespace quarnel::app {
namespace {

struct Component {
  const char* name;
  const char* licence;
};
// What the program links or embeds, with the licence each is used under.
constexpr Component kComponents[] = {
    {"Qt 6 (Core, Gui, Widgets, DBus, Svg)", "LGPL-3.0-only"},
    {"Lucide icons (lucide-static)", "ISC (text below)"},
    {"SQLite", "Public domain"},
    {"Boost (JSON, URL, Asio)", "BSL-1.0"},
    {"ICU", "Unicode-3.0"},
    {"RE2", "BSD-3-Clause"},
    {"libpsl and the Public Suffix List", "MIT and MPL-2.0"},
    {"xxHash", "BSD-2-Clause"},
    {"Gumbo", "Apache-2.0"},
    {"libxml2", "MIT"},
    {"pugixml", "MIT"},
    {"libzip", "BSD-3-Clause"},
    {"libxlsxwriter", "BSD-2-Clause"},
    {"FreeXL", "MPL-1.1"},
    {"libcurl", "curl"},
    {"OpenSSL", "Apache-2.0"},
    {"zlib", "Zlib"},
    {"Zstandard", "BSD-3-Clause"},
    {"Brotli", "MIT"},
    {"spdlog and fmt", "MIT"},
    {"toml++", "MIT"},
    {"Hunspell", "MPL-1.1"},
    {"axe-core", "MPL-2.0"},
    {"DejaVu fonts", "Bitstream Vera and public domain"},
    {"Noto CJK fonts", "OFL-1.1"},
};

}  // namespace

std::string licence_notices_text() {
  std::string text = "Quarnel: third-party software and its licences\n\n";
  for (const Component& c : kComponents) text += std::string("- ") + c.name + ": " + c.licence + "\n";
  text += "\n--- Lucide icons ---\n\n" + ui::icon_set_licence() + "\n";
  return text;
}

core::Result<std::filesystem::path, std::string> write_licence_notices(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "quarnel-third-party-notices.txt";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const TextArg args[] = {arg("path", path.string())};
  if (!out) return core::fail(translate("app.error.cannot_write", std::nullopt, args).str());
  out << licence_notices_text();
  out.close();
  if (!out) return core::fail(translate("app.error.cannot_write", std::nullopt, args).str());
  return path;
}

std::optional<std::string> open_licence_notices() {
  const auto path = write_licence_notices(QDir::tempPath().toStdString());
  if (!path) return path.error();
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path->string())))) {
    const TextArg args[] = {arg("path", path->string())};
    return translate("app.error.no_opener", std::nullopt, args).str();
  }
  return std::nullopt;
}

}  // namespace quarnel::app
