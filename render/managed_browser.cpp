#include "render/managed_browser.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <zip.h>

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "core/fs/home_folder.h"
#include "core/text/ascii.h"
#include "render/digest.h"

#ifndef QUARNEL_CHROMIUM_BASE_URL
#define QUARNEL_CHROMIUM_BASE_URL ""
#endif
#ifndef QUARNEL_CHROMIUM_SIZE
#define QUARNEL_CHROMIUM_SIZE ""
#endif
#ifndef QUARNEL_CHROMIUM_MD5
#define QUARNEL_CHROMIUM_MD5 ""
#endif
#ifndef QUARNEL_CHROMIUM_SHA256
#define QUARNEL_CHROMIUM_SHA256 ""
#endif

namespace fs = std::filesystem;

namespace quarnel::render {

std::string_view platform_path_name(Platform platform) {
  switch (platform) {
    case Platform::mac_arm64: return "mac-arm64";
    case Platform::mac_x64: return "mac-x64";
    case Platform::win32: return "win32";
    case Platform::win64: return "win64";
    case Platform::linux64: return "linux64";
  }
  return "linux64";
}

core::Result<Platform, RenderError> current_platform() {
  struct utsname name {};
  std::string os = "linux";
  std::string arch = "unknown";
  if (uname(&name) == 0) {
    os = name.sysname;
    arch = name.machine;
  }
#if defined(__linux__) && defined(__x86_64__)
  return Platform::linux64;
#elif defined(_WIN64)
  return Platform::win64;
#elif defined(_WIN32)
  return Platform::win32;
#elif defined(__APPLE__) && defined(__aarch64__)
  return Platform::mac_arm64;
#elif defined(__APPLE__) && defined(__x86_64__)
  return Platform::mac_x64;
#else
  for (char& c : os) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return core::fail(RenderError::unsupported_platform(os, arch));
#endif
}

std::optional<fs::path> default_install_root(const HomeLookup& account_home_lookup) {
  if (auto data = core::fs::absolute_env_path("XDG_DATA_HOME")) return *data / "quarnel" / "chromium";
  const std::optional<fs::path> home = core::fs::home_folder(account_home_lookup);
  if (!home) return std::nullopt;
  return *home / ".local" / "share" / "quarnel" / "chromium";
}

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

core::Result<std::optional<std::uint64_t>, RenderError> pinned_size(std::string_view text) {
  if (text.empty()) return std::optional<std::uint64_t>();
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return core::text::is_ascii_digit(c); });
  if (!digits || error != std::errc() || end != text.data() + text.size() || value == 0) {
    return core::fail(RenderError::install("the pinned Chromium archive size " + quoted(text) +
                                           " is not a whole number of bytes above 0"));
  }
  return std::optional<std::uint64_t>(value);
}

core::Result<std::optional<std::string>, RenderError> pinned_digest(std::string_view text, std::size_t digits,
                                                                    std::string_view name) {
  if (text.empty()) return std::optional<std::string>();
  const bool hex = std::all_of(text.begin(), text.end(), [](char c) { return core::text::hex_digit_value(c) >= 0; });
  if (text.size() != digits || !hex) {
    return core::fail(RenderError::install("the pinned Chromium archive " + std::string(name) + " " + quoted(text) +
                                           " is not " + std::to_string(digits) + " hexadecimal digits"));
  }
  return std::optional<std::string>(core::text::ascii_lower(text));
}

}  // namespace

core::Result<ChromiumManager, RenderError> pinned_browser_build(fs::path root, const PinnedArchive& pinned) {
  auto platform = current_platform();
  if (!platform) return core::fail(platform.error());
  auto size = pinned_size(pinned.size);
  if (!size) return core::fail(size.error());
  auto md5 = pinned_digest(pinned.md5, 32, "MD5");
  if (!md5) return core::fail(md5.error());
  auto sha256 = pinned_digest(pinned.sha256, 64, "SHA-256");
  if (!sha256) return core::fail(sha256.error());
  ChromiumManager manager;
  manager.root = std::move(root);
  manager.version = std::string(kPinnedBrowserVersion);
  manager.base_url = QUARNEL_CHROMIUM_BASE_URL;
  manager.platform = *platform;
  manager.expected_size = *size;
  manager.expected_md5 = std::move(*md5);
  manager.expected_sha256 = std::move(*sha256);
  return manager;
}

core::Result<ChromiumManager, RenderError> pinned_browser_build(fs::path root) {
  return pinned_browser_build(std::move(root), {QUARNEL_CHROMIUM_SIZE, QUARNEL_CHROMIUM_MD5, QUARNEL_CHROMIUM_SHA256});
}

