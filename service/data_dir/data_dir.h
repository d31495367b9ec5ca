// Which data directory a process uses, decided before any service exists:
// QUARNEL_DATA_DIR, else the folder named in the pointer file data_dir.txt of
// the per-user configuration folder, else that configuration folder itself.
//
// On Linux the configuration folder is $XDG_CONFIG_HOME/Quarnel (an absolute
// XDG_CONFIG_HOME only), else ~/.config/Quarnel. There is deliberately no
// fall-back to a shared temporary folder: another local user could plant
// plug-ins or a browser there. Without a home folder these fail with a message
// that says how to name a folder.
#pragma once

#include <filesystem>

#include "service/service_error.h"

namespace quarnel::service {

inline constexpr const char* kDataDirVariable = "QUARNEL_DATA_DIR";

// "cannot find the home directory"
extern const char* const kNoHomeMessage;
// The message of the folders that need a home folder and have none.
extern const char* const kNoConfigDirMessage;

// $HOME when it is an absolute path, else the account's home folder.
ServiceResult<std::filesystem::path> home_dir();
// The base of per-user configuration files (without Quarnel).
ServiceResult<std::filesystem::path> user_config_base();
// The per-user configuration folder: user_config_base() / "Quarnel".
ServiceResult<std::filesystem::path> config_dir();
ServiceResult<std::filesystem::path> data_dir_pointer_path();
// The data directory for this process.
ServiceResult<std::filesystem::path> resolve_data_dir();
// As resolve_data_dir, without looking at QUARNEL_DATA_DIR.
ServiceResult<std::filesystem::path> default_data_dir();

// Equal component by component; repeated and trailing separators make no
// difference, letter case does.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quarnel::service
