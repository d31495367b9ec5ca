// Starting a staged installer. An exclusive lock file ("apply.lock", made
// with create-new semantics) and a rename of the installer to its name plus
// ".applying" keep one installer from being started twice; the next start of
// the program clears both. The caller quits at once when an installer runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "updater/platform.h"
#include "updater/staged_installer.h"

namespace quarnel::updater {

inline constexpr std::string_view kApplyLockName = "apply.lock";
inline constexpr std::string_view kApplyingSuffix = ".applying";

// True when an installer process was started.
bool apply_update(const std::filesystem::path& update_dir, const UpdatePlatform& platform,
                  const ProcessStarter& start_process);

// Clears what an earlier apply left (the lock and ".applying" files), removes
// every installer that is not the recorded one intact and newer than the
// running version, then applies what is left. Run once at start-up.
bool apply_pending_update(const std::filesystem::path& update_dir, const UpdatePlatform& platform,
                          const ProcessStarter& start_process, const std::optional<StagedInstaller>& record,
                          std::string_view running_version);

}  // namespace quarnel::updater
