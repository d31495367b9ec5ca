// The small platform layer of the updater: what an installed copy of the
// program looks like, which installer of the manifest belongs to it and how
// the staged installer is started. The build uses the platform it runs on;
// tests pick either to check names, arguments and command lines.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/manifest.h"

namespace quarnel::updater {

struct UpdatePlatform {
  std::string_view name;            // "windows", "linux": the manifest's key
  std::string_view program_file;    // the desktop program's file name
  std::string_view console_file;    // the console program beside it
  bool case_insensitive_names = false;
  std::string_view installer_extension;  // without the dot
  // The manifest's installer for this platform.
  const std::optional<Asset>& (*asset)(const Platforms&) = nullptr;
};

const UpdatePlatform& windows_platform();
// An installer named "...-x64-setup.run", made executable when staged, and
// the same four arguments as on Windows.
const UpdatePlatform& linux_platform();
const UpdatePlatform& native_platform();

// The installer's arguments, in order: install without a window or a
// question, never restart the computer, start the program again.
inline constexpr std::array<std::string_view, 4> kInstallerArguments = {"/VERYSILENT", "/SUPPRESSMSGBOXES",
                                                                        "/NORESTART", "/RELAUNCH=1"};

// "Quarnel-" + the version text as the manifest gives it + "-x64-setup." + extension.
std::string installer_file_name(const UpdatePlatform& platform, std::string_view version);
// The extension after the last "." of a name that does not start with it.
std::string_view file_extension(std::string_view file_name);
bool has_installer_extension(std::string_view file_name, const UpdatePlatform& platform);
// A regular file (links followed) whose extension is the platform's
// installer extension, ASCII case ignored.
bool is_installer_file(const std::filesystem::path& path, const UpdatePlatform& platform);

// The command line that Windows hands the installer: the program quoted,
// then each argument as the C runtime splits it back.
std::string windows_command_line(std::string_view program, std::span<const std::string_view> arguments);

// Starts a program with arguments and returns without waiting; the child
// inherits the standard streams, the environment and the working folder.
// False when it could not be started.
using ProcessStarter = std::function<bool(const std::filesystem::path& program, std::span<const std::string_view> arguments)>;
bool start_detached_process(const std::filesystem::path& program, std::span<const std::string_view> arguments);

// The running program's own file, or none.
std::optional<std::filesystem::path> running_program_path();

}  // namespace quarnel::updater
