// The folder the card export proposes: Downloads/Quarnel/{site}-{crawl id}.
#include <cstdlib>
#include <fstream>

#include "core/url/url.h"
#include "service/data_dir/data_dir.h"
#include "service/service.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// XDG_DOWNLOAD_DIR of user-dirs.dirs ("$HOME/..." or an absolute path).
std::optional<fs::path> xdg_download_dir(const fs::path& home) {
  auto base = user_config_base();
  if (!base) return std::nullopt;
  std::ifstream in(*base / "user-dirs.dirs");
  std::string line;
  // The line's last character is looked at only once the key has matched, so an empty line is
  // passed over before back() could be called on it.
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOWNLOAD_DIR=\"";
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // "$HOME/Down" drops six characters and gives home / "Down". With the slash left on, the right
    // side would be absolute and replace home. A bare "$HOME" drops five.
    if (value.rfind("$HOME", 0) == 0) return home / value.substr(value.size() > 5 ? 6 : 5);
    if (!value.empty() && value.front() == '/') return fs::path(value);
  }
  return std::nullopt;
}

// Tries the configured folder, then an existing ~/Downloads, then home itself; without a home, the
// system's temporary folder.
fs::path downloads_folder() {
  auto home = home_dir();
  if (!home) return fs::temp_directory_path();
  if (auto xdg = xdg_download_dir(*home)) return *xdg;
  std::error_code ec;
  if (fs::is_directory(*home / "Downloads", ec)) return *home / "Downloads";
  return *home;
}

}  // namespace

// Only proposes a path. The site stays "crawl" when the crawl is not found, has no start URL, or
// the first one has no host.
fs::path Service::default_cards_export_dir(const std::string& crawl_id) const {
  std::string site = "crawl";
  if (auto crawl = get_crawl(crawl_id)) {
    const core::CrawlConfig config = (*crawl)->file->config();
    if (!config.start_urls.empty()) {
      auto url = core::Url::parse(config.start_urls.front());
      if (url && url->has_host()) site = std::string(url->hostname());
    }
  }
  return downloads_folder() / "Quarnel" / (site + "-" + crawl_id);
}

}  // namespace quarnel::service
