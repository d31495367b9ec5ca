// The checks that several tool handlers share: start URLs, the files a tool
// reads (size, log files; where they may be is service/imports/import_file.h),
// the Bot hits filter names and the output paths of the file-writing tools. Plain functions without state; a
// refusal is the message the handler ends the call with, unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/result.h"
#include "service/imports/import_file.h"
#include "store/bot_hits.h"

namespace quarnel::mcp {

template <class T>
using Checked = core::Result<T, std::string>;

using service::check_import_size;
using service::ImportScope;
using service::no_import_folder_message;

// A start URL as typed, read as every front end reads one
// (core::url_utils::start_url_as_typed).
Checked<std::string> normalize_start_url(std::string_view text);

// A .log, .txt or .gz file, in any letter case.
bool is_log_file(const std::filesystem::path& path);
inline constexpr std::uint64_t kMaxLogBytes = 2147483648;  // 2 GiB for one import
// Appends the file of `size` bytes unless listed already; refuses once the
// files add up to more than 2 GiB (the total has grown by then). The size
// is the one of the file opened where it was looked up (service's
// look_up_import_entry), never measured again by the path's text, which
// means the working folder's file when it is relative.
std::optional<std::string> add_log_file(const std::filesystem::path& path, std::uint64_t size,
                                        std::vector<std::filesystem::path>& files, std::uint64_t& total);

// Absent or blank: all.
Checked<store::BotHitFilter> parse_bot_hits_filter(const std::optional<std::string>& text);

// The output path of a file-writing tool. Without a given path (or a blank
// one): {data dir}/exports/{crawl id}-{item}[.{extension}], with every
// character of the id and item that is no letter, digit or "_" made "-".
// A given path, trimmed, is taken inside the exports folder: a relative path
// beneath it, an absolute one only when it lies in it; ".." components and
// links leading out of the folder are refused, naming it. Nothing is created.
Checked<std::filesystem::path> default_export_path(const std::filesystem::path& data_dir, std::string_view crawl_id,
                                                   std::string_view item, std::optional<std::string_view> extension,
                                                   const std::optional<std::string>& given);

// A path given for output, held to `folder` as above; `what` names the
// argument in the refusal.
Checked<std::filesystem::path> confined_output_path(const std::filesystem::path& folder, std::string_view what,
                                                    std::string_view given);

}  // namespace quarnel::mcp
