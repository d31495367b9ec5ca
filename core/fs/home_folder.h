// Where this account's own folders are: an absolute path from the
// environment, and the home folder the user database gives.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace quarnel::core::fs {

// The variable `name` when it holds an absolute path; none when it is unset,
// empty or relative.
std::optional<std::filesystem::path> absolute_env_path(const char* name);

// The home folder the user database gives this account, or none.
std::optional<std::filesystem::path> account_home();

// This account's home folder: HOME when it holds an absolute path, else the
// one `account` gives (the user database's); none when neither does.
using AccountHomeLookup = std::function<std::optional<std::filesystem::path>()>;
std::optional<std::filesystem::path> home_folder(const AccountHomeLookup& account = account_home);

}  // namespace quarnel::core::fs
