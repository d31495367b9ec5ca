/*
 * Describes the two supported systems as constant records and holds the code that differs between
 * them: starting a program and finding the running one. Names and command lines are built by plain
 * functions that take the record or the texts as arguments, so both systems' forms can be computed
 * on either. Only the process calls at the end depend on the system the build is for.
 */
#include "updater/platform.h"

#include <system_error>

#include "core/text/ascii.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/types.h>
// POSIX leaves the declaration of this variable to the program.
extern char** environ;
#endif

namespace quarnel::updater {
namespace {

// The accessors return a reference into the caller's Platforms, so it is valid only as long as
// that object.
const std::optional<Asset>& windows_asset(const Platforms& platforms) { return platforms.windows; }
const std::optional<Asset>& linux_asset(const Platforms& platforms) { return platforms.linux; }

// One argument as CommandLineToArgvW and the C runtime read it back:
// quoted when it is empty or holds a blank or a quote; backslashes count
// only before a quote, so those are doubled.
void append_windows_argument(std::string& out, std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    out += argument;
    return;
  }
  out += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // A run of n backslashes before a quote becomes 2n + 1, the last one escaping the quote: a\"b
    // is written as "a\\\"b". Before any other character the run stays as it is.
    if (c == '"') out.append(backslashes * 2 + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
}

}  // namespace

const UpdatePlatform& windows_platform() {
  // Built on first use and kept until the program ends, so callers may hold the reference; the
  // text views point at literals.
  static const UpdatePlatform platform{"windows", "quarnel.exe", "quarnel-cli.exe", true, "exe", &windows_asset};
  return platform;
}

const UpdatePlatform& linux_platform() {
  static const UpdatePlatform platform{"linux", "quarnel", "quarnel-cli", false, "run", &linux_asset};
  return platform;
}

const UpdatePlatform& native_platform() {
#ifdef _WIN32
  return windows_platform();
#else
  return linux_platform();
#endif
}

// For version 1.0.3 on Windows this gives Quarnel-1.0.3-x64-setup.exe. The staged installer's
// check compares file names with this result, so a change here makes installers staged under the
// old name fail it.
std::string installer_file_name(const UpdatePlatform& platform, std::string_view version) {
  return "Quarnel-" + std::string(version) + "-x64-setup." + std::string(platform.installer_extension);
}

// The result points into `file_name`. "a.tar.run" gives "run"; ".run" and "name." both give an
// empty view.
std::string_view file_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return file_name.substr(dot + 1);
}

bool has_installer_extension(std::string_view file_name, const UpdatePlatform& platform) {
  return core::text::ascii_iequals(file_extension(file_name), platform.installer_extension);
}

bool is_installer_file(const std::filesystem::path& path, const UpdatePlatform& platform) {
  std::error_code ec;
  // With the error code form a path that cannot be examined counts as no installer instead of
  // throwing.
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return false;
  return has_installer_extension(path.filename().string(), platform);
}

std::string windows_command_line(std::string_view program, std::span<const std::string_view> arguments) {
  // The program's own name is read up to the closing quote, without escapes;
  // a Windows path holds no quote.
  std::string line = "\"" + std::string(program) + "\"";
  for (const std::string_view argument : arguments) {
    line += ' ';
    append_windows_argument(line, argument);
  }
  return line;
}

#ifdef _WIN32

namespace {
std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call only measures and the second fills. The length is passed explicitly, so no
  // terminating null is counted; a length of 0 would be an error, hence the early return.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}
}  // namespace

bool start_detached_process(const std::filesystem::path& program, std::span<const std::string_view> arguments) {
  // Going through UTF-8 keeps characters that the system's narrow code page may lack.
  const std::u8string utf8 = program.u8string();
  std::wstring line = wide(windows_command_line(std::string(utf8.begin(), utf8.end()), arguments));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer. Passing
  // the program separately spares Windows from guessing where its name ends.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  // Closing the handles does not end the child; it only gives up this process's hold on it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

std::optional<std::filesystem::path> running_program_path() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // 0 is a failure, and a length equal to the buffer's means that the path was cut short.
  if (n == 0 || n >= buffer.size()) return std::nullopt;
  buffer.resize(n);
  return std::filesystem::path(buffer);
}

#else

bool start_detached_process(const std::filesystem::path& program, std::span<const std::string_view> arguments) {
  std::vector<std::string> texts;
  texts.push_back(program.string());
  for (const std::string_view argument : arguments) texts.emplace_back(argument);
  std::vector<char*> argv;
  // Pointers are taken only once `texts` is complete: further growth could move the strings and
  // leave the pointers dangling.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // glibc reports a failed exec as the call's error, so a file that cannot
  // run counts as not started.
  return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

std::optional<std::filesystem::path> running_program_path() {
  std::error_code ec;
  // Reads the link that Linux keeps to the running program; where /proc is not available the
  // result is none.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

#endif

}  // namespace quarnel::updater