core::Result<ChromiumManager, RenderError> default_browser_build() {
  auto root = default_install_root();
  if (!root) return core::fail(RenderError::no_browser(std::string(kNoHomeForManagedBrowser)));
  return pinned_browser_build(std::move(*root));
}

fs::path version_dir(const ChromiumManager& manager) {
  return manager.root / manager.version / std::string(platform_path_name(manager.platform));
}

fs::path staging_dir(const ChromiumManager& manager) {
  return manager.root / manager.version /
         ("." + std::string(platform_path_name(manager.platform)) + ".installing");
}

fs::path executable_relative_path(Platform platform) {
  const fs::path folder = "chrome-" + std::string(platform_path_name(platform));
  switch (platform) {
    case Platform::win32:
    case Platform::win64: return folder / "chrome.exe";
    case Platform::linux64: return folder / "chrome";
    case Platform::mac_arm64:
    case Platform::mac_x64:
      return folder / "Google Chrome for Testing.app" / "Contents" / "MacOS" /
             "Google Chrome for Testing";
  }
  return folder / "chrome";
}

fs::path managed_browser_executable(const ChromiumManager& manager) {
  return version_dir(manager) / executable_relative_path(manager.platform);
}

std::string archive_file_name(Platform platform) {
  return "chrome-" + std::string(platform_path_name(platform)) + ".zip";
}

fs::path download_zip_path(const ChromiumManager& manager) {
  return manager.root / "downloads" /
         ("chrome-" + std::string(platform_path_name(manager.platform)) + "-" + manager.version +
          ".zip.part");
}

bool is_existing_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && !ec;
}

bool is_managed_browser_installed(const ChromiumManager& manager) {
  return is_existing_file(version_dir(manager) / "installed.json") &&
         is_existing_file(managed_browser_executable(manager));
}

std::optional<InstallMarker> read_install_marker(const ChromiumManager& manager) {
  if (!is_managed_browser_installed(manager)) return std::nullopt;
  std::ifstream in(version_dir(manager) / "installed.json", std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  auto marker = core::json::read_json<InstallMarker>(text);
  if (!marker) return std::nullopt;
  return std::move(*marker);
}

std::string write_install_marker(const InstallMarker& marker) {
  return core::json::write_json(marker, core::json::Form::pretty);
}

core::Result<FileDigest, RenderError> hash_file(const fs::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return core::fail(RenderError::io(std::error_code(errno, std::generic_category()), path.string()));
  Digest md5(EVP_md5());
  Digest sha256(EVP_sha256());
  std::vector<unsigned char> chunk(1 << 20);
  std::uint64_t size = 0;
  for (;;) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (n == 0) {
      if (std::ferror(file.get())) {
        return core::fail(RenderError::io(std::error_code(EIO, std::generic_category()), path.string()));
      }
      break;
    }
    md5.update(chunk.data(), n);
    sha256.update(chunk.data(), n);
    size += n;
  }
  return FileDigest{md5.hex(), size, sha256.hex()};
}

namespace {

RenderError io_error(const std::error_code& ec, const fs::path& path) {
  return RenderError::io(ec, path.string());
}

// The entry name as a path that stays below the target, or none when it
// would leave it (absolute, a drive or root name, or climbing with "..").
std::optional<fs::path> contained_path(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  const fs::path path(text);
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return std::nullopt;
  fs::path out;
  int depth = 0;
  for (const fs::path& part : path) {
    const std::string piece = part.string();
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (--depth < 0) return std::nullopt;
      out = out.parent_path();
      continue;
    }
    ++depth;
    out /= part;
  }
  return out;
}

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

using Extracted = core::Result<void, RenderError>;

// Reads all of entry `index` into `sink`, checking the declared size (libzip
// checks the CRC when the data is read to its end).
template <class Sink>
Extracted read_entry(zip_t* archive, zip_uint64_t index, std::uint64_t declared, Sink&& sink) {
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) return core::fail(RenderError::install(zip_strerror(archive)));
  std::vector<char> buffer(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return core::fail(RenderError::install(zip_file_strerror(file.get())));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > declared) return core::fail(RenderError::install("entry data longer than declared"));
    if (auto written = sink(buffer.data(), static_cast<std::size_t>(n)); !written) return written;
  }
  if (total != declared) return core::fail(RenderError::install("entry data shorter than declared"));
  return {};
}

