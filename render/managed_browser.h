// The managed browser build: one pinned Chrome for Testing build that the
// program installs under an install root of its own. A build counts as
// installed only when its version folder holds both the marker file and the
// executable; an installation extracts into a staging folder, writes the
// marker there and only then renames it into place, so a half-finished
// installation is never taken for a finished one.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/fs/home_folder.h"
#include "core/json/json.h"
#include "core/result.h"
#include "render/render_options.h"

namespace quarnel::render {

enum class Platform : std::uint8_t { mac_arm64, mac_x64, win32, win64, linux64 };

// "mac-arm64", "win64", "linux64", ...: the name in paths and addresses.
std::string_view platform_path_name(Platform platform);

struct ChromiumManager {
  std::optional<std::uint64_t> expected_size;
  std::optional<std::string> expected_md5;     // lower-case hexadecimal
  std::optional<std::string> expected_sha256;  // lower-case hexadecimal
  std::filesystem::path root;                  // the install root
  std::string version;
  std::string base_url;
  std::optional<std::string> proxy;
  Platform platform = Platform::linux64;
};

// The contents of installed.json.
struct InstallMarker {
  std::string version;
  Platform platform = Platform::linux64;
  std::string sha256;
  std::uint64_t size = 0;
  friend bool operator==(const InstallMarker&, const InstallMarker&) = default;
};

struct FileDigest {
  std::string md5;  // lower-case hexadecimal
  std::uint64_t size = 0;
  std::string sha256;
};

// The pinned build's values (version, download location, archive digests),
// set when the program is built.
inline constexpr std::string_view kPinnedBrowserVersion = "157.0.8103.38";

// The platform this program runs on, or UnsupportedPlatform.
core::Result<Platform, RenderError> current_platform();


// $XDG_DATA_HOME/quarnel/chromium, else ~/.local/share/quarnel/chromium with
// the home of an absolute $HOME or, without one, of the lookup (the user
// database). None without a home at all: never the shared temporary folder,
// where another local user could plant a browser for this program to run.
using HomeLookup = core::fs::AccountHomeLookup;
std::optional<std::filesystem::path> default_install_root(const HomeLookup& account_home_lookup = core::fs::account_home);

// Why no managed browser is used without a home folder.
inline constexpr std::string_view kNoHomeForManagedBrowser =
    "no home folder to keep the managed Chromium in (set HOME or XDG_DATA_HOME)";
// The pinned archive's figures as texts, as the build settings give them;
// an empty text leaves its figure unknown.
struct PinnedArchive {
  std::string_view size;    // decimal digits, above 0
  std::string_view md5;     // 32 hexadecimal digits
  std::string_view sha256;  // 64 hexadecimal digits
};

// The pinned build for this platform with the default install root;
// NoBrowser (kNoHomeForManagedBrowser) without one.
core::Result<ChromiumManager, RenderError> default_browser_build();
// The pinned build with `root` as install root, with the archive figures
// the program was built with.
core::Result<ChromiumManager, RenderError> pinned_browser_build(std::filesystem::path root);
// The same with the archive figures of `pinned`; the digests are kept in
// lower case. A figure in any other form fails the build (Install) naming
// it: "150 MB" is no size, and no archive would ever match it.
core::Result<ChromiumManager, RenderError> pinned_browser_build(std::filesystem::path root,
                                                                const PinnedArchive& pinned);

std::filesystem::path version_dir(const ChromiumManager& manager);
std::filesystem::path staging_dir(const ChromiumManager& manager);
std::filesystem::path managed_browser_executable(const ChromiumManager& manager);
std::filesystem::path download_zip_path(const ChromiumManager& manager);
std::string archive_file_name(Platform platform);
// The executable's path relative to a version (or staging) folder.
std::filesystem::path executable_relative_path(Platform platform);

// A path names an existing file when its metadata, following links, says
// file; anything unreadable counts as absent.
bool is_existing_file(const std::filesystem::path& path);

bool is_managed_browser_installed(const ChromiumManager& manager);
std::optional<InstallMarker> read_install_marker(const ChromiumManager& manager);
std::string write_install_marker(const InstallMarker& marker);

// MD5, SHA-256 and size of a file, read in 1 MiB chunks.
core::Result<FileDigest, RenderError> hash_file(const std::filesystem::path& path);

// Called with (entries done, entries total) at most every 100 ms and after
// the last entry. Blocking file work: run it on the blocking pool.
using ExtractProgress = std::function<void(std::uint64_t, std::uint64_t)>;
core::Result<void, RenderError> install_managed_browser(const ChromiumManager& manager,
                                                        const std::filesystem::path& archive,
                                                        std::uint64_t size,
                                                        const std::string& sha256,
                                                        const ExtractProgress& progress);

}  // namespace quarnel::render

namespace quarnel::core::json {

template <>
struct JsonEnum<render::Platform> {
  static constexpr std::array<std::string_view, 5> names = {"mac_arm64", "mac_x64", "win32",
                                                            "win64", "linux64"};
};

template <>
struct JsonRecord<render::InstallMarker> {
  static RecordDesc<render::InstallMarker> describe();
};

}  // namespace quarnel::core::json
