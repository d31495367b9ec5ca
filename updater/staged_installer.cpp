/*
 * Decides whether an installer file in the update folder is still the one that was recorded, and
 * clears out the installers that are not. The check returns the first fault it finds as text, or
 * none if the file matches; the cleanup runs it on every installer it lists and logs the fault
 * with each removal. Without a record every listed installer is at fault.
 */
#include "updater/staged_installer.h"

#include <spdlog/spdlog.h>

#include <system_error>
#include <vector>

#include "updater/update_check.h"
#include "updater/version.h"

namespace quarnel::updater {
namespace fs = std::filesystem;

std::optional<std::string> staged_installer_fault(const fs::path& path, const UpdatePlatform& platform,
                                                  const std::optional<StagedInstaller>& record,
                                                  std::string_view running_version) {
  if (!record) return "no staged installer is recorded";
  // The whole name has to match exactly, letter case included.
  if (path.filename().string() != installer_file_name(platform, record->version)) {
    return "it is not the recorded installer " + installer_file_name(platform, record->version);
  }
  const auto staged = parse_version(record->version);
  const auto running = parse_version(running_version);
  // A version text that cannot be parsed, on either side, counts as not newer.
  if (!staged || !running || !is_newer_version(*staged, *running)) {
    return "its version " + record->version + " is not newer than the running " + std::string(running_version);
  }
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return "it cannot be read: " + ec.message();
  // The size is compared first, so a file cut short is refused without being read through for its
  // digest.
  if (size != record->size) {
    return "it holds " + std::to_string(size) + " bytes instead of the recorded " + std::to_string(record->size);
  }
  const auto digest = file_sha256(path);
  if (!digest) return std::string("it cannot be read");
  if (!digest_matches(*digest, record->sha256)) return "its SHA-256 " + *digest + " is not the recorded one";
  return std::nullopt;
}

bool keep_only_verified_installer(const fs::path& update_dir, const UpdatePlatform& platform,
                                  const std::optional<StagedInstaller>& record, std::string_view running_version) {
  // The paths are gathered before anything is removed, because it is unspecified whether a
  // directory iterator notices changes made during the walk.
  std::vector<fs::path> installers;
  std::error_code ec;
  // A missing folder sets `ec`, the loop does not run and the result is false.
  for (fs::directory_iterator it(update_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_installer_file(it->path(), platform)) installers.push_back(it->path());
  }
  bool kept = false;
  for (const fs::path& path : installers) {
    const auto fault = staged_installer_fault(path, platform, record, running_version);
    if (!fault) {
      kept = true;
      continue;
    }
    // A failed removal is only logged; the remaining files are still checked, and the faulty one
    // does not count as kept.
    std::error_code removed;
    fs::remove(path, removed);
    spdlog::warn("updater: {} {}: {}", removed ? "could not remove the installer" : "removed the installer",
                 path.string(), *fault);
  }
  return kept;
}

}  // namespace quarnel::updater