Extracted extract_all(const ChromiumManager& manager, const fs::path& archive_path,
                      const fs::path& staging, const ExtractProgress& progress) {
  int error_code = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &error_code));
  if (!archive) {
    if (error_code == ZIP_ER_OPEN || error_code == ZIP_ER_NOENT || error_code == ZIP_ER_READ) {
      return core::fail(io_error(std::error_code(errno ? errno : EIO, std::generic_category()),
                                 archive_path));
    }
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return core::fail(RenderError::install("invalid archive: " + text));
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  const auto total = static_cast<std::uint64_t>(count < 0 ? 0 : count);
  auto last_report = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < total; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
      return core::fail(RenderError::install(zip_strerror(archive.get())));
    }
    const std::string name = stat.name;
    const auto relative = contained_path(name);
    if (!relative) return core::fail(RenderError::install("unsafe path in archive: " + name));
    const fs::path out = staging / *relative;
    std::error_code ec;
    const bool is_folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive.get(), i, 0, &opsys, &attributes);
    const mode_t mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;

    if (is_folder) {
      fs::create_directories(out, ec);
      if (ec) return core::fail(io_error(ec, out));
    } else if (S_ISLNK(mode)) {
      // Links are not recreated: the file they name inside the archive's
      // tree is copied in their place.
      std::string target;
      auto read = read_entry(archive.get(), i, declared, [&](const char* data, std::size_t n) {
        target.append(data, n);
        return Extracted{};
      });
      if (!read) return read;
      const auto inside = contained_path((relative->parent_path() / target).generic_string());
      if (fs::path(target).is_absolute() || !inside) {
        return core::fail(RenderError::install("unsafe path in archive: " + name));
      }
      fs::create_directories(out.parent_path(), ec);
      if (ec) return core::fail(io_error(ec, out.parent_path()));
      fs::copy_file(staging / *inside, out, fs::copy_options::overwrite_existing, ec);
      if (ec) return core::fail(io_error(ec, staging / *inside));
    } else {
      fs::create_directories(out.parent_path(), ec);
      if (ec) return core::fail(io_error(ec, out.parent_path()));
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(out.c_str(), "wb"), &std::fclose);
      if (!file) return core::fail(io_error(std::error_code(errno, std::generic_category()), out));
      auto copied = read_entry(archive.get(), i, declared, [&](const char* data, std::size_t n) {
        if (std::fwrite(data, 1, n, file.get()) != n) {
          return Extracted(core::fail(io_error(std::error_code(errno, std::generic_category()), out)));
        }
        return Extracted{};
      });
      if (!copied) return copied;
      if (std::fflush(file.get()) != 0) {
        return core::fail(io_error(std::error_code(errno, std::generic_category()), out));
      }
      // The archive's permission bits, so that the browser stays executable;
      // never set-id bits.
      if (mode != 0) ::chmod(out.c_str(), mode & 0777);
    }

    const auto now = std::chrono::steady_clock::now();
    if (progress && (now - last_report >= std::chrono::milliseconds(100) || i + 1 == total)) {
      progress(i + 1, total);
      last_report = now;
    }
  }
  const fs::path executable = staging / executable_relative_path(manager.platform);
  if (!is_existing_file(executable)) {
    return core::fail(
        RenderError::install("archive does not contain the expected executable " + executable.string()));
  }
  return {};
}

}  // namespace

core::Result<void, RenderError> install_managed_browser(const ChromiumManager& manager,
                                                        const fs::path& archive,
                                                        std::uint64_t size,
                                                        const std::string& sha256,
                                                        const ExtractProgress& progress) {
  const fs::path version = version_dir(manager);
  const fs::path parent = version.parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return core::fail(io_error(ec, parent));
  const fs::path staging = staging_dir(manager);
  if (fs::exists(staging, ec)) {
    fs::remove_all(staging, ec);
    if (ec) return core::fail(io_error(ec, staging));
  }
  fs::create_directory(staging, ec);
  if (ec) return core::fail(io_error(ec, staging));

  if (auto extracted = extract_all(manager, archive, staging, progress); !extracted) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    fs::remove(archive, ignored);
    return extracted;
  }

  const InstallMarker marker{manager.version, manager.platform, sha256, size};
  const fs::path marker_path = staging / "installed.json";
  {
    std::ofstream out(marker_path, std::ios::binary | std::ios::trunc);
    out << write_install_marker(marker);
    out.flush();
    if (!out) return core::fail(io_error(std::error_code(EIO, std::generic_category()), marker_path));
  }
  if (fs::exists(version, ec)) {
    fs::remove_all(version, ec);
    if (ec) return core::fail(io_error(ec, version));
  }
  fs::rename(staging, version, ec);
  if (ec) return core::fail(io_error(ec, version));
  return {};
}

}  // namespace quarnel::render

namespace quarnel::core::json {

RecordDesc<render::InstallMarker> JsonRecord<render::InstallMarker>::describe() {
  using T = render::InstallMarker;
  return {"InstallMarker",
          {
              field<&T::version>("version"),
              field<&T::platform>("platform"),
              field<&T::sha256>("sha256"),
              field<&T::size>("size"),
          }};
}

}  // namespace quarnel::core::json
