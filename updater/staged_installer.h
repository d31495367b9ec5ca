// The installer an earlier check staged, as "update-state.json" records it:
// its version, its length and its SHA-256. Only a file that still matches
// that record, for a version newer than the running one, is ever started;
// any other installer in the update folder (an older release, a file cut
// short by a crash, one changed since, one nobody recorded) is removed, and
// the log says why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/platform.h"

namespace quarnel::updater {

struct StagedInstaller {
  std::string version;
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hexadecimal
  friend bool operator==(const StagedInstaller&, const StagedInstaller&) = default;
};

// Why the installer file `path` must not be started, or none when it is the
// recorded one, newer than `running_version`, with its length and digest.
std::optional<std::string> staged_installer_fault(const std::filesystem::path& path, const UpdatePlatform& platform,
                                                  const std::optional<StagedInstaller>& record,
                                                  std::string_view running_version);

// Removes every installer of the folder that has a fault, logging each with
// its reason. True when the recorded installer is left.
bool keep_only_verified_installer(const std::filesystem::path& update_dir, const UpdatePlatform& platform,
                                  const std::optional<StagedInstaller>& record, std::string_view running_version);

}  // namespace quarnel::updater
