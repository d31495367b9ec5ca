// A path a user typed, as the program keeps it. A relative path means a
// folder only to the process it was typed in: kept as typed, it would mean
// another folder to the next program that reads it (the background service,
// the window, an OS task started in the home folder). So every path that is
// stored is made absolute where it is typed, from the folder it was typed
// in, before it is stored.
//
// The path is joined to that folder as written: "." components and a
// trailing separator go, ".." stays (behind a link it leads where the
// system says, not where the text says). A leading "~" is the home folder,
// as a shell reads it, on every path typed; "~name" (another account's
// home) is refused rather than kept as a folder named so.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_error.h"
#include "core/result.h"

namespace quarnel::core::fs {

// `typed` made absolute against `base` (an absolute folder). An empty path
// stays empty: what it means is the caller's.
std::filesystem::path absolute_from(const std::filesystem::path& typed, const std::filesystem::path& base);

// `typed` with a leading "~" or "~/" read as `home`. Errors: config,
// "{typed}: \"~\" is the home folder, which is not known here; give a full
// path" (no `home`), "{typed}: \"~name\" is not read as another account's
// home folder; give a full path".
Result<std::filesystem::path, CoreError> home_as_typed(const std::filesystem::path& typed,
                                                       const std::optional<std::filesystem::path>& home);

// The same with the reason alone ("\"~name\" is not read as another
// account's home folder; give a full path"), for a caller that names the
// path in its own words.
Result<std::filesystem::path, std::string> home_marker_read(const std::filesystem::path& typed,
                                                            const std::optional<std::filesystem::path>& home);

// The same against this process's home folder (HOME, or the user
// database's), looked up only when `typed` begins with "~".
Result<std::filesystem::path, CoreError> home_as_typed(const std::filesystem::path& typed);

// The same against the process's working folder, read only when `typed` is
// relative, and its home folder (HOME, or the user database's). Errors: io,
// "cannot read the current folder: {reason}"; those of home_as_typed.
Result<std::filesystem::path, CoreError> absolute_as_typed(const std::filesystem::path& typed);
Result<std::optional<std::filesystem::path>, CoreError> absolute_as_typed(
    const std::optional<std::filesystem::path>& typed);

// Where a path that a file of the data directory keeps begins when it lies
// inside that data directory: "{data_dir}/mirrors/site-1".
inline constexpr std::string_view kDataDirMark = "{data_dir}";

// The data directory as the paths a save keeps are placed against it: as
// named, and its real place when that differs (reached through a link),
// looked up once for all the paths of one save.
struct DataDirPlace {
  std::filesystem::path named;
  std::optional<std::filesystem::path> real;
};
DataDirPlace data_dir_place(const std::filesystem::path& data_dir);

// A path placed against the data directory (as earlier versions kept it in
// its files, and as a file's full path is moved with the folder it was
// saved in): one inside that folder (as named, or at its real place) from
// kDataDirMark, so that a copy of the whole folder (cp -a, a restore
// elsewhere) names its own files; any other, one typed outside it above
// all, as it is. The data directory itself stays as it is.
std::filesystem::path stored_in_data_dir(const std::filesystem::path& path, const DataDirPlace& data_dir);

// A path read from a file of the data directory `data_dir`, as the program
// uses it: one from kDataDirMark lies inside the data directory that holds
// the file; any other is as it is (a full one outside it, or kept in full
// by an older version; a relative one an older version kept, which its
// user refuses).
std::filesystem::path read_from_data_dir(const std::filesystem::path& stored, const std::filesystem::path& data_dir);

// Whether `stored` begins from kDataDirMark: a full path once read against
// the data directory that holds the file (read_from_data_dir), not one kept
// relative.
bool kept_from_data_dir(const std::filesystem::path& stored);

// A program to run, as typed: a bare name ("quarnel-cli") is a command the
// system looks up, and stays; a path with a folder in it is made absolute.
Result<std::filesystem::path, CoreError> command_as_typed(const std::filesystem::path& typed);

}  // namespace quarnel::core::fs
