// What each wget option does to MirrorOptions: the switches, the options
// with a value and their value readers, the options accepted without
// effect (most with a warning), the refused ones, and the wgetrc commands
// of -e / --execute. A failure is one message and ends the whole parse; a
// warning never does.
//
// Confinement: a caller that acts for someone other than the local user
// (the MCP tools) names the folders that --input-file, --load-cookies and
// the output folder may use. Relative paths are then taken inside those
// folders and stored resolved; anything that lies outside is refused. An
// input file is then opened once, and read only when the opened file lies
// in its folder and is a regular file within the size limit. The console
// and the desktop program pass no confinement.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/result.h"
#include "mirror/options.h"

namespace quarnel::mirror {

// An input file whose URLs were copied into the options: a stored job or
// schedule keeps the URLs, not the file.
struct InputFileRead {
  std::string path;  // as typed
  std::size_t urls = 0;
};

struct WgetFlags {
  MirrorOptions options = MirrorOptions::defaults();
  std::vector<std::string> warnings;
  std::vector<InputFileRead> input_files;
};

struct WgetConfinement {
  std::optional<std::filesystem::path> input_folder;   // --input-file, --load-cookies
  std::optional<std::filesystem::path> output_folder;  // --directory-prefix
  // The largest input file read, its URLs copied into the options whole
  // (core::fs::kMaxReadFileBytes when none).
  std::optional<std::uint64_t> max_input_bytes;
  // Set for a caller who may read no local file when there is no
  // input_folder: every option that names a file to read (however it is
  // spelt: a prefix, a cluster, a wgetrc command) fails with this text.
  std::optional<std::string> files_refused;
};

using WgetStatus = core::Result<void, core::CoreError>;

// Applies one option by its canonical long name; a missing value counts as
// the empty text.
WgetStatus apply_wget_option(WgetFlags& flags, std::string_view name,
                             std::optional<std::string_view> value,
                             const WgetConfinement& confinement = {});
// Runs one wgetrc command "name=value".
WgetStatus run_wgetrc_command(WgetFlags& flags, std::string_view command,
                              const WgetConfinement& confinement = {});

// Value readers; `name` is the option the messages show.
core::Result<std::uint64_t, core::CoreError> parse_size_value(std::string_view name,
                                                              std::string_view value);
core::Result<std::uint32_t, core::CoreError> parse_count_value(std::string_view name,
                                                               std::string_view value);
// Seconds, finite and at most kMaxMirrorSeconds (option_bounds.h); "inf"
// and values that overflow are refused as invalid times, values past the
// bound with the bound. Sizes past kMaxMirrorBytes are refused the same way.
core::Result<double, core::CoreError> parse_time_value(std::string_view name,
                                                       std::string_view value);
core::Result<bool, core::CoreError> parse_on_off(std::string_view display_name,
                                                 std::string_view value);

// A path given by the caller resolved under the confinement folder: a
// relative path is taken inside it; the result must lie inside it, also
// after links in its existing part are followed. With no folder the path
// is the caller's own, with a leading "~" read as the home folder
// (core/fs/typed_path.h) as a shell would have; a relative one stays for
// the working folder. `what` names the option in the refusal.
core::Result<std::filesystem::path, core::CoreError> confine_path(
    std::string_view what, const std::filesystem::path& path,
    const std::optional<std::filesystem::path>& folder);

}  // namespace quarnel::mirror
