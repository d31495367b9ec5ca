/*
 * Picks one installer in the update folder, claims it with a lock file and a rename, and hands it
 * to the process starter. apply_pending_update() first clears the old lock and the renamed files,
 * then lets keep_only_verified_installer() sort out the folder, and only then calls
 * apply_update(). The comparison with the record happens there, not in apply_update(). On success
 * the lock and the new name stay in place.
 */
#include "updater/apply_update.h"

#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

#include "core/text/ascii.h"

namespace quarnel::updater {
namespace fs = std::filesystem;
namespace {

// Create-new: fails when the file exists.
bool create_lock(const fs::path& path) {
  // The x mode makes the existence check and the creation one step, so of two processes only one
  // gets the file.
  std::FILE* file = std::fopen(path.string().c_str(), "wx");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

bool apply_update(const fs::path& update_dir, const UpdatePlatform& platform, const ProcessStarter& start_process) {
  std::error_code ec;
  std::optional<fs::path> chosen;
  for (fs::directory_iterator it(update_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_installer_file(it->path(), platform)) continue;
    // In one folder the paths compare by their file names' bytes.
    if (!chosen || chosen->filename().string() < it->path().filename().string()) chosen = it->path();
  }
  if (ec || !chosen) return false;
  const fs::path lock = chosen->parent_path() / kApplyLockName;
  if (!create_lock(lock)) return false;
  fs::path applying = *chosen;
  applying += kApplyingSuffix;
  fs::rename(*chosen, applying, ec);
  if (ec) {
    fs::remove(lock, ec);
    return false;
  }
  if (!start_process(applying, kInstallerArguments)) {
    // Undoes both steps so that the installer can be tried again; errors are ignored because the
    // result is false either way.
    std::error_code ignored;
    fs::rename(applying, *chosen, ignored);
    fs::remove(lock, ignored);
    return false;
  }
  return true;
}

bool apply_pending_update(const fs::path& update_dir, const UpdatePlatform& platform,
                          const ProcessStarter& start_process, const std::optional<StagedInstaller>& record,
                          std::string_view running_version) {
  std::error_code ec;
  fs::remove(update_dir / kApplyLockName, ec);
  // Collected first and removed afterwards, since deleting entries during the walk leaves open
  // what the iterator still visits.
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(update_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;
    if (core::text::ascii_iequals(std::string_view(name).substr(dot), kApplyingSuffix)) leftovers.push_back(it->path());
  }
  for (const fs::path& leftover : leftovers) {
    std::error_code ignored;
    fs::remove(leftover, ignored);
  }
  if (!keep_only_verified_installer(update_dir, platform, record, running_version)) return false;
  return apply_update(update_dir, platform, start_process);
}

}  // namespace quarnel::updater
