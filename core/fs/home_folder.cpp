/*
 * Looks for the home folder in the environment, then through the given lookup; the environment and
 * user database readers pass on absolute paths only.
 */
#include "core/fs/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quarnel::core::fs {

std::optional<std::filesystem::path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> account_home() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A missing entry also returns 0, with found left null. pw_dir points into buffer, so the path
  // copies it.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> home_folder(const AccountHomeLookup& account) {
  if (auto home = absolute_env_path("HOME")) return home;
  // Calling an empty function would throw.
  return account ? account() : std::nullopt;
}

}  // namespace quarnel::core::fs
